// The chat side of the conference window's feature windows: creates, keeps
// (one of each) and lets go of the text-box view and window and the message
// window, and passes their requests and close reports to the conference
// window.
#pragma once

#include <QPointer>
#include <functional>

#include "chat/MessageWindowController.h"
#include "chat/TextBoxViewController.h"
#include "chat/TextBoxWindowController.h"
#include "conference/StartViewController.h"

class ChatWindows : public TextBoxViewControllerDelegate,
                    public TextBoxWindowControllerDelegate,
                    public MessageWindowControllerDelegate {
public:
    // `controller` answers the conference window (set after it is made).
    explicit ChatWindows(std::function<StartViewController*()> controller);
    ~ChatWindows() override;

    // The conference window's hooks of this feature (ClientFeatureWindows passes them on)
    using TextBoxLaunch = ConferenceFeatureWindows::TextBoxLaunch;
    using MessageLaunch = ConferenceFeatureWindows::MessageLaunch;
    bool hasTextBoxView() const { return textBoxView_ != nullptr; }
    void openTextBox(const TextBoxLaunch& launch);
    void updateTextBox(bool forced, const std::vector<TextBoxDataRef>& lines);
    QRectF deleteTextBoxView();
    std::optional<QString> textBoxSaveData() const;
    QWidget* textBoxWindow() const;
    bool hasMessageWindow() const { return messageWindow_ != nullptr; }
    void openMessageWindow(const MessageLaunch& launch, const std::optional<QString>& userId);
    void updateMessageWindow(const MessageInfoRef& info, bool notify);
    QWidget* messageWindow() const;
    void closeConferenceWindows(bool keepForReconnect);

    TextBoxViewController* textBoxView() const { return textBoxView_; }
    TextBoxWindowController* textBoxWindowController() const { return textBoxWindow_; }
    MessageWindowController* messageWindowController() const { return messageWindow_; }

    // TextBoxViewControllerDelegate
    void sendTextBoxData(const QString& text) override;
    void forceDisplayTextBox() override;
    // TextBoxWindowControllerDelegate
    void onCloseTextBoxWindow(const QRectF& frame) override;
    // MessageWindowControllerDelegate
    void sendMessageData(const QString& userId, const QString& message) override;
    void showMessageInfo(const QString& text) override;
    void onCloseMessageWindow(const QRectF& frame) override;
    MessageInfoRef startConversation(const UserInfoRef& partner) override;

private:
    StartViewController* controller() const { return controller_ ? controller_() : nullptr; }

    std::function<StartViewController*()> controller_;
    QPointer<TextBoxViewController> textBoxView_;
    QPointer<TextBoxWindowController> textBoxWindow_;
    QPointer<MessageWindowController> messageWindow_;
};
