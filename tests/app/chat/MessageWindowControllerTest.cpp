// The private-message window: whom a conversation can be started with, what
// a changed conversation selects or announces, the editor's rules and the
// picture it draws.
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>

#include "ChatWindowTestSupport.h"
#include "chat/MessageWindowController.h"
#include "fixtures/app/AppTestSupport.h"
#include "platform/Localization.h"
#include "ui/CommonAlert.h"

namespace {

using namespace chat_test;

// Records every call the window makes on its delegate, so a test reads afterwards what was sent,
// announced, closed or started, in call order.
struct RecordingDelegate : MessageWindowControllerDelegate {
    void sendMessageData(const QString& userId, const QString& message) override {
        sent.push_back({userId, message});
    }
    void showMessageInfo(const QString& text) override { notices.push_back(text); }
    void onCloseMessageWindow(const QRectF& frame) override { closed.push_back(frame); }
    // Records the partner's id and hands back a new conversation made from the partner's user
    // info, which is what the window then lists in its talk list.
    MessageInfoRef startConversation(const UserInfoRef& partner) override {
        started.push_back(partner->userId());
        return std::make_shared<MessageInfo>(*partner);
    }
    std::vector<QString> started;
    std::vector<std::pair<QString, QString>> sent;
    std::vector<QString> notices;
    std::vector<QRectF> closed;
};

// Each test gets a Qt application and its own temporary home; the destructor hides every alert of
// the shared CommonAlert, so none shown by one test is still up in the next.
class MessageWindowTest : public ::testing::Test {
protected:
    MessageWindowTest() { ensureQtApplication(); }
    ~MessageWindowTest() override { CommonAlert::sharedInstance().hideAllAlert(); }

    // The window always uses the same 544 by 380 frame, `me` as the own user and the `users` list;
    // the delegate is set before the window is returned, so every call it makes during the test is
    // recorded.
    std::unique_ptr<MessageWindowController> make(int category,
                                                  std::vector<MessageInfoRef> conversations = {},
                                                  bool enable = true) {
        auto w = std::make_unique<MessageWindowController>(QRectF(0, 0, 544, 380), me, category,
                                                           std::move(conversations), users, enable);
        w->setDelegate(&delegate);
        return w;
    }
    static std::vector<QString> ids(const std::vector<UserInfoRef>& list) {
        std::vector<QString> out;
        for (const auto& u : list) out.push_back(u->userId());
        return out;
    }
    static MessageInfoRef conversationWith(const UserInfoRef& user) {
        return std::make_shared<MessageInfo>(*user);
    }

