/*
 * Runs the program's alerts of three kinds: two-button alert windows, information notices, and
 * warning windows. Information notices go to the system notification centre when that is allowed
 * and to an in-app window otherwise. Public show and hide calls may come from any thread: they
 * take their identifier and a stamp from one counter under idMutex_, return at once, and do the
 * window work on the main queue. A hide records a later stamp, so a show queued before it but not
 * yet run is dropped. Each window or notice reports its close or click back here, and its stored
 * action is taken out of its map before it runs, so it runs at most once.
 */
#include "ui/CommonAlert.h"

#include <QCoreApplication>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <memory>

#include "platform/Alert.h"
#include "platform/Dispatch.h"
#include "services/QuorixUtils.h"

namespace {

// The tags tell the windows' reports apart: onCloseInfoAlertWindow and onClickInfoAlertWindow pick
// their list by them.
constexpr qint64 kTagNormal = 0;
constexpr qint64 kTagInformation = 1;
constexpr qint64 kTagWarning = 2;

// hasTarget records whether a target was given at all. perform therefore runs the action of a null
// target, and skips only an action whose given target later reads null.
CommonAlert::AlertEvent makeEvent(QObject* target, CommonAlert::Action action) {
    CommonAlert::AlertEvent event;
    event.target = target;
    event.hasTarget = target != nullptr;
    event.event = std::move(action);
    return event;
}

}  // namespace

void CommonAlert::AlertEvent::perform() const {
    if (event && (!hasTarget || target != nullptr)) {
        event();
    }
}

CommonAlert::CommonAlert() = default;

CommonAlert& CommonAlert::sharedInstance() {
    // Created once, on first use, and never deleted. It is moved to the application's thread so
    // its Qt object affinity is that thread even when first used elsewhere; before the application
    // exists it stays where it was made.
    static CommonAlert* instance = [] {
        auto* created = new CommonAlert();
        if (QCoreApplication* app = QCoreApplication::instance()) {
            created->moveToThread(app->thread());
        }
        return created;
    }();
    return *instance;
}

QString CommonAlert::makeAlertId(const std::optional<QString>& alertId) {
    // A given non-empty id is kept so that a later hide can name it; otherwise one is made from an
    // empty base.
    if (alertId && !alertId->isEmpty()) {
        return *alertId;
    }
    return QuorixUtils::createNotificationId(QString());
}

QString CommonAlert::makeNoticeIdentifier(const QString& alertId) {
    // The base is made outside the lock; only the bookkeeping of issued bases is guarded.
    const QString base = QuorixUtils::createNotificationId(alertId);
    std::lock_guard lock(idMutex_);
    // A base repeats within one second (or when the clock is set back); the
    // most recent bases are remembered with how often each was issued.
    auto it = issuedNoticeIds_.find(base);
    // Example: the first request for base B stores a count of 1 and returns B. A second request
    // within the same second raises the count to 2 and returns B_2, and a third returns B_3.
    if (it == issuedNoticeIds_.end()) {
        issuedNoticeIds_.insert(base, 1);
        issuedNoticeOrder_.enqueue(base);
        // Only the last kRememberedNoticeIds bases are kept, in order of first issue; once B has
        // been dropped, B can be returned bare again.
        if (issuedNoticeOrder_.size() > kRememberedNoticeIds) {
            issuedNoticeIds_.remove(issuedNoticeOrder_.dequeue());
        }
        return base;
    }
    return base + QStringLiteral("_") + QString::number(++it.value());
}

quint64 CommonAlert::nextStamp() {
    // Show stamps and hide stamps come from this one counter, so a larger stamp always means a
    // later call.
    std::lock_guard lock(idMutex_);
    return ++lastStamp_;
}

void CommonAlert::markHidden(Kind kind, const QString& alertId) {
    std::lock_guard lock(idMutex_);
    // Only the latest hide of each id is kept; inserting overwrites an earlier stamp.
    hiddenAt_[kind].insert(alertId, ++lastStamp_);
}

void CommonAlert::markAllHidden(Kind kind) {
    std::lock_guard lock(idMutex_);
    allHiddenAt_[kind] = ++lastStamp_;
    // The per-id stamps can go: each is older than the new all-hidden stamp, and hiddenSince
    // checks that stamp too.
    hiddenAt_[kind].clear();
}

