// Watching another participant's share: the viewer is made when the share
// starts, gets every event of that share and goes when it stops.

#include <QStringList>

#include "conference/MainViewController.h"
#include "conference/StartViewController.h"
#include "conference/WebinarManager.h"
#include "platform/Dispatch.h"
#include "ui/CommonAlert.h"

namespace {

// True only when the config value, read as a string, is exactly "Y"; a missing key gives an empty
// string and so false.
bool configYes(const QVariantMap& config, const char* key) {
    return config.value(QString::fromLatin1(key)).toString() == QStringLiteral("Y");
}

}  // namespace

// Returns a copy of the pointer taken under the mutex, so a caller on another thread keeps the
// viewer alive even if a stop clears the member right after.
std::shared_ptr<ConferenceAPShareViewer> StartViewController::apShareClient() const {
    std::lock_guard lock(apShareClientMutex_);
    return mAPShareClient;
}

void StartViewController::startAPShareViewer(uint16_t first, uint16_t stype, uint16_t width, uint16_t height,
                                             uint16_t left, uint16_t top, uint16_t right, uint16_t bottom,
                                             const QString& sharerId, const QString& sharerName,
                                             const QString& operatorId, const QString& operatorName) {
    std::shared_ptr<ConferenceAPShareViewer> previous;
    // Each start takes a new generation number; the queued work below compares it with the current
    // one to learn whether a stop or a newer start came in between.
    std::uint64_t generation;
    {
        std::lock_guard lock(apShareClientMutex_);
        previous = std::move(mAPShareClient);
        mAPShareClient.reset();
        generation = ++apShareGeneration_;
    }
    // The old viewer is dropped only after the mutex is released, so its teardown never runs while
    // the lock is held.
    previous.reset();  // the old viewer goes (its windows on the main thread)
    // Worked out on the calling thread and captured: 1 only for stype 1 with AS_START_FIT set to
    // "Y", 0 in every other case.
    const int dispMode = stype == 1 && configYes(mLoginManager->configDataDict(), "AS_START_FIT") ? 1 : 0;
    // [=] copies the QString arguments into the lambda, so they outlive the caller's references.
    mainQueue().async(this, [=, this] {
        const UserInfoRef me = mLoginManager->myInfo();
        // 2 when this client is the named operator; with no own user info, or a different
        // operator, it is 0.
        const int64_t controlStatus = me && operatorId == me->userId() ? 2 : 0;
        // Stays 1 in room category 0 and for the owner; otherwise speakers get 1 and everyone else
        // 0.
        int64_t requestStatus = 1;
        if (mLoginManager->iRoomCategory() != 0 && !mLoginManager->isOwner())
            requestStatus = mLoginManager->isSpeaker() ? 1 : 0;
        {
            std::lock_guard lock(apShareClientMutex_);
            if (generation != apShareGeneration_) return;  // stopped (or replaced) meanwhile
        }
        auto client =
            services_.windows->makeAPShareClient(mLoginManager->isWebinar(), mLoginManager.get(), this);
        if (!client) return;
        {
            std::lock_guard lock(apShareClientMutex_);
            // Checked again because makeAPShareClient ran without the lock; if a stop or start
            // came meanwhile, the new client is simply dropped when it leaves scope.
            if (generation != apShareGeneration_) return;
            mAPShareClient = client;
        }
        client->setDefaultDispMode(dispMode);
        client->onStart(first, stype, width, height, left, top, right, bottom, sharerId, sharerName,
                        operatorId, operatorName, controlStatus, requestStatus);
    });
}

// Moves the viewer out and bumps the generation, so a start still waiting on the main queue gives
// up instead of installing a viewer.
void StartViewController::onAPShareStop(int kind, const QString& sharerId, const QString& sharerName) {
    std::shared_ptr<ConferenceAPShareViewer> client;
    {
        std::lock_guard lock(apShareClientMutex_);
        client = std::move(mAPShareClient);
        mAPShareClient.reset();
        ++apShareGeneration_;
    }
    // Without a viewer nothing else runs either, including the owner's restart of his own share
    // below.
    if (!client) return;
    client->onStop(kind, sharerId, sharerName);
    // In a webinar the viewer's teardown, which gives the sharing pane its
    // placeholder, waits on the main queue: the viewer lives until it has run.
    if (mLoginManager && mLoginManager->isWebinar()) mainQueue().async(this, [client] {});
    // The webinar owner's own share takes the sharing pane again.
    if (isOwnerInWebinarSharingLayout()) {
        // The flag is read now and captured, so the queued restart uses the config of this moment.
        const bool start = configYes(mLoginManager->configDataDict(), "AS_DESKTOP_AUTO_START");
        mainQueue().async(this, [this, start] { startAPShare(start, false); });
    }
}

