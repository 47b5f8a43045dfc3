// Webinar layouts: which contents a layout mode puts into the video area's
// panes, the owner's choice from the layout menus, layouts that arrive from
// the owner, and the owner's display-control requests.

#include <QPushButton>
#include <algorithm>

#include "conference/MainViewController.h"
#include "conference/StartViewController.h"
#include "conference/WebinarManager.h"
#include "model/UserListInfo.h"
#include "platform/Dispatch.h"
#include "platform/Window.h"

// Turns a layout mode into four steps, run in order by setLayoutMainViewForWebinar, and into the
// content for each pane. Each plan opens or closes every one of the document share, whiteboard,
// text box and application share exactly once, so nothing from an earlier layout is left open.
// Panes a mode does not set keep the plan's defaults.
StartViewController::WebinarLayoutPlan StartViewController::webinarLayoutPlan(int mode, bool f) {
    WebinarLayoutPlan p;
    // For two-content modes, f picks the side. True puts the content on the left and the video on
    // the right; false does the reverse, so VIDEO_WB with f false gives video left and whiteboard
    // right.
    const auto pair = [&](WebinarContent content) {
        p.left = f ? content : WC_VIDEO;
        p.right = f ? WC_VIDEO : content;
    };
    switch (mode) {
        case WEBINAR_MODE_DS:
            p.steps = {WB_CLOSE_WB, WB_REMOVE_TB, WB_CLOSE_AP, WB_OPEN_DOC};
            p.left = WC_DOC;
            break;
        case WEBINAR_MODE_WB:
            p.steps = {WB_OPEN_WB, WB_CLOSE_DOC, WB_REMOVE_TB, WB_CLOSE_AP};
            p.left = WC_WB;
            break;
        case WEBINAR_MODE_AP:
            p.steps = {WB_CLOSE_DOC, WB_CLOSE_WB, WB_REMOVE_TB, WB_AP_PANE};
            p.left = WC_AP;
            break;
        case WEBINAR_MODE_VIDEO_DS:
            p.steps = {WB_CLOSE_WB, WB_REMOVE_TB, WB_CLOSE_AP, WB_OPEN_DOC};
            pair(WC_DOC);
            break;
        case WEBINAR_MODE_VIDEO_WB:
            p.steps = {WB_CLOSE_DOC, WB_REMOVE_TB, WB_CLOSE_AP, WB_OPEN_WB};
            pair(WC_WB);
            break;
        case WEBINAR_MODE_VIDEO_AP:
            p.steps = {WB_CLOSE_DOC, WB_CLOSE_WB, WB_REMOVE_TB, WB_AP_PANE};
            pair(WC_AP);
            break;
        case WEBINAR_MODE_VIDEO_TB:
            p.steps = {WB_CLOSE_DOC, WB_CLOSE_WB, WB_CLOSE_AP, WB_OPEN_TB};
            p.bottom = WC_TB;
            break;
        case WEBINAR_MODE_DS_TB:
            p.steps = {WB_CLOSE_WB, WB_CLOSE_AP, WB_OPEN_DOC, WB_OPEN_TB};
            p.left = WC_DOC, p.bottom = WC_TB;
            break;
        case WEBINAR_MODE_WB_TB:
            p.steps = {WB_CLOSE_DOC, WB_CLOSE_AP, WB_OPEN_TB, WB_OPEN_WB};
            p.left = WC_WB, p.bottom = WC_TB;
            break;
        case WEBINAR_MODE_AP_TB:
            p.steps = {WB_CLOSE_DOC, WB_CLOSE_WB, WB_OPEN_TB, WB_AP_PANE};
            p.left = WC_AP, p.bottom = WC_TB;
            break;
        case WEBINAR_MODE_VIDEO_DS_TB:
            p.steps = {WB_CLOSE_AP, WB_CLOSE_WB, WB_OPEN_DOC, WB_OPEN_TB};
            pair(WC_DOC);
            p.bottom = WC_TB;
            break;
        case WEBINAR_MODE_VIDEO_WB_TB:
            p.steps = {WB_CLOSE_DOC, WB_CLOSE_AP, WB_OPEN_WB, WB_OPEN_TB};
            pair(WC_WB);
            p.bottom = WC_TB;
            break;
        case WEBINAR_MODE_VIDEO_AP_TB:
            p.steps = {WB_CLOSE_DOC, WB_CLOSE_WB, WB_OPEN_TB, WB_AP_PANE};
            pair(WC_AP);
            p.bottom = WC_TB;
            break;
        default:  // the video grid alone: mode 1, 0 and every other value
            p.steps = {WB_CLOSE_DOC, WB_CLOSE_WB, WB_REMOVE_TB, WB_CLOSE_AP};
            break;
    }
    return p;
}