bool CommonAlert::hiddenSince(Kind kind, const QString& alertId, quint64 stamp) {
    std::lock_guard lock(idMutex_);
    // Example: a show takes stamp 5, then a hide of the same id from another thread stamps 6
    // before the main queue runs the show, and 6 > 5 drops it. A show made after the hide takes 7
    // and appears. An id never hidden reads 0 and so never counts as hidden.
    return allHiddenAt_[kind] > stamp || hiddenAt_[kind].value(alertId, 0) > stamp;
}

void CommonAlert::onMain(std::function<void()> body) {
    // On the main thread the body runs inside the call, so a show followed by a hide there take
    // effect in that order at once.
    if (mainQueue().isCurrent()) {
        body();
    } else {
        mainQueue().async(std::move(body));
    }
}

// Modal alert and sheet ------------------------------------------------------

namespace {

std::unique_ptr<Alert> makeModalAlert(const std::optional<QString>& title, const std::optional<QString>& message,
                                      const std::optional<QString>& completeBtnTitle) {
    auto alert = std::make_unique<Alert>();
    // A missing title or message shows as empty text, and a missing button title becomes "OK".
    alert->setMessageText(title.value_or(QString()));
    alert->setInformativeText(message.value_or(QString()));
    alert->addButtonWithTitle(completeBtnTitle.value_or(QStringLiteral("OK")));
    return alert;
}

}  // namespace

int CommonAlert::showModalAlert(QObject* sender, const std::optional<QString>& title,
                                const std::optional<QString>& message,
                                const std::optional<QString>& completeBtnTitle) {
    (void)sender;
    // Blocks in the alert's modal loop and returns its response; sender plays no part.
    return makeModalAlert(title, message, completeBtnTitle)->runModal();
}

void CommonAlert::showModalSheet(QWidget* window, const std::optional<QString>& alertId,
                                 const std::optional<QString>& title, const std::optional<QString>& message,
                                 const std::optional<QString>& completeBtnTitle, QObject* completeTarget,
                                 Action completeSender) {
    (void)alertId;
    // Without a window nothing is shown; alertId plays no part here.
    if (window == nullptr) {
        return;
    }
    QPointer<QObject> target(completeTarget);
    // The completion runs only when both a target and an action were given and the target still
    // lives when the sheet ends; the response code is ignored.
    const bool runs = completeTarget != nullptr && completeSender != nullptr;
    Alert::beginSheetModalForWindow(makeModalAlert(title, message, completeBtnTitle), window,
                                    [target, runs, completeSender = std::move(completeSender)](int) {
                                        if (runs && target != nullptr) {
                                            completeSender();
                                        }
                                    });
}

// Two-button alerts ------------------------------------------------------------

QString CommonAlert::showNormalAlert(QObject* target, const std::optional<QString>& alertId, const QString& message,
                                     const std::optional<QString>& leftLbl, Action leftSel,
                                     const std::optional<QString>& rightLbl, Action rightSel, double closeSec,
                                     Action closeSel) {
    // The identifier and stamp are taken on the calling thread, so the caller can hide the alert
    // at once with the returned identifier, even before it shows.
    const QString identifier = makeAlertId(alertId);
    const quint64 stamp = nextStamp();
    QPointer<QObject> guard(target);
    const bool hasTarget = target != nullptr;
    onMain([this, stamp, guard, hasTarget, identifier, message, leftLbl, leftSel = std::move(leftSel), rightLbl,
            rightSel = std::move(rightSel), closeSec, closeSel = std::move(closeSel)]() mutable {
        if ((hasTarget && guard == nullptr) || hiddenSince(KindNormal, identifier, stamp)) {
            return;  // the opener went away, or the alert was withdrawn, before it could show
        }
        _showNormalAlert(guard, identifier, message, leftLbl, std::move(leftSel), rightLbl, std::move(rightSel),
                         closeSec, std::move(closeSel));
    });
    return identifier;
}

void CommonAlert::_showNormalAlert(QObject* target, const QString& alertId, const QString& message,
                                   const std::optional<QString>& leftLbl, Action leftSel,
                                   const std::optional<QString>& rightLbl, Action rightSel, double closeSec,
                                   Action closeSel) {
    // An alert opened with an id that is already on screen first closes the earlier window.
    _hideNormalAlert(alertId);
    auto* window = new AlertWindow(target, message, leftLbl, std::move(leftSel), rightLbl, std::move(rightSel));
    window->setAlertIdentifier(alertId);
    window->setAlertTag(kTagNormal);
    window->setAlertDelegate(this);
    if (closeSec > 0) {
        window->setTimer(closeSec);
    }
    alertWindowArry_.append(window);
    // The close action is kept by id and run by onCloseAlertWindow whatever closes the window:
    // timer, hide or the window itself. A second store under the same id replaces the first.
    if (closeSel) {
        alertWindowEvents_.insert(alertId, makeEvent(target, std::move(closeSel)));
    }
}

