/*
 * Opens, closes and routes the two participant windows: the plain list window and, for a webinar,
 * the chair's client list window. Each window reports its menus, actions and closing to this
 * object as its delegate. Each call is passed on to the controller that the stored function
 * returns; when that is null, the call does nothing or returns null. At most one window of each
 * kind exists, and a closing window is released from inside its own close report, so the next
 * launch builds a new one.
 */
#include "participants/ParticipantWindows.h"

ParticipantWindows::ParticipantWindows(std::function<StartViewController*()> controller)
    : controller_(std::move(controller)) {}

// Both pointers are QPointers, so a window already released by deleteLater reads as null here and
// its delete does nothing.
ParticipantWindows::~ParticipantWindows() {
    delete listWindow_.data();
    delete clientListWindow_.data();
}

// Centred on the main screen at the window's own size.
QRectF ParticipantWindows::webinarListFrame(const QRectF& screen) {
    // For a 1920x1080 screen at the origin this gives x 830, y 340 and a size of 260x400.
    const double width = 260, height = 400;
    return QRectF(screen.x() + screen.width() / 2 - width / 2, screen.y() + screen.height() / 2 - height / 2,
                  width, height);
}

void ParticipantWindows::launchListWindow() {
    StartViewController* c = controller();
    if (c == nullptr) return;
    const StartViewController::ListLaunch launch = c->listLaunch();
    if (launch.isWebinar) {
        // Always centred: the chair opens it to act on the lists, not beside the tiles.
        const QRectF frame = webinarListFrame(Window::mainScreenFrame());
        // The lists are set only when the window is made. An open window is just brought to the
        // front and keeps the lists its notices keep current.
        if (!clientListWindow_) {
            clientListWindow_ = new ClientListWindowController(frame, launch.myInfo, launch.ownerId,
                                                               launch.roomCategory, launch.captainFree, true);
            clientListWindow_->setClientListDelegate(this);
            clientListWindow_->setListArray(launch.clientList, launch.speakerList, launch.reserveList);
        }
        clientListWindow_->window()->makeKeyAndOrderFront();
        return;
    }
    // The plain window takes its frame from the launch. Its one list depends on the room: clients
    // in a seminar, otherwise the speakers as users, matching the notices it follows.
    if (!listWindow_) {
        listWindow_ = new ListWindow(launch.frame);
        listWindow_->makeListView(launch.myInfo, launch.ownerId, launch.roomCategory, launch.captainFree,
                                  false);
        listWindow_->setListDelegate(this);
        if (launch.roomCategory == ROOM_CATEGORY_SEMINAR) {
            listWindow_->setListArray(launch.clientList);
        } else {
            listWindow_->setListArray(
                std::vector<UserInfoRef>(launch.speakerList.begin(), launch.speakerList.end()));
        }
    }
    listWindow_->window()->makeKeyAndOrderFront();
}

void ParticipantWindows::closeListWindows() {
    // Only windows whose controller and window both still exist are asked to close.
    if (listWindow_ && listWindow_->window()) listWindow_->window()->closeWindow();
    if (clientListWindow_ && clientListWindow_->window()) clientListWindow_->window()->closeWindow();
}

Menu* ParticipantWindows::makePopupClientMenu(const UserInfoRef& user) {
    StartViewController* c = controller();
    return c ? c->makePopupClientMenu(user) : nullptr;
}

Menu* ParticipantWindows::makePopupSpeakerMenu(const UserInfoRef& user) {
    StartViewController* c = controller();
    return c ? c->makePopupSpeakerMenu(user) : nullptr;
}

Menu* ParticipantWindows::makePopupReserverMenu(const UserInfoRef& user) {
    StartViewController* c = controller();
    return c ? c->makePopupReserverMenu(user) : nullptr;
}

void ParticipantWindows::closeListWindow(const QRectF& frame) {
    if (StartViewController* c = controller()) c->closeListWindow(frame);
    // The window is in its close report: let it go afterwards.
    if (listWindow_ && listWindow_->isClosing()) {
        listWindow_->setListDelegate(nullptr);
        listWindow_->deleteLater();
        listWindow_ = nullptr;
    }
    if (clientListWindow_ && clientListWindow_->isClosing()) {
        clientListWindow_->setClientListDelegate(nullptr);
        clientListWindow_->deleteLater();
        clientListWindow_ = nullptr;
    }
}

void ParticipantWindows::endSpeech(const SpeakerInfoRef& speaker) {
    if (StartViewController* c = controller()) c->endSpeech(speaker);
}

void ParticipantWindows::changeReserveState(bool permit, const UserInfoRef& user) {
    if (StartViewController* c = controller()) c->changeReserveStateUserInfo(permit, user);
}

// Returns only the plain list window, never the webinar window.
QWidget* ParticipantWindows::listWindow() const {
    return listWindow_ ? listWindow_->window() : nullptr;
}