// The menu tag indexes this table of (mode, flag) pairs. Modes with two sides appear twice, so tag
// 5 is (5, true) and tag 11 is (9, false). Tags below 0 or from 20 on give nothing.
std::optional<std::pair<int, bool>> StartViewController::webinarMenuChoice(int tag) {
    static const std::pair<int, bool> choices[] = {
        {1, false},  {2, false}, {3, false},  {4, false}, {5, false},  {5, true},   {6, false},
        {6, true},   {7, false}, {7, true},   {8, false}, {9, false},  {10, false}, {11, false},
        {12, false}, {12, true}, {13, false}, {13, true}, {14, false}, {14, true},
    };
    if (tag < 0 || tag >= int(std::size(choices))) return std::nullopt;
    return choices[tag];
}

// Applies a layout: runs the plan's steps, looks up the widget for each pane and hands all three
// to the video area. isRecv marks a layout that arrived from the owner; only layouts chosen here
// are sent on. Returns without effect if the video area or the login manager is missing.
void StartViewController::setLayoutMainViewForWebinar(bool isFuncMain, bool isRecv, int mode) {
    MainViewController* area = mainViewController();
    if (area == nullptr || mLoginManager == nullptr) return;
    ConferenceFeatureWindows& windows = *services_.windows;
    const WebinarLayoutPlan plan = webinarLayoutPlan(mode, isFuncMain);
    QWidget* sharing = nullptr;
    for (WebinarStep step : plan.steps) {
        switch (step) {
            case WB_CLOSE_DOC:
                windows.closeWebinarDocShareView();
                break;
            case WB_CLOSE_WB:
                windows.closeWebinarWhiteboard();
                break;
            case WB_REMOVE_TB:
                deleteTextBoxView();
                break;
            case WB_CLOSE_AP:
                windows.closeAPShareForWebinar();
                break;
            case WB_OPEN_DOC:
                // The document share starts only when none is shown, so repeating a layout does
                // not restart it.
                if (windows.webinarDocShareView() == nullptr) windows.startDocShare();
                break;
            case WB_OPEN_WB:
                windows.launchWebinarWhiteboard();
                break;
            case WB_OPEN_TB:
                launchTextBoxWindow();
                break;
            case WB_AP_PANE: {
                // The owner's own choice (or the layout met at entry) starts the own share.
                const bool own = !isRecv || mbStartupAP;
                if (own) windows.launchAPShareWindow();
                // Only this step sets sharing, so plans without it leave the application-share
                // pane empty.
                sharing = windows.webinarSharingView(own);
                break;
            }
        }
    }
    // Pane contents are resolved only after all steps have run, so newly opened views are found.
    // The whiteboard widget comes from the return value of the launch call.
    const auto content = [&](WebinarContent c) -> QWidget* {
        switch (c) {
            case WC_VIDEO:
                return area->getWebinarVideoView();
            case WC_DOC:
                return windows.webinarDocShareView();
            case WC_WB:
                return windows.launchWebinarWhiteboard();
            case WC_AP:
                return sharing;
            case WC_TB:
                return windows.webinarTextBoxView();
            default:
                return nullptr;
        }
    };
    QWidget* bottom = content(plan.bottom);
    area->setMainViewLayout(content(plan.left), content(plan.right), bottom);
    // The text box is reloaded only when the bottom pane actually received a widget.
    if (bottom != nullptr) windows.reloadWebinarTextBox();
    // The startup flag serves one application only. Later received layouts show the shared view
    // without starting the own share.
    mbStartupAP = false;
    if (mMVHeaderView) mMVHeaderView->webinarBtnsStatusChange(mode);
    // A received layout is not sent out again.
    if (!isRecv) {
        if (LoginWebinarManager* manager = mLoginManager->webinarManager()) manager->sendWebinarFreeMsg();
    }
}