void CommonAlert::hideNormalAlert(const QString& alertId) {
    markHidden(KindNormal, alertId);
    onMain([this, alertId] { _hideNormalAlert(alertId); });
}

void CommonAlert::_hideNormalAlert(const QString& alertId) {
    // Closes only the first window with this id; its close report removes it from the list.
    for (AlertWindow* window : alertWindowArry_) {
        if (window->alertIdentifier() == alertId) {
            window->closeSelfWindow();
            return;
        }
    }
}

void CommonAlert::hideAllNormalAlert() {
    markAllHidden(KindNormal);
    onMain([this] { _hideAllNormalAlert(); });
}

void CommonAlert::_hideAllNormalAlert() {
    // The loop walks a copy because each close report can remove windows from alertWindowArry_;
    // the contains check skips the ones already gone.
    const QList<AlertWindow*> windows = alertWindowArry_;
    for (AlertWindow* window : windows) {
        if (alertWindowArry_.contains(window)) {
            window->closeSelfWindow();
        }
    }
    // Close actions still stored after the loop are dropped without running.
    alertWindowArry_.clear();
    alertWindowEvents_.clear();
}

void CommonAlert::onCloseAlertWindow(AlertWindow* alertWindow) {
    // A window no longer in the list, because it was dropped by a hide-all or reported twice, is
    // ignored.
    if (!alertWindowArry_.removeOne(alertWindow)) {
        return;
    }
    alertWindow->setAlertDelegate(nullptr);
    // deleteLater is used because this runs inside the window's own close report, and
    // alertIdentifier is still read below.
    alertWindow->deleteLater();
    const auto it = alertWindowEvents_.find(alertWindow->alertIdentifier());
    if (it != alertWindowEvents_.end()) {
        // The action is copied and erased before it runs. If it opens another alert under the same
        // id, that alert's close action therefore stays stored.
        const AlertEvent event = it.value();
        alertWindowEvents_.erase(it);
        event.perform();
    }
}

// Information notices -----------------------------------------------------------

QString CommonAlert::showInformationAlert(const std::optional<QString>& alertId, const QString& message,
                                          Action clickSel, QObject* clickSelTarget, const QRectF& windowRect) {
    // kind is the caller's id and is what hides match. identifier is made distinct per notice, so
    // two notices of one kind can both be shown and clicked.
    const QString kind = alertId.value_or(QString());
    const QString identifier = makeNoticeIdentifier(kind);
    const quint64 stamp = nextStamp();
    QPointer<QObject> guard(clickSelTarget);
    const bool hasTarget = clickSelTarget != nullptr;
    onMain([this, stamp, kind, identifier, message, clickSel = std::move(clickSel), guard, hasTarget,
            windowRect]() mutable {
        if ((hasTarget && guard == nullptr) || hiddenSince(KindInformation, kind, stamp)) {
            return;
        }
        _showInformationAlert(kind, identifier, message, std::move(clickSel), guard, windowRect, stamp);
    });
    return identifier;
}

void CommonAlert::_showInformationAlert(const QString& alertId, const QString& identifier, const QString& message,
                                        Action clickSel, QObject* clickSelTarget, const QRectF& windowRect,
                                        quint64 stamp) {
    // The permission answers come back on the global queue in any order; the
    // notices wait in a queue so they appear (and are recorded) in the order
    // they were shown. Each answer shows its own notice and every one waiting
    // before it, so an answer that never comes back (its main-thread task
    // dropped) holds back no later notice.
    pendingNotices_.append({stamp, alertId, identifier, message, makeEvent(clickSelTarget, std::move(clickSel)), windowRect});
    // The permission answer may come on any thread; the notices are finished on the main queue.
    QuorixUtils::isNotificationAuth([this, stamp](bool authorized) {
        mainQueue().async(this, [this, stamp, authorized] { showPendingNoticesThrough(stamp, authorized); });
    });
}

void CommonAlert::showPendingNoticesThrough(quint64 stamp, bool authorized) {
    // Example: notices with stamps 3, 4 and 5 wait, and the answer for 4 arrives first, showing 3
    // and 4 with its own authorized value. The answer for 3 then finds nothing, and the answer for
    // 5 shows 5.
    while (!pendingNotices_.isEmpty() && pendingNotices_.first().stamp <= stamp) {
        showPendingNotice(pendingNotices_.takeFirst(), authorized);
    }
}

