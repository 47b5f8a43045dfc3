/*
 * Keeps the shared-document state in one DocShareData, guarded by a recursive mutex, and turns it
 * into outgoing text messages and window notices. Received text is parsed into named elements,
 * checked against the share's state and the sender's rights, and applied to the model, and each
 * change is reported through the notificator. The windows' operations read their values from the
 * model rather than their arguments, and send only while a share is started and the local side
 * holds the needed right. Messages leave through the delegate, so nothing is sent while no
 * delegate is set.
 */
#include "docshare/DocShareManager.h"

#include <QRegularExpression>

#include "docshare/DSNotificator.h"
#include "docshare/DocShareDataparse.h"
#include "platform/Dispatch.h"
#include "platform/StringFormat.h"
#include "services/QuorixUtils.h"
#include "session/LoginManager.h"

namespace {

// Message types as written in the "Type" element of every sent and received message.
const QString kTypeEscort = QStringLiteral("WEBESCORT");
const QString kTypeActive = QStringLiteral("WEBESCORT_ACTIVE");
const QString kTypePageInfo = QStringLiteral("WEBESCORT_PAGE_INFO");
const QString kTypePMode = QStringLiteral("WEBESCORT_PMODE");
const QString kTypeSizing = QStringLiteral("WEBESCORT_SIZING");
const QString kTypeZoom = QStringLiteral("WEBESCORT_ZOOM");
const QString kTypeScroll = QStringLiteral("WEBESCORT_SCROLL");
const QString kTypeStop = QStringLiteral("WEBESCORT_STOP");
const QString kTypeClear = QStringLiteral("WEBESCORT_CLEAR");
const QString kTypeDraw = QStringLiteral("WEBWBRD_DATA");
const QString kTypeDrawClear = QStringLiteral("WEBWBRD_CLEAR");
const QString kTypeMouse = QStringLiteral("WEBWBRD_MOUSE_POINT");
const QString kTypeRequest = QStringLiteral("WEBESCORT_REQUEST");
const QString kTypeRequest2 = QStringLiteral("WEBESCORT_REQUEST2");
const QString kTypeUseDefault = QStringLiteral("WEBESCORT_USEDEFAULT");

// An empty key addresses a message to every participant instead of one client.
const std::optional<QString> kAll;

// Receipt compares against "TRUE" exactly, so any other text a peer sends reads as off.
QString boolText(bool on) {
    return on ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

// Reads two numbers from the named element, e.g. text holding 120 and 40 gives (120, 40); a
// missing or unparsable element yields the origin point (0, 0).
QPointF pairValue(const QVariantMap& m, const QString& name) {
    const auto n = DocShareDataparse::numbers(m.value(name).toString(), 2);
    return n ? QPointF((*n)[0], (*n)[1]) : QPointF();
}

// Inclusive at both ends, with the upper end 20000 * 9999 / 100 = 1999800; passing -kMaxPagePoint
// as least accepts -1999800 to 1999800, while 4294967295 fails.
bool inPageRange(double v, double least) {
    return v >= least && v <= DocShareManager::kMaxPagePoint;
}

// A received point as the window may use it: none when a coordinate lies
// outside the range (the pointer's coordinates are read unsigned, so -1 sent
// arrives as 4294967295).
std::optional<QPointF> pagePoint(const QVariantMap& m, const QString& name, double least) {
    // One coordinate out of range rejects the whole point, so the model never keeps half of a
    // received point.
    const QPointF p = pairValue(m, name);
    if (!inPageRange(p.x(), least) || !inPageRange(p.y(), least)) return std::nullopt;
    return p;
}

// LoginManager as the manager's delegate.
class DocShareManagerLoginManagerDelegate : public DocShareManagerDelegate {
public:
    // Each override forwards to the referenced LoginManager, which must outlive this delegate.
    explicit DocShareManagerLoginManagerDelegate(LoginManager& login) : login_(login) {}
    bool isConferenceOwner() const override { return login_.isConferenceOwner(); }
    bool isSpeakable() const override { return login_.isSpeakable(); }
    UserInfoRef checkOwnerInfo(const QString& userId) const override { return login_.checkOwnerInfo(userId); }
    void sendDocShareData(const QString& text) override { login_.sendDocShareData(text); }
    void onDocShareActive() override { login_.onDocShareActive(); }

private:
    LoginManager& login_;
};

// Owns its delegate as a member, so the manager of a login needs no separately kept delegate
// object.
class LoginDocShare : public DocShareManager {
public:
    // Registered in the body because the base is constructed before the delegate_ member exists.
    explicit LoginDocShare(LoginManager& login) : delegate_(login) { setDelegate(&delegate_); }
    // Unregisters before delegate_ is destroyed, so the base never holds a pointer to a destroyed
    // delegate while it is torn down.
    ~LoginDocShare() override { setDelegate(nullptr); }

private:
    DocShareManagerLoginManagerDelegate delegate_;
};

}  // namespace

// self_ is a shared cell holding this; queued tasks copy the shared pointer, so the cell outlives
// the manager even when the manager does not.
DocShareManager::DocShareManager()
    : dsData_(std::make_unique<DocShareData>()), self_(std::make_shared<DocShareManager*>(this)) {}

// A task that runs after destruction finds the cell null and does nothing.
DocShareManager::~DocShareManager() {
    *self_ = nullptr;
}

void DocShareManager::postDocShareActive() {
    // The copied shared pointer keeps the cell alive; the manager is read from it only when the
    // task runs.
    mainQueue().async([self = self_] {
        DocShareManager* manager = *self;
        // Both the manager and its delegate are checked at run time, since either may be gone or
        // cleared by then.
        if (manager && manager->delegate_) manager->delegate_->onDocShareActive();
    });
}

// The caller owns the result; the LoginManager is held by reference and must outlive it.
std::unique_ptr<LoginDocShareManager> DocShareManager::make(LoginManager& loginManager) {
    return std::make_unique<LoginDocShare>(loginManager);
}

// Falls back to the process-wide notificator when none was set.
DSNotificator& DocShareManager::notificator() const {
    return notificator_ ? *notificator_ : DSNotificator::sharedNotificator();
}

void DocShareManager::setMyInfo(const UserInfoRef& myInfo) {
    std::lock_guard lock(mutex_);
    myInfo_ = myInfo;
}

// Both switches come from the configuration data through QuorixUtils; they gate drawing by
// non-operators and page switching.
void DocShareManager::setOptions(const QVariantMap& configData) {
    std::lock_guard lock(mutex_);
    dsData_->setIsDrawAll(QuorixUtils::IsSystemEnableFunc(QStringLiteral("DOCSHARE_DRAW_ALL"), configData));
    dsData_->setIsPageSwitchable(QuorixUtils::IsSystemEnableFunc(
        QStringLiteral("MODE_USER_PERMISSION_DS_PAGE_SWITCHABLE"), configData));
}

// The pattern is unanchored, so an address containing the text anywhere, e.g. "about:blank#top",
// is refused.
bool DocShareManager::checkSubmitURL(const QString& url) {
    static const QRegularExpression blank(QStringLiteral("about:blank"));
    return !blank.match(url).hasMatch();
}

// ---- Rights ----

bool DocShareManager::pageOperationRight(bool permission) const {
    // Without the page-switchable option nobody, not even the conference owner, gets the page
    // right; with it, permission or conference ownership suffices.
    if (!dsData_->isPageSwitchable()) return false;
    return permission || (delegate_ && delegate_->isConferenceOwner());
}

// Callers hold mutex_. The operator may draw whenever drawing is on; anyone else needs the
// draw-all option and a speakable delegate.
bool DocShareManager::drawableNow() const {
    if (!dsData_->isDrawingOn()) return false;
    return dsData_->hasOperationRight() || (dsData_->isDrawAll() && delegate_ && delegate_->isSpeakable());
}

// The argument is not used: drawability is recomputed from the delegate, and the notice goes out
// even when the value did not change.
void DocShareManager::changeSpeaker(bool /*isSpeaker*/) {
    std::lock_guard lock(mutex_);
    const bool drawable = drawableNow();
    dsData_->setIsDrawable(drawable);
    notificator().requestChangeDrawableNotification(drawable);
}

// The notice carries all three rights, though only the page right can change here.
void DocShareManager::changeDocSharePermission(bool permitted) {
    std::lock_guard lock(mutex_);
    permission_ = permitted;
    dsData_->setHasPageOperationRight(pageOperationRight(permitted));
    notificator().requestChangeOperationNotification(dsData_->hasOperationRight(), dsData_->hasViewingRight(),
                                                     dsData_->hasPageOperationRight());
}

// ---- Start and stop ----

void DocShareManager::startDocShare(const UserInfoRef& leader, bool isOwner, bool hasPermission) {
    // A new start while one is running first stops the old share without a full reset, so its
    // clear messages go out if this side was operator.
    std::lock_guard lock(mutex_);
    if (dsData_->isStarted()) stopLocked(false);
    permission_ = hasPermission;
    dsData_->setOwnerInfo(leader);
    dsData_->setIsStarted(true);
    dsData_->setHasOperationRight(isOwner);
    // The viewing right equals ownership here; a share started by a received message instead
    // leaves it false.
    dsData_->setHasViewingRight(isOwner);
    dsData_->setHasPageOperationRight(pageOperationRight(hasPermission));
    notificator().requestChangeOperatorNotification(leader);
}

void DocShareManager::stopDocShare(bool resetData) {
    std::lock_guard lock(mutex_);
    stopLocked(resetData);
}

// Callers hold mutex_. The operator turns drawing and pointer off before sending, so the broadcast
// mode reads FALSE for both and the clear removes peers' marks.
void DocShareManager::stopLocked(bool resetAll) {
    dsData_->setOwnerInfo(nullptr);
    if (dsData_->hasOperationRight()) {
        dsData_->setIsDrawingOn(false);
        dsData_->setIsPointerOn(false);
        sendPointerMode(kAll);
        sendDocShareMessage(kTypeClear, kAll, std::nullopt);
    }
    // The model is reset only after the messages above, since they read its current state.
    dsData_->resetDocData(resetAll);
    dsData_->setHasViewingRight(true);
    notificator().requestChangeOperatorNotification(nullptr);
}

// ---- Receipt ----

void DocShareManager::OnDocShareData(const QString& senderId, const QString& text) {
    // Parsing happens before the lock; only the use of the model is serialised.
    const QVariantMap m = DocShareDataparse::getMessageElements(text);
    const QString type = m.value(QStringLiteral("Type")).toString();
    const QString key = m.value(QStringLiteral("Key")).toString();
    std::lock_guard lock(mutex_);
    DocShareData& d = *dsData_;

    // While idle, these types are dropped and a request gets a default answer only from the
    // conference owner; any other type, including one not listed, starts the share as a viewer
    // with the sender as owner and then falls through to be applied.
    if (!d.isStarted()) {
        static const QStringList ignoredWhileIdle{kTypeUseDefault, kTypePMode,     kTypeSizing,  kTypeScroll,
                                                  kTypeZoom,       kTypeClear,     kTypeStop,    kTypeMouse,
                                                  kTypeDraw,       kTypeDrawClear, kTypeRequest2};
        if (ignoredWhileIdle.contains(type)) return;
        if (type == kTypeRequest) {
            if (delegate_ && delegate_->isConferenceOwner())
                sendDocShareMessage(kTypeUseDefault, key, std::nullopt);
            return;
        }
        d.setIsStarted(true);
        d.setHasViewingRight(false);
        // Without a delegate the share is marked started but no owner is recorded and no
        // activation is posted.
        if (delegate_) {
            postDocShareActive();
            const UserInfoRef owner = delegate_->checkOwnerInfo(senderId);
            d.setOwnerInfo(owner);
            notificator().requestChangeOperatorNotification(owner);
        }
    }

    // An escort message without a Url element changes nothing.
    if (type == kTypeEscort) {
        if (m.contains(QStringLiteral("Url"))) documentStep(m);
    } else if (type == kTypeStop) {
        notificator().requestStopLoadingNotification();
    } else if (type == kTypeActive) {
        documentStep(m);
        if (delegate_) postDocShareActive();
    } else if (type == kTypePageInfo) {
        documentStep(m);
        const std::int64_t page = IntegerValue(m.value(QStringLiteral("Page")).toString());
        if (page != d.currentPageNumber()) {
            d.setCurrentPageNumber(page);
            notificator().requestChangePageInfoNotification(page);
            if (d.hasOperationRight()) sendPageInfo(kAll);
        }
    } else if (type == kTypeRequest) {
        answerRequest(key);
    } else if (type == kTypeRequest2) {
        // Only an operator answers, and to all participants rather than to the requester; zoom is
        // sent only for a document of type 1.
        if (d.hasOperationRight()) {
            sendPointerMode(kAll);
            const DSDocumentRef current = d.getCurrentDocument();
            if (current && current->type() == 1) sendWebEscortZoom(kAll);
            sendWebEscortScroll(kAll);
        }
    } else if (type == kTypePMode) {
        // Each mode is applied and noticed only on change; a paint change also recomputes
        // drawability, because drawableNow depends on it.
        const bool paint = m.value(QStringLiteral("PaintMode")).toString() == u"TRUE";
        if (paint != d.isDrawingOn()) {
            d.setIsDrawingOn(paint);
            d.setIsDrawable(drawableNow());
            notificator().requestChangePaintModeNotification(paint);
        }
        const bool pointer = m.value(QStringLiteral("PointerMode")).toString() == u"TRUE";
        if (pointer != d.isPointerOn()) {
            d.setIsPointerOn(pointer);
            notificator().requestChangePointerModeNotification(pointer);
        }
    } else if (type == kTypeClear) {
        notificator().requestClearDrawDataNotification();
    } else if (type == kTypeScroll) {
        // Both parts must lie within ±kMaxPagePoint; a part reading "-1" keeps the current
        // coordinate, e.g. "-1, 300" on scroll (50, 80) gives (50, 300).
        const QStringList parts = m.value(QStringLiteral("ScrollSize")).toString().split(u',');
        if (parts.size() < 2) return;
        QPointF scroll = d.scrollPoint();
        const double x = DocShareDataparse::numberValue(parts[0]), y = DocShareDataparse::numberValue(parts[1]);
        if (!inPageRange(x, -kMaxPagePoint) || !inPageRange(y, -kMaxPagePoint)) return;
        if (parts[0].trimmed() != u"-1") scroll.setX(x);
        if (parts[1].trimmed() != u"-1") scroll.setY(y);
        d.setScrollPoint(scroll);
        notificator().requestChangeScrollPointNotification(scroll);
    } else if (type == kTypeSizing) {
        const auto n = DocShareDataparse::numbers(m.value(QStringLiteral("Size")).toString(), 2);
        // A missing or non-positive side drops the message; larger sides are clamped, e.g. 30000
        // by 800 becomes 20000 by 800.
        if (!n || (*n)[0] <= 0 || (*n)[1] <= 0) return;
        // A peer's size is what the window allocates its page at: never more than the largest side.
        const QSizeF size(std::min((*n)[0], kMaxSharedSide), std::min((*n)[1], kMaxSharedSide));
        d.setSharedSize(size);
        notificator().requestChangeDocSizeNotification(size);
    } else if (type == kTypeZoom) {
        // The window divides by the zoom and scales pages by it: only sensible values are applied.
        const std::int64_t zoom = IntegerValue(m.value(QStringLiteral("ZoomRate")).toString());
        if (zoom < kMinZoom || zoom > kMaxZoom) return;
        d.setZoomRange(zoom);
        notificator().requestChangeZoomRangeNotification(zoom);
    } else if (type == kTypeMouse) {
        // Ignored while the pointer is off; the pointer must lie on the page (0 upward) while the
        // scroll may be negative.
        if (!d.isPointerOn()) return;
        const auto origin = pagePoint(m, QStringLiteral("MousePoint"), 0);
        const auto scroll = pagePoint(m, QStringLiteral("ScrollPoint"), -kMaxPagePoint);
        if (!origin || !scroll) return;
        d.setPointerOrigin(*origin);
        d.setScrollPoint(*scroll);
        notificator().requestChangePointerOriginNotification(*origin, *scroll);
    } else if (type == kTypeDraw) {
        // Ignored while drawing is off; the whole element map is stored as one stroke before the
        // notice sends the full stroke list.
        if (!d.isDrawingOn()) return;
        const auto scroll = pagePoint(m, QStringLiteral("Scroll"), -kMaxPagePoint);
        if (!scroll) return;
        d.setScrollPoint(*scroll);
        d.appendDrawData(m);
        notificator().requestChangeDrawDataNotification(d.drawDataArray(), *scroll);
    } else if (type == kTypeDrawClear) {
        // Unlike WEBESCORT_CLEAR, which only notifies, this also empties the stored strokes.
        d.clearDrawDataArray();
        notificator().requestClearDrawDataNotification();
    }
}

// A document whose address equals the current one is not added again, so repeated escort or page
// messages for one page produce no document notice.
void DocShareManager::documentStep(const QVariantMap& elements) {
    const QString url = elements.value(QStringLiteral("Url")).toString();
    const DSDocumentRef current = dsData_->getCurrentDocument();
    if (current && current->documentUrl() == url) return;
    auto document = std::make_shared<DSDocument>(url);
    dsData_->appendCurrentDocument(document);
    notificator().requestChangeDocumentNotification(document);
}

// A non-operator answers only when it is conference owner, and then only with the default reply.
void DocShareManager::answerRequest(const QString& key) {
    DocShareData& d = *dsData_;
    if (!d.hasOperationRight()) {
        if (delegate_ && delegate_->isConferenceOwner())
            sendDocShareMessage(kTypeUseDefault, key, std::nullopt);
        return;
    }
    // A refused address answers with the default reply and nothing else; without a current
    // document the escort and page info are skipped.
    if (const DSDocumentRef current = d.getCurrentDocument()) {
        if (!checkSubmitURL(current->documentUrl())) {
            sendDocShareMessage(kTypeUseDefault, key, std::nullopt);
            return;
        }
        sendWebEscort(key, current->documentUrl());
        if (current->type() == 1) sendPageInfo(key);
    }
    // The modes, size and zoom follow only while drawing or the pointer is on.
    if (d.isDrawingOn() || d.isPointerOn()) {
        sendPointerMode(key);
        sendWebEscortSizing(key);
        sendWebEscortZoom(key);
    }
}

// ---- Sending ----

void DocShareManager::sendDocShareMessage(const QString& type, int clientId,
                                          const std::optional<QStringList>& value) {
    // Client numbers start at 1; 0 or less stands for "all participants".
    sendDocShareMessage(type, clientId > 0 ? std::optional<QString>(QString::number(clientId)) : std::nullopt,
                        value);
}

// The message text is built by DocShareDataparse and handed to the delegate; with no delegate
// nothing leaves.
void DocShareManager::sendDocShareMessage(const QString& type, const std::optional<QString>& clientId,
                                          const std::optional<QStringList>& value) {
    if (!delegate_) return;
    delegate_->sendDocShareData(DocShareDataparse::buildMessage(type, clientId, value));
}

// The Target line carries the address after a comma.
void DocShareManager::sendWebEscort(const Key& key, const QString& url) {
    sendDocShareMessage(kTypeEscort, key,
                        QStringList{QStringLiteral("Url: ") + url, QStringLiteral("Target: ,") + url});
}

void DocShareManager::sendWebEscortActive(const Key& key) {
    const DSDocumentRef current = dsData_->getCurrentDocument();
    const QString url = current ? current->documentUrl() : QString();
    sendDocShareMessage(kTypeActive, key,
                        QStringList{QStringLiteral("Url: ") + url, QStringLiteral("Target: ,") + url});
}

// The page number is the model's current page, cast to long for the %ld format.
void DocShareManager::sendPageInfo(const Key& key) {
    const DSDocumentRef current = dsData_->getCurrentDocument();
    sendDocShareMessage(kTypePageInfo, key,
                        QStringList{QStringLiteral("Url: ") + (current ? current->documentUrl() : QString()),
                                    StringWithFormat("Page: %ld", long(dsData_->currentPageNumber()))});
}

void DocShareManager::sendPointerMode(const Key& key) {
    sendDocShareMessage(kTypePMode, key,
                        QStringList{QStringLiteral("PointerMode: ") + boolText(dsData_->isPointerOn()),
                                    QStringLiteral("PaintMode: ") + boolText(dsData_->isDrawingOn())});
}

void DocShareManager::sendWebEscortSizing(const Key& key) {
    const QSizeF size = dsData_->sharedSize();
    sendDocShareMessage(kTypeSizing, key,
                        QStringList{StringWithFormat("Size: %f, %f", size.width(), size.height())});
}

void DocShareManager::sendWebEscortZoom(const Key& key) {
    sendDocShareMessage(kTypeZoom, key,
                        QStringList{StringWithFormat("ZoomRate: %ld", long(dsData_->zoomRange()))});
}

// Coordinates are truncated towards zero, e.g. (12.7, -3.9) is sent as "12, -3".
void DocShareManager::sendWebEscortScroll(const Key& key) {
    const QPointF p = dsData_->scrollPoint();
    sendDocShareMessage(kTypeScroll, key,
                        QStringList{StringWithFormat("Scroll: %d, %d", int(p.x()), int(p.y()))});
}

// A non-zero mode is the eraser: eraser width and white colour instead of the pen's.
void DocShareManager::sendPaintData(const Key& key, int mode) {
    DocShareData& d = *dsData_;
    const DSDocumentRef current = d.getCurrentDocument();
    const QPointF p = d.scrollPoint();
    // For a document of type 1 the scroll is sent as "-1, -1" instead of the model's scroll point.
    const QString scroll = current && current->type() == 1
                               ? QStringLiteral("-1, -1")
                               : StringWithFormat("%d, %d", int(p.x()), int(p.y()));
    const bool eraser = mode != 0;
    const int width = int(eraser ? d.eraserWidth() : d.penWidth());
    // Pen components are scaled by 255 and truncated, e.g. 0.5 becomes 127.
    const QString color = eraser ? QStringLiteral("255, 255, 255")
                                 : StringWithFormat("%d, %d, %d", int(d.penColorR() * 255),
                                                    int(d.penColorG() * 255), int(d.penColorB() * 255));
    QStringList lines{QStringLiteral("Scroll: ") + scroll, QStringLiteral("Style: 0"),
                      StringWithFormat("Width: %d", width), QStringLiteral("Color: ") + color};
    // Pending points are separated by CRLF; empty lines are skipped, and no pending points gives a
    // stroke with no point lines.
    for (const QString& pos :
         d.sendDrawPoint().value_or(QString()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        lines << pos;
    lines << QString();
    sendDocShareMessage(kTypeDraw, key, lines);
    // Cleared after sending, so the next call sends only the points added since.
    d.clearSendDrawPoint();
}

// Same scroll rule as strokes; the name is empty when no own user info was set.
void DocShareManager::sendPointerData(const Key& key) {
    DocShareData& d = *dsData_;
    const DSDocumentRef current = d.getCurrentDocument();
    const QPointF o = d.pointerOrigin();
    const QPointF s = d.scrollPoint();
    const QString scroll = current && current->type() == 1
                               ? QStringLiteral("-1, -1")
                               : StringWithFormat("%d, %d", int(s.x()), int(s.y()));
    sendDocShareMessage(
        kTypeMouse, key,
        QStringList{StringWithFormat("MousePoint: %d, %d", int(o.x()), int(o.y())),
                    QStringLiteral("UserName: ") + (myInfo_ ? myInfo_->userName() : QString()),
                    QStringLiteral("ScrollPoint: ") + scroll, QString()});
}

// ---- The windows' operations ----

void DocShareManager::updateDocument(const QString& url, std::int64_t pageNum) {
    // Only a started operator sends. The page info carries the model's current document and page,
    // not the arguments; pageNum only decides whether it is sent.
    std::lock_guard lock(mutex_);
    if (!dsData_->isStarted() || !dsData_->hasOperationRight()) return;
    // Peers' marks are cleared before the new address, while drawing or the pointer is on.
    if (dsData_->isDrawingOn() || dsData_->isPointerOn()) sendDocShareMessage(kTypeClear, kAll, std::nullopt);
    sendWebEscort(kAll, url);
    if (pageNum >= 0) sendPageInfo(kAll);
    sendPointerMode(kAll);
}

void DocShareManager::reloadPage() {
    std::lock_guard lock(mutex_);
    if (!dsData_->isStarted() || !dsData_->hasOperationRight()) return;
    const DSDocumentRef current = dsData_->getCurrentDocument();
    sendWebEscort(kAll, current ? current->documentUrl() : QString());
}

void DocShareManager::stopLoading() {
    std::lock_guard lock(mutex_);
    if (dsData_->isStarted() && dsData_->hasOperationRight())
        sendDocShareMessage(kTypeStop, kAll, std::nullopt);
}

// The page right alone is enough here, unlike the other operations.
void DocShareManager::changePageInfo(std::int64_t /*page*/) {
    std::lock_guard lock(mutex_);
    if (dsData_->isStarted() && (dsData_->hasOperationRight() || dsData_->hasPageOperationRight()))
        sendPageInfo(kAll);
}

void DocShareManager::forceDisplay() {
    std::lock_guard lock(mutex_);
    if (dsData_->isStarted() && dsData_->hasOperationRight()) sendWebEscortActive(kAll);
}

// These operations ignore their arguments and send what the model holds, so the window must update
// the model first.
void DocShareManager::changeDocSize(const QSizeF& /*size*/) {
    std::lock_guard lock(mutex_);
    if (dsData_->isStarted() && dsData_->hasOperationRight()) sendWebEscortSizing(kAll);
}

void DocShareManager::changeScrollPoint(const QPointF& /*point*/) {
    std::lock_guard lock(mutex_);
    if (dsData_->isStarted() && dsData_->hasOperationRight()) sendWebEscortScroll(kAll);
}

void DocShareManager::changeZoomRange(std::int64_t /*zoom*/) {
    std::lock_guard lock(mutex_);
    if (dsData_->isStarted() && dsData_->hasOperationRight()) sendWebEscortZoom(kAll);
}

// The mode is always broadcast; turning on adds the size, and turning off clears marks only when
// drawing is off too.
void DocShareManager::changePointerMode(bool on) {
    std::lock_guard lock(mutex_);
    if (!dsData_->isStarted() || !dsData_->hasOperationRight()) return;
    sendPointerMode(kAll);
    if (on)
        sendWebEscortSizing(kAll);
    else if (!dsData_->isDrawingOn())
        sendDocShareMessage(kTypeClear, kAll, std::nullopt);
}

// Turning drawing off always clears peers' marks.
void DocShareManager::changeDrawingMode(bool on) {
    std::lock_guard lock(mutex_);
    if (!dsData_->isStarted() || !dsData_->hasOperationRight()) return;
    sendPointerMode(kAll);
    if (on)
        sendWebEscortSizing(kAll);
    else
        sendDocShareMessage(kTypeClear, kAll, std::nullopt);
}

// Gated by drawability, not the operator right, so a draw-all speaker may draw too.
void DocShareManager::drawData(int mode) {
    std::lock_guard lock(mutex_);
    if (dsData_->isStarted() && dsData_->isDrawable()) sendPaintData(kAll, mode);
}

void DocShareManager::clearDrawing() {
    std::lock_guard lock(mutex_);
    if (dsData_->isStarted() && dsData_->isDrawable())
        sendDocShareMessage(kTypeDrawClear, kAll, std::nullopt);
}

void DocShareManager::movePointer(const QPointF& /*point*/) {
    std::lock_guard lock(mutex_);
    if (dsData_->isStarted() && dsData_->hasOperationRight()) sendPointerData(kAll);
}

// Only a non-operator asks; an operator answers it through WEBESCORT_REQUEST2 on receipt.
void DocShareManager::requestDocSize() {
    std::lock_guard lock(mutex_);
    if (dsData_->isStarted() && !dsData_->hasOperationRight())
        sendDocShareMessage(kTypeRequest2, kAll, std::nullopt);
}