// Unlike onAPShareStop, the member keeps the viewer; only the generation moves, which stops a
// pending start from replacing it.
void StartViewController::stopAPShareClient() {
    std::shared_ptr<ConferenceAPShareViewer> client;
    {
        std::lock_guard lock(apShareClientMutex_);
        client = mAPShareClient;
        ++apShareGeneration_;
    }
    if (client) client->onStop(0, QString(), QString());
}

void StartViewController::onAPShareResize(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom) {
    // Each forwarder works on its own snapshot of the viewer and does nothing when none is set.
    if (auto client = apShareClient()) client->onResize(left, top, right, bottom);
}

void StartViewController::onAPShareKeyFrame(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom) {
    if (auto client = apShareClient()) client->onKeyFrame(left, top, right, bottom);
}

void StartViewController::onAPShareRect(uint16_t left, uint16_t top, uint16_t right, uint16_t bottom,
                                        const QByteArray& data, int length) {
    if (auto client = apShareClient()) client->onShowRect(left, top, right, bottom, data, length);
}

void StartViewController::onASControlRes(uint32_t result, const QString& userId, const QString& userName) {
    if (auto client = apShareClient()) client->onControlRes(int(result), userId, userName);
}

void StartViewController::showASClientMessageAlert(const QString& alertId, const QString& message) {
    // Shown on the main queue, placed on the window's frame, or on an empty rect when there is no
    // window.
    mainQueue().async(this, [this, alertId, message] {
        CommonAlert::sharedInstance().showInformationAlert(alertId, message, nullptr, nullptr,
                                                           window_ ? window_->frame() : QRectF());
    });
}

void StartViewController::onAPShareViewForWebinar(QWidget* view) {
    MainViewController* area = mainViewController();
    // The layout is applied only for the owner or the main user, not while reconnecting, and only
    // when the sync string is non-empty.
    if (area == nullptr || mLoginManager == nullptr) return;
    if (!mLoginManager->isOwner() && !mLoginManager->isMainUserStatusLogin()) return;
    if (mLoginManager->status() == LOGIN_STATUS_RECONNECTING) return;
    LoginWebinarManager* manager = mLoginManager->webinarManager();
    const QString text = manager ? manager->strWinSync() : QString();
    if (text.isEmpty()) return;
    // The layout's fields: video pane, content (2: the shared screen), text box.
    const QStringList fields = text.split(u':');
    const auto field = [&](int i) {
        bool ok = false;
        // A missing or non-numeric field counts as 0; for "1:2", video is 1, content 2 and the
        // absent text box field 0.
        const int v = i < fields.size() ? fields[i].trimmed().toInt(&ok) : 0;
        return ok ? v : 0;
    };
    const int video = field(0), content = field(1), textBox = field(2);
    ConferenceFeatureWindows& windows = *services_.windows;
    QWidget* pane = view;
    const bool placeholder = view == nullptr && content == 2;
    // Without a shared screen the sharing pane shows the placeholder (own share ended).
    if (placeholder) pane = windows.webinarSharingView(true);
    QWidget* left = nullptr;
    QWidget* right = nullptr;
    // 0 puts the pane alone on the left, 1 the video left and pane right, 2 the pane left and
    // video right; any other value leaves both sides null.
    switch (video) {
        case 0:
            left = pane;
            break;
        case 1:
            left = area->getWebinarVideoView();
            right = pane;
            break;
        case 2:
            left = pane;
            right = area->getWebinarVideoView();
            break;
        default:
            break;
    }
    // Whenever a real view is used, or content is not 2, the placeholder made earlier is released.
    if (!placeholder) windows.releaseWebinarSharingPlaceholder();
    QWidget* bottom = textBox == 1 ? windows.webinarTextBoxView() : nullptr;
    area->setMainViewLayout(left, right, bottom);
}