void CommonAlert::showPendingNotice(PendingNotice notice, bool authorized) {
    if ((notice.click.hasTarget && notice.click.target == nullptr) ||
        hiddenSince(KindInformation, notice.alertId, notice.stamp)) {
        return;  // the target went away, or the notice was withdrawn, before it could show
    }
    // A notice of the same kind and text that is already up is taken down first, so a repeat
    // replaces it rather than stacking.
    withdrawSameNotice(notice.alertId, notice.message);
    // Without permission the notice shows in the program's own window instead.
    if (!authorized) {
        showInfoAlertWindow(notice.alertId, notice.identifier, notice.message, std::move(notice.click.event),
                            notice.click.target, notice.windowRect);
        return;
    }
    QuorixUtils::showNotification(notice.identifier, QString(), QString(), notice.message, this);
    notificationArry_.append({notice.identifier, notice.alertId, notice.message});
    if (notice.click.event) {
        // Only notices with an action get an entry; the click comes back through
        // didReceiveNotificationResponse under the notice identifier.
        notificationEvents_.insert(notice.identifier, notice.click);
    }
}

void CommonAlert::showInfoAlertWindow(const QString& alertId, const QString& identifier, const QString& message,
                                      Action clickSel, QObject* clickSelTarget, const QRectF& windowRect) {
    InfoAlertWindow* window = InfoAlertWindow::initWithAlert(message, 0, windowRect);
    // The window carries the notice identifier, which keys its click action; the record keeps the
    // kind and text for hides and repeats.
    window->setAlertIdentifier(identifier);
    window->setAlertDelegate(this);
    window->setAlertTag(kTagInformation);
    window->showWindow();
    infoAlertArry_.append({window, alertId, message});
    if (clickSel) {
        notificationEvents_.insert(identifier, makeEvent(clickSelTarget, std::move(clickSel)));
    }
}

void CommonAlert::withdrawSameNotice(const QString& alertId, const QString& message) {
    // Only the first matching system notice and the first matching window are taken down.
    for (int i = 0; i < notificationArry_.size(); ++i) {
        if (notificationArry_[i].alertId == alertId && notificationArry_[i].message == message) {
            const QString identifier = notificationArry_.takeAt(i).identifier;
            QuorixUtils::hideNotification(identifier);
            notificationEvents_.remove(identifier);
            break;
        }
    }
    const auto same = std::find_if(infoAlertArry_.begin(), infoAlertArry_.end(), [&](const InfoWindowRecord& r) {
        return r.alertId == alertId && r.message == message;
    });
    if (same != infoAlertArry_.end()) {
        // Its close report takes it out of the list and drops its click action.
        InfoAlertWindow* window = same->window;
        window->hideInformationAlert();
        infoAlertArry_.removeIf([window](const InfoWindowRecord& r) { return r.window == window; });
    }
}

void CommonAlert::hideInformationAlert(const QString& alertId) {
    markHidden(KindInformation, alertId);
    onMain([this, alertId] { _hideInformationAlert(alertId); });
}

void CommonAlert::_hideInformationAlert(const QString& alertId) {
    // A hide by kind takes down one notice per call: the first system notice of that kind, or else
    // its first window. Any others of that kind stay up.
    for (int i = 0; i < notificationArry_.size(); ++i) {
        if (notificationArry_[i].alertId == alertId) {
            const QString identifier = notificationArry_[i].identifier;
            QuorixUtils::hideNotification(identifier);
            notificationArry_.removeAt(i);
            notificationEvents_.remove(identifier);
            return;
        }
    }
    for (const InfoWindowRecord& record : infoAlertArry_) {
        if (record.alertId == alertId) {
            InfoAlertWindow* window = record.window;
            window->hideInformationAlert();
            infoAlertArry_.removeIf([window](const InfoWindowRecord& r) { return r.window == window; });
            return;
        }
    }
}

void CommonAlert::hideAllInformationAlert() {
    markAllHidden(KindInformation);
    onMain([this] { _hideAllInformationAlert(); });
}

void CommonAlert::_hideAllInformationAlert() {
    const QList<NoticeRecord> notices = notificationArry_;
    for (const NoticeRecord& notice : notices) {
        // Each system notice is taken down by its own identifier before the records and their
        // click actions are cleared.
        QuorixUtils::hideNotification(notice.identifier);
    }
    notificationArry_.clear();
    notificationEvents_.clear();
    // The copy is walked because hiding a window can report its close, which edits infoAlertArry_.
    const QList<InfoWindowRecord> windows = infoAlertArry_;
    for (const InfoWindowRecord& record : windows) {
        record.window->hideInformationAlert();
    }
    infoAlertArry_.clear();
}