    TemporaryHome home;
    UserInfoRef me = std::make_shared<UserInfo>("me", "Me", "S0");
    UserInfoRef ann = std::make_shared<UserInfo>("ann", "Ann", "S0");
    UserInfoRef host = std::make_shared<UserInfo>("host", "Host", "H0");
    UserInfoRef bo = std::make_shared<UserInfo>("bo", "Bo", "S0");
    // Destination lists follow this order, so outside seminars the expected list is this one with
    // `me` removed: ann, host, bo.
    std::vector<UserInfoRef> users{ann, me, host, bo};
    RecordingDelegate delegate;
};

TEST_F(MessageWindowTest, TheOwnEntryIsOfferedOnlyInSeminarRooms) {
    // Category 0 drops the own entry from the list; category 1, the seminar room, keeps it at its
    // place in `users`.
    EXPECT_EQ(ids(make(0)->destinations()), (std::vector<QString>{"ann", "host", "bo"}));
    EXPECT_EQ(ids(make(1)->destinations()), (std::vector<QString>{"ann", "me", "host", "bo"}));
    // The participant list follows: speakers outside seminars, clients in them.
    auto normal = make(0);
    // Outside a seminar the speakers set the destinations, the own speaker left out; the client
    // change after it leaves them as they are.
    normal->didChangeSpeaker(nullptr, {std::make_shared<SpeakerInfo>(1, *me),
                                       std::make_shared<SpeakerInfo>(2, UserInfo("cy", "Cy", "S0"))});
    EXPECT_EQ(ids(normal->destinations()), (std::vector<QString>{"cy"}));
    normal->didChangeClient(nullptr, {me, ann});
    EXPECT_EQ(ids(normal->destinations()), (std::vector<QString>{"cy"}));
    auto seminar = make(1);
    seminar->didChangeClient(nullptr, {me, ann});
    // In a seminar the clients set the destinations in the given order, the own entry kept.
    EXPECT_EQ(ids(seminar->destinations()), (std::vector<QString>{"me", "ann"}));
}

TEST_F(MessageWindowTest, H0AndExistingPartnersCannotBeChosen) {
    auto w = make(0, {conversationWith(bo)});
    // With a conversation with Bo already open the menu still lists Ann, Host and Bo. Host, whose
    // third field is H0, and Bo are shown but disabled; only Ann can be chosen.
    QMenu* menu = w->makeDestinationMenu();
    ASSERT_NE(menu, nullptr);
    const auto actions = menu->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), "Ann");
    EXPECT_TRUE(actions[0]->isEnabled());
    EXPECT_EQ(actions[1]->text(), "Host");
    EXPECT_FALSE(actions[1]->isEnabled());
    EXPECT_FALSE(actions[2]->isEnabled());  // Bo: a conversation exists
    // The only conversation is not selected yet, so the editor stays disabled until a conversation
    // is selected.
    EXPECT_FALSE(w->editorArea()->isEnabled());
    // Choosing Ann starts a conversation: the talk list goes from 1 to 2 rows, the new row 1 is
    // selected and the editor enabled.
    actions[0]->trigger();
    EXPECT_EQ(w->selectTabNumber(), 1);
    EXPECT_TRUE(w->editorArea()->isEnabled());
    EXPECT_EQ(w->talkList()->count(), 2);
    // A stale tag finds the destination by its id; an unknown id nothing.
    w->onSelectMenuItem(0, "host");
    EXPECT_EQ(w->selectTabNumber(), 2);
    w->onSelectMenuItem(7, "nobody");
    EXPECT_EQ(w->talkList()->count(), 3);
    // Creation disabled: the toolbar button is off.
    EXPECT_FALSE(make(0, {}, false)->createButton()->isEnabled());
}

TEST_F(MessageWindowTest, AChangedConversationSelectsOrAnnounces) {
    auto w = make(0);
    // -1 means no conversation is selected.
    EXPECT_EQ(w->selectTabNumber(), -1);
    auto withAnn = conversationWith(ann);
    withAnn->addMessage(std::make_shared<MessageData>(ann, QDateTime::currentDateTime(), "hi"));
    // The first message with nothing selected selects its conversation.
    w->updateData(withAnn, true);
    EXPECT_EQ(w->selectTabNumber(), 0);
    EXPECT_TRUE(delegate.notices.empty());
    EXPECT_EQ(w->chatArea()->count(), 1);
    // Another partner's message announces and keeps the selection.
    auto withBo = conversationWith(bo);
    withBo->addMessage(std::make_shared<MessageData>(bo, QDateTime::currentDateTime(), "yo"));
    w->updateData(withBo, true);
    EXPECT_EQ(w->selectTabNumber(), 0);
    ASSERT_EQ(delegate.notices.size(), 1u);
    // The notice is the localized incoming-message text with the partner's name filled in.
    EXPECT_EQ(delegate.notices[0], LocalizedFormat("dfMSG_INCOMING_RECEIVEMESSAGE", QStringLiteral("Bo")));
    // A message in the conversation the user has open raises no notice.
    withAnn->addMessage(std::make_shared<MessageData>(ann, QDateTime::currentDateTime(), "still there?"));
    w->updateData(withAnn, true);
    EXPECT_EQ(w->selectTabNumber(), 0);
    EXPECT_EQ(w->chatArea()->count(), 2);
    EXPECT_EQ(delegate.notices.size(), 1u);
    // Without notify (an own message, a rename) no notice.
    w->updateData(withBo, false);
    EXPECT_EQ(delegate.notices.size(), 1u);
    // The same partner's conversation is replaced in place.
    w->updateData(conversationWith(bo), true);
    EXPECT_EQ(w->talkList()->count(), 2);
    // selectUser makes a conversation for a listed destination only.
    w->selectUser("nobody");
    EXPECT_EQ(w->selectTabNumber(), 0);
    w->selectUser("host");
    EXPECT_EQ(w->selectTabNumber(), 2);
}