// The video area is checked under videoAreaMutex_, and the lock is released before the work is
// handed on, so the layout itself runs without holding it. isRecv is true here, so a pending
// startup share can start.
void StartViewController::onChangeLayoutOfWebinarView(bool flag, int mode) {
    // A layout that arrives before the video area is ready is not applied;
    // the next text is.
    {
        const std::lock_guard<std::mutex> lock(videoAreaMutex_);
        // Anything other than an initialized MainViewController, including null, drops the layout.
        auto* area = dynamic_cast<MainViewController*>(mMainViewController.get());
        if (area == nullptr || !area->isInitialized()) return;
    }
    onMainInRoom([this, flag, mode] { setLayoutMainViewForWebinar(flag, true, mode); });
}

void StartViewController::changeLayoutOfWebinarViewFromMenu(bool isFuncMain, int mode) {
    // Deferred to the main queue with isRecv false, so the resulting layout is sent to the others
    // afterwards.
    mainQueue().async(this,
                      [this, isFuncMain, mode] { setLayoutMainViewForWebinar(isFuncMain, false, mode); });
}

void StartViewController::onSelectMenuItemFromWebinarMenu(int itemTag) {
    const std::optional<std::pair<int, bool>> choice = webinarMenuChoice(itemTag);
    if (!choice || mLoginManager == nullptr) return;
    // The table pairs are (mode, flag), while the calls take the flag first. Tag 5 leads to
    // convertFromModeToSyncdata(true, 5) and to a layout with the content on the left.
    const auto [mode, flag] = *choice;
    // The text is replaced first; the layout follows on the main queue and sends it.
    if (LoginWebinarManager* manager = mLoginManager->webinarManager())
        manager->convertFromModeToSyncdata(flag, mode);
    changeLayoutOfWebinarViewFromMenu(flag, mode);
}

std::optional<std::pair<bool, int>> StartViewController::getConvertFromStrWinSyncToModeForWebinar() {
    LoginWebinarManager* manager = mLoginManager ? mLoginManager->webinarManager() : nullptr;
    // Gives nothing without a login manager or a webinar manager.
    return manager != nullptr ? manager->convertFromStrWinSyncToMode() : std::nullopt;
}

void StartViewController::cleanupWebinarViews() {
    // Performs the same four closings, in the same order, as the video-only plan, without touching
    // the video area's layout.
    services_.windows->closeWebinarDocShareView();
    services_.windows->closeWebinarWhiteboard();
    deleteTextBoxView();
    services_.windows->closeAPShareForWebinar();
}

void StartViewController::dispSpeakerBtnForWebinar(bool show) {
    // Runs on the main queue. Hiding detaches the delegate before closing and releasing the window
    // controller. Showing creates the controller once, reuses it afterwards and brings its window
    // to the front.
    mainQueue().async(this, [this, show] {
        if (!show) {
            if (!mSpeakerBtnWindowController) return;
            mSpeakerBtnWindowController->setDelegate(nullptr);
            mSpeakerBtnWindowController->close();
            mSpeakerBtnWindowController.reset();
            return;
        }
        if (!mSpeakerBtnWindowController) {
            // The hand: a click reserves the floor, withdraws the reservation or ends the speech.
            mSpeakerBtnWindowController = std::make_unique<SpeakerBtnWindowController>(ROOM_CATEGORY_SEMINAR);
            mSpeakerBtnWindowController->setDelegate(this);
        }
        mSpeakerBtnWindowController->showWindow();
        if (Window* w = mSpeakerBtnWindowController->window()) w->orderFrontRegardless();
    });
}