// Warnings ----------------------------------------------------------------------

QString CommonAlert::showWarningAlert(const std::optional<QString>& alertId, const QString& message,
                                      const QRectF& windowRect) {
    (void)windowRect;
    // Only a caller-given id can match a window already shown; a made-up one is new, so there is
    // nothing to replace.
    const bool given = alertId && !alertId->isEmpty();
    const QString identifier = makeAlertId(alertId);
    const quint64 stamp = nextStamp();
    onMain([this, stamp, given, identifier, message] {
        if (hiddenSince(KindWarning, identifier, stamp)) {
            return;
        }
        if (given) {
            _hideWarningAlert(identifier);
        }
        _showWarningAlert(identifier, message);
    });
    return identifier;
}

void CommonAlert::_showWarningAlert(const QString& alertId, const QString& message) {
    InfoAlertWindow* window = InfoAlertWindow::initWithNewAlert(message, 1);
    window->setAlertIdentifier(alertId);
    window->setAlertDelegate(this);
    window->setAlertTag(kTagWarning);
    window->showWindow();
    warningAlertArry_.append(window);
}

void CommonAlert::hideWarningAlert(const QString& alertId) {
    markHidden(KindWarning, alertId);
    onMain([this, alertId] { _hideWarningAlert(alertId); });
}

void CommonAlert::_hideWarningAlert(const QString& alertId) {
    // Returning straight after removeOne keeps the loop from going on over the changed list.
    for (InfoAlertWindow* window : warningAlertArry_) {
        if (window->alertIdentifier() == alertId) {
            window->hideInformationAlert();
            warningAlertArry_.removeOne(window);
            return;
        }
    }
}

void CommonAlert::hideAllWarningAlert() {
    markAllHidden(KindWarning);
    onMain([this] { _hideAllWarningAlert(); });
}

void CommonAlert::_hideAllWarningAlert() {
    const QList<InfoAlertWindow*> windows = warningAlertArry_;
    for (InfoAlertWindow* window : windows) {
        window->hideInformationAlert();
    }
    warningAlertArry_.clear();
}

void CommonAlert::hideAllAlert() {
    // Each kind is marked hidden before its main-queue work, so any shows of that kind already
    // queued are dropped too.
    hideAllNormalAlert();
    hideAllInformationAlert();
    hideAllWarningAlert();
}

// Reports of the information and warning windows and of the notices -------------

void CommonAlert::onCloseInfoAlertWindow(InfoAlertWindow* window) {
    // Detached first so the window reports nothing more; a window with any other tag is only
    // detached and otherwise left alone.
    window->setAlertDelegate(nullptr);
    if (window->alertTag() == kTagWarning) {
        warningAlertArry_.removeOne(window);
    } else if (window->alertTag() == kTagInformation) {
        infoAlertArry_.removeIf([window](const InfoWindowRecord& r) { return r.window == window; });
        // Its click action goes with it, keyed by the notice identifier the window carries.
        notificationEvents_.remove(window->alertIdentifier());
    } else {
        return;
    }
    window->deleteLater();
}

void CommonAlert::onClickInfoAlertWindow(InfoAlertWindow* window) {
    // Only information windows carry click actions.
    if (window->alertTag() != kTagInformation) {
        return;
    }
    const auto it = notificationEvents_.find(window->alertIdentifier());
    if (it != notificationEvents_.end()) {
        const AlertEvent event = it.value();
        notificationEvents_.erase(it);
        event.perform();
    }
    window->hideInformationAlert();
    infoAlertArry_.removeIf([window](const InfoWindowRecord& r) { return r.window == window; });
}

void CommonAlert::didReceiveNotificationResponse(const QString& identifier) {
    const auto it = notificationEvents_.find(identifier);
    if (it != notificationEvents_.end()) {
        const AlertEvent event = it.value();
        notificationEvents_.erase(it);
        // The action is posted to the main queue rather than run inside this report; the record
        // and the notice are cleared below first.
        mainQueue().async([event] { event.perform(); });
    }
    notificationArry_.removeIf([&identifier](const NoticeRecord& r) { return r.identifier == identifier; });
    QuorixUtils::hideNotification(identifier);
}