TEST_F(MessageWindowTest, TheEditorCutsSendsAndForgetsTextOnSwitching) {
    auto w = make(0, {conversationWith(ann), conversationWith(bo)});
    w->selectUser("ann");
    // The editor keeps at most 512 characters, so the 600 typed arrive as 512. Return sends them
    // to Ann and empties the editor.
    w->editorArea()->setPlainText(QString(600, u'z'));
    EXPECT_EQ(w->editorArea()->toPlainText().size(), 512);
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(w->editorArea(), &ret);
    ASSERT_EQ(delegate.sent.size(), 1u);
    EXPECT_EQ(delegate.sent[0].first, "ann");
    EXPECT_EQ(delegate.sent[0].second.size(), 512);
    EXPECT_TRUE(w->editorArea()->toPlainText().isEmpty());
    // Blank text is not sent.
    w->editorArea()->setPlainText("  \n ");
    w->sendEditorText();
    EXPECT_EQ(delegate.sent.size(), 1u);
    // Switching to another conversation discards the text.
    w->editorArea()->setPlainText("draft");
    // Row 1 is Bo's conversation.
    w->talkList()->setCurrentRow(1);
    EXPECT_EQ(w->selectTabNumber(), 1);
    EXPECT_TRUE(w->editorArea()->toPlainText().isEmpty());
    // Closing hands back the frame.
    w->showWindow();
    w->window()->closeWindow();
    ASSERT_EQ(delegate.closed.size(), 1u);
}

TEST_F(MessageWindowTest, TheWindowShowsJapaneseAndEnglishMessages) {
    auto withAnn = conversationWith(ann);
    const QDateTime at(QDate(2026, 12, 11), QTime(10, 0));
    withAnn->addMessage(std::make_shared<MessageData>(
        ann, at,
        QString::fromUtf8("\xE8\xB3\x87\xE6\x96\x99\xE3\x82\x92\xE9\x80\x81\xE3\x82\x8A\xE3\x81\xBE\xE3\x81"
                          "\x99\xE3\x80\x82")));
    withAnn->addMessage(std::make_shared<MessageData>(me, at, "Thanks, got it."));
    auto w = make(0, {withAnn, conversationWith(bo)});
    w->selectUser("ann");
    w->showWindow();
    const QImage shot = shoot(w->window(), "message-window");
    ASSERT_EQ(w->chatArea()->count(), 2);
    // Bubble rectangles are in the chat area's viewport coordinates; they are mapped to the window
    // so they index the shot.
    const auto bubbleRect = [&](int row) {
        const QRect bubble = w->chatArea()->bubbleRect(row);
        return QRect(w->chatArea()->viewport()->mapTo(w->window(), bubble.topLeft()), bubble.size());
    };
    const QRect other = bubbleRect(0), own = bubbleRect(1);
    // The own bubble lies whole inside the window.
    EXPECT_LE(own.right(), shot.width() - 1);
    EXPECT_LE(other.right(), shot.width() - 1);
    // overWhite(0, 0.6, 1.0, 0.7) gives about (77, 184, 255), the own fill over white. At least a
    // third of each bubble must be within a channel distance of 12 of its fill colour.
    EXPECT_GT(pixelsNear(shot, own, overWhite(0, 0.6, 1.0, 0.7)), own.width() * own.height() / 3);
    EXPECT_GT(pixelsNear(shot, other, overWhite(0.1, 0.1, 0.1, 0.1)), other.width() * other.height() / 3);
    EXPECT_GT(inkIn(shot, own), 40);
    EXPECT_GT(inkIn(shot, other), 40);
    // The own bubble sits to the right of the other one, as the table aligns own bubbles right.
    EXPECT_GT(own.left(), other.left());
    // The talk list names both partners, the selected one highlighted.
    const QRect talk(w->talkList()->mapTo(w->window(), QPoint(0, 0)), w->talkList()->size());
    EXPECT_GT(inkIn(shot, talk), 20);
    EXPECT_EQ(w->talkList()->item(0)->text(), "Ann");
    EXPECT_EQ(w->window()->title(), LocalizedString("dfMESSEAGE"));
    // The create button must show an icon with no text and leave ink in the shot.
    expectPictureButton(shot, w->window(), w->createButton());
}

}  // namespace