void StartViewController::dispListBtnForWebinar(bool enable) {
    mainQueue().async(this, [this, enable] {
        if (mMVHeaderView) {
            if (auto* list = mMVHeaderView->findChild<QPushButton*>(
                    QStringLiteral("headerButton%1").arg(int(HEADER_TAG_USER_LIST)))) {
                list->setEnabled(enable);
                if (!enable) services_.windows->closeListWindows();
            }
        }
        if (MainViewController* area = mainViewController()) area->setHeaderBtnEnable(enable);
    });
}

bool StartViewController::getSpeakerBtnStatusForWebinar() const {
    // False while no speaker window exists.
    return mSpeakerBtnWindowController && mSpeakerBtnWindowController->getSpeakerBtnStatus();
}

void StartViewController::setMicAndSpeakerForWebinar(bool speaking) {
    mainQueue().async(this, [this, speaking] {
        if (!mLoginManager) return;
        if (MainViewController* area = mainViewController()) {
            area->changeMicOnOff(mLoginManager->isMicOn());
            area->changeSpeakerOnOff(CLIENT_NO_SELF, mLoginManager->isSpeakerOn());
        }
        if (mSpeakerBtnWindowController)
            mSpeakerBtnWindowController->onChangeMicStatus(
                mLoginManager->isWebinar() ? speaking : mLoginManager->isMicOn());
    });
}

// For the owner, resends the stored layout text to everyone and returns false when there is none.
// For others, brings the stored text up to date and returns true. If the owner is among the
// speakers, it also enables the video area's header buttons.
bool StartViewController::syncWebinarLayoutAtEntry() {
    LoginWebinarManager* manager = mLoginManager ? mLoginManager->webinarManager() : nullptr;
    if (mLoginManager->isOwner()) {
        const QString text = manager != nullptr ? manager->strWinSync() : QString();
        if (text.isEmpty()) return false;
        // A sharing layout at entry starts the owner's own share when it is applied.
        const QStringList fields = text.split(u':');
        // The second colon-separated field decides: "5:2" sets the flag, while "5" or "5:1" clears
        // it.
        mbStartupAP = fields.size() > 1 && fields[1].trimmed().toInt() == 2;
        mLoginManager->sendFreeMsg(text);  // to every participant
        return true;
    }
    if (manager != nullptr) manager->updataAndConvertStrWinSync(manager->strWinSync());
    // The webinar is running already: the owner holds the floor.
    const QString owner = mLoginManager->ownerIdStr();
    const std::shared_ptr<UserListInfo> lists = mLoginManager->userListInfo();
    const std::vector<SpeakerInfoRef> speakers =
        lists ? lists->speakerList().value_or(std::vector<SpeakerInfoRef>{}) : std::vector<SpeakerInfoRef>{};
    if (std::any_of(speakers.begin(), speakers.end(),
                    [&](const SpeakerInfoRef& s) { return s->userId() == owner; }))
        if (MainViewController* area = mainViewController()) area->setHeaderBtnEnable(true);
    return true;
}

void StartViewController::sendDispControlRequest(const UserInfoRef& target, int64_t popupTag) {
    if (target == nullptr || mLoginManager == nullptr) return;
    const UserInfoRef me = mLoginManager->myInfo();
    // The own entry stands for every participant.
    std::optional<QString> addressee;
    // Choosing oneself leaves the addressee empty. Without own info, every target is addressed by
    // its id.
    if (me == nullptr || me->userId() != target->userId()) addressee = target->userId();
    int64_t screenType = 0;
    std::optional<QString> detail;
    switch (popupTag) {
        // Tag 19 repeats the addressee as detail and 20 sends the owner's id. Tags 21 and 22 pick
        // screen type 1 or 2 with no detail, and any other tag sends type 0 with no detail. For
        // example, another user "u1" with tag 19 gives "u1" as both addressee and detail.
        case 19:
            detail = addressee;
            break;
        case 20:
            detail = mLoginManager->ownerIdStr();
            break;
        case 21:
            screenType = 1;
            break;
        case 22:
            screenType = 2;
            break;
        default:
            break;
    }
    if (LoginRemoteSupportManager* manager = mLoginManager->remoteSupportManager())
        manager->requestDispControl(addressee, screenType, detail);
}
