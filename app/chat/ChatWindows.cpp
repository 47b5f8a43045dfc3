/*
 * Keeps at most one text-box view, one text-box window and one message window, each made on its
 * first open and reused after, and forwards their delegate calls to the conference window's
 * controller. The controller is looked up anew through the stored function at each call and may be
 * null. The members are QPointers, so each reads null once its object is destroyed. Close reports
 * clear the member before telling the controller, and only then let the window go with
 * deleteLater, because the window is still running its own close code.
 */
#include "chat/ChatWindows.h"

#include "platform/Dispatch.h"

ChatWindows::ChatWindows(std::function<StartViewController*()> controller)
    : controller_(std::move(controller)) {}

// A QPointer whose object is already gone reads null here, and deleting null does nothing, so
// objects destroyed earlier are skipped.
ChatWindows::~ChatWindows() {
    delete messageWindow_.data();
    delete textBoxWindow_.data();
    delete textBoxView_.data();
}

// ---- Text box ----

void ChatWindows::openTextBox(const TextBoxLaunch& launch) {
    // The view is made only once, and later opens reuse it and ignore the launch's view settings.
    // Its starting lines come from the login manager, or there are none without a controller or
    // login manager.
    if (!textBoxView_) {
        StartViewController* c = controller();
        std::vector<TextBoxDataRef> lines;
        if (c && c->loginManager()) lines = c->loginManager()->textBoxDataArry();
        textBoxView_ = new TextBoxViewController(launch.myInfo, lines, launch.saveDisable, launch.isWebinar,
                                                 launch.noticeColor, launch.isNotify, launch.isNotifySetting);
        textBoxView_->setDelegate(this);
    }
    // In webinar rooms the conference layout places the view.
    if (launch.isWebinar) return;
    // Like the view, the window is made once, so its frame comes from the first launch that gets
    // this far.
    if (!textBoxWindow_) {
        textBoxWindow_ = new TextBoxWindowController(launch.frame, textBoxView_, launch.saveDisable);
        textBoxWindow_->setDelegate(this);
    }
    textBoxWindow_->showWindow();
}

void ChatWindows::updateTextBox(bool forced, const std::vector<TextBoxDataRef>& lines) {
    if (textBoxView_) textBoxView_->updateData(forced, lines);
}

// Returns the view's frame before it goes, or an empty rect when there is no view. The delegate is
// cut first so the dying view makes no more calls here, and deleteLater lets any of the view's
// code still on the stack finish.
QRectF ChatWindows::deleteTextBoxView() {
    if (!textBoxView_) return QRectF();
    const QRectF frame = textBoxView_->frame();
    textBoxView_->setDelegate(nullptr);
    textBoxView_->setParent(nullptr);
    textBoxView_->deleteLater();
    textBoxView_ = nullptr;
    return frame;
}

std::optional<QString> ChatWindows::textBoxSaveData() const {
    return textBoxView_ ? textBoxView_->getSaveData() : std::nullopt;
}

QWidget* ChatWindows::textBoxWindow() const {
    return textBoxWindow_ ? textBoxWindow_->window() : nullptr;
}

void ChatWindows::sendTextBoxData(const QString& text) {
    if (auto* c = controller()) c->sendTextBoxData(text);
}

void ChatWindows::forceDisplayTextBox() {
    if (auto* c = controller()) c->forceDisplayTextBox();
}

void ChatWindows::onCloseTextBoxWindow(const QRectF& frame) {
    // The member is cleared before the controller hears of the close, so textBoxWindow() already
    // returns null during that call, while the local QPointer still reaches the window afterwards.
    QPointer<TextBoxWindowController> closing = textBoxWindow_;
    textBoxWindow_ = nullptr;
    if (auto* c = controller()) {
        c->onCloseTextBoxWindow(frame);
    } else {
        // Without a controller the view is released here instead.
        deleteTextBoxView();
    }
    // The window is in its close report: let it go afterwards.
    if (closing) {
        closing->setDelegate(nullptr);
        closing->deleteLater();
    }
}

// ---- Messages ----

void ChatWindows::openMessageWindow(const MessageLaunch& launch, const std::optional<QString>& userId) {
    if (!messageWindow_) {
        StartViewController* c = controller();
        std::vector<MessageInfoRef> conversations;
        if (c && c->loginManager()) conversations = c->loginManager()->messageDataArry();
        messageWindow_ = new MessageWindowController(launch.frame, launch.myInfo, launch.roomCategory,
                                                     conversations, launch.userList, launch.enable);
        messageWindow_->setDelegate(this);
    }
    messageWindow_->showWindow();
    if (userId) messageWindow_->selectUser(*userId);
}

void ChatWindows::updateMessageWindow(const MessageInfoRef& info, bool notify) {
    if (messageWindow_) messageWindow_->updateData(info, notify);
}

QWidget* ChatWindows::messageWindow() const {
    return messageWindow_ ? messageWindow_->window() : nullptr;
}

void ChatWindows::sendMessageData(const QString& userId, const QString& message) {
    if (auto* c = controller()) c->sendMessageData(userId, message);
}

void ChatWindows::showMessageInfo(const QString& text) {
    if (auto* c = controller()) c->showMessageInfo(text);
}

MessageInfoRef ChatWindows::startConversation(const UserInfoRef& partner) {
    StartViewController* c = controller();
    return c && c->loginManager() && partner ? c->loginManager()->threadFor(partner) : nullptr;
}

void ChatWindows::onCloseMessageWindow(const QRectF& frame) {
    QPointer<MessageWindowController> closing = messageWindow_;
    messageWindow_ = nullptr;
    if (auto* c = controller()) c->onCloseMessageWindow(frame);
    if (closing) {
        closing->setDelegate(nullptr);
        closing->deleteLater();
    }
}

void ChatWindows::closeConferenceWindows(bool keepForReconnect) {
    if (keepForReconnect) return;  // the text box and the messages stay through a reconnect
    if (textBoxWindow_) textBoxWindow_->window()->closeWindow();
    if (messageWindow_) messageWindow_->window()->closeWindow();
    // The view is let go even in webinar rooms, where no text-box window was made for it.
    deleteTextBoxView();
}
