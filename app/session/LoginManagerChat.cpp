// The text box, private messages and questionnaires: the text-box block the
// core sends over the relay, the lines and message threads that the windows
// show (appended on core threads, read as snapshots), the chat file, and the
// questionnaire protocol on the issuer's and the receivers' side.
#include <QDir>
#include <QSaveFile>

#include "model/MessageInfo.h"
#include "model/QuestionnaireInfo.h"
#include "model/TextBoxData.h"
#include "platform/Dispatch.h"
#include "platform/MainBundle.h"
#include "platform/StringFormat.h"
#include "services/Common.h"
#include "services/LogFileManager.h"
#include "services/LogMessage.h"
#include "services/QuorixUtils.h"
#include "session/LoginManager.h"

namespace {

void loginManagerChatLogInfo(const QString& text) {
    LogFileManager::write(text, 2, false);
}

bool hasUtf8Form(const QString& text) {
    // Lone surrogates have no UTF-8 form; the conversion would replace them.
    return QString::fromUtf8(text.toUtf8()) == text;
}

// The core hands a received private message as its whole block ("Type:
// MESSAGE", "UserID", "SrceUserName" and "Message" lines ending in CR LF; the
// text's own line ends are LF): the conversation shows only the text. Any
// other text is kept as it came.
QString privateMessageText(const QString& received) {
    // The prefix must match exactly, with CR LF; a block whose first line ends in LF alone, or
    // anything else, is shown whole.
    if (!received.startsWith(QStringLiteral("Type: MESSAGE\r\n"))) return received;
    return QuorixUtils::analyzeMessageData(received).value(QStringLiteral("Message")).toString();
}

}  // namespace

// ---- Text box ----

std::optional<QByteArray> LoginManager::textBoxBlock(const QString& userId, const QString& userName,
                                                     const QString& message) {
    // Any field without a UTF-8 form stops the whole block, so sendTextBoxData returns false and
    // nothing is sent, logged or listed.
    if (!hasUtf8Form(userId) || !hasUtf8Form(userName) || !hasUtf8Form(message)) return std::nullopt;
    QString block;
    // Each header line ends in CR LF, but the message is appended as it came, so its own line
    // breaks stay as they are.
    const auto line = [&block](const QString& text) { block += text + QStringLiteral("\r\n"); };
    line(QStringLiteral("Type: TEXTBOXMESSAGE"));
    line(QStringLiteral("SrceUserID: ") + userId);
    line(QStringLiteral("SrceUserName: ") + userName);
    // These font lines are the same on every send; the font options that arrive with a received
    // text box are ignored in OnTextBoxData.
    for (const char* fixed :
         {"FontHeight: -10", "FontWidth: 0", "FontEscapement: 0", "FontOrientation: 0", "FontWeight: FALSE",
          "FontItalic: FALSE", "FontUnderline: FALSE", "FontStrikeOut: FALSE", "FontCharSet: 128",
          "FontOutPrecision: 3", "FontClipPrecision: 2", "FontQuality: 1", "FontPitchAndFamily: 18"})
        line(QString::fromLatin1(fixed));
    line(QStringLiteral("FontFaceName: MS P") +
         QString::fromUtf8("\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF"));
    line(QStringLiteral("FontColor: 0,0,0"));
    line(QStringLiteral("FontSize: 9"));
    line(QStringLiteral("Message: ") + message);
    // The extra CR LF leaves an empty line after the last field, so a block for "hi" ends
    // "Message: hi\r\n\r\n".
    block += QStringLiteral("\r\n");
    return block.toUtf8();
}

bool LoginManager::sendTextBoxData(const QString& message) {
    // The block is built before anything else, so a rejected message leaves no log line and no
    // entry in the list.
    const auto block = textBoxBlock(myInfo_->userId(), myInfo_->userName(), message);
    if (!block) return false;
    bridge()->SendTextBoxData(*block);
    loginManagerChatLogInfo(QString::fromLatin1(kLogMsgTBSendBtn));
    // Own lines are stored with true and received ones with false, so the list records which side
    // wrote each line.
    textBoxDataArry_->append(std::make_shared<TextBoxData>(myInfo_->userName(), QDateTime::currentDateTime(),
                                                           QString(message), true));
    // Passing false asks the window only to refresh; OnTextBoxActive passes true for a
    // force-display request.
    if (auto* d = delegate()) d->updateTextBox(false);
    return true;
}

void LoginManager::sendTextBoxForceDisplay() {
    bridge()->SendTextBoxActive(myInfo_->userId(), myInfo_->userName());
    loginManagerChatLogInfo(QString::fromLatin1(kLogMsgTBForceDispBtn));
}

void LoginManager::OnTextBoxData(const QString& strUserId, const QString& strUserName,
                                 const QString& strMessage, const QString& /*strFontOptionJson*/) {
    // While roomNumber() is negative, text boxes are dropped entirely: they are not stored, shown
    // or logged.
    if (roomNumber() < 0) return;  // a room the window has left
    // The stored and logged name comes from shownName, not straight from the name the core sent.
    const QString name = shownName(strUserId, strUserName);
    textBoxDataArry_->append(
        std::make_shared<TextBoxData>(name, QDateTime::currentDateTime(), strMessage, false));
    if (auto* d = delegate()) d->updateTextBox(false);
    loginManagerChatLogInfo(StringWithFormat(kLogMsgRcvTBRecive, name));
}

void LoginManager::OnTextBoxActive(const QString& /*strUserId*/, const QString& /*strUserName*/) {
    if (roomNumber() < 0) return;
    if (auto* d = delegate()) d->updateTextBox(true);
}

std::vector<std::shared_ptr<TextBoxData>> LoginManager::textBoxDataArry() const {
    // The caller gets its own vector, but the TextBoxData entries are shared pointers to the same
    // objects the list holds.
    return textBoxDataArry_->snapshot();
}

QString LoginManager::chatFilePath() {
    const auto folder = Common::getCommonAppDirectory(1);
    // An empty path means no folder, and saveTextBoxData treats it as nothing to save.
    if (!folder) return {};
    // The name follows the bundle name, so a bundle named "App" writes "App_Chat.txt" in that
    // folder.
    return *folder + StringWithFormat("/%@_Chat.txt", MainBundle::name());
}

void LoginManager::saveTextBoxData(const std::optional<QString>& text) {
    // Saving stops when the config flag is on or no text was given; an empty string is still
    // written and leaves an empty file.
    if (isFlagOn(configDataDict(), "TEXTBOX_SAVE_DISABLE") || !text) return;
    const QString path = chatFilePath();
    if (path.isEmpty()) return;
    const QByteArray bytes = text->toUtf8();
    // sync blocks the caller until the file is written, which is why the lambda can capture path
    // and bytes by reference.
    DispatchQueue::global().sync([&path, &bytes] {
        // Written beside and renamed over the old file: a reader never sees
        // half a file, and a failed write leaves the old one.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return;
        // A short write cancels the save, so the old file stays as it was.
        if (file.write(bytes) != bytes.size()) {
            file.cancelWriting();
            return;
        }
        file.commit();
    });
}

// ---- Private messages ----

std::vector<std::shared_ptr<MessageInfo>> LoginManager::messageDataArry() const {
    return messageDataArry_->snapshot();
}

// Each partner has one thread: the first thread whose destination id matches is returned, and only
// when none matches is a new one appended.
std::shared_ptr<MessageInfo> LoginManager::threadFor(const UserInfoRef& partner) {
    const QString id = partner->userId();
    return messageDataArry_->firstOrAppend(
        [&id](const MessageInfo& m) { return m.destUser()->userId() == id; },
        [&partner] { return std::make_shared<MessageInfo>(*partner); });
}

void LoginManager::renameMessageThread(const QString& userId, const QString& name, const QString& type) {
    auto thread =
        messageDataArry_->first([&userId](const MessageInfo& m) { return m.destUser()->userId() == userId; });
    // With no thread for that user, nothing is renamed and the window is not told.
    if (!thread) return;
    thread->destUser()->setUserName(name);
    thread->destUser()->setUserType(type);
    if (auto* d = delegate()) d->updateMessage(thread, false);
}

// The addressee must be in the current user list; otherwise the call returns false before anything
// is sent or recorded.
bool LoginManager::sendMessgaeData(const QString& userId, const QString& message) {
    auto list = userListInfo();
    if (!list) return false;
    UserInfoRef addressee;
    for (const UserInfoRef& u : list->getAllUserList())
        if (u->userId() == userId) {
            addressee = u;
            break;
        }
    if (!addressee) return false;
    // Unlike the text box, the message goes out as given, with no UTF-8 check.
    bridge()->SendMessage(userId, message);
    loginManagerChatLogInfo(StringWithFormat(kLogMsgMSGSendBtn, userId));
    auto thread = threadFor(addressee);
    // The sent message is stored under this user's own info, in the partner's thread, which is
    // created on the first message.
    thread->addMessage(std::make_shared<MessageData>(myInfo_, QDateTime::currentDateTime(), message));
    if (auto* d = delegate()) d->updateMessage(thread, false);
    return true;
}

void LoginManager::OnMessage(const QString& strUserId, const QString& /*strUserName*/,
                             const QString& strMessage) {
    if (roomNumber() < 0) return;
    auto list = userListInfo();
    UserInfoRef sender = list ? list->getUserInfo(strUserId) : nullptr;
    // A message from a user missing from the list is dropped, and no thread is created for them.
    if (!sender) return;
    auto thread = threadFor(sender);
    thread->addMessage(
        std::make_shared<MessageData>(sender, QDateTime::currentDateTime(), privateMessageText(strMessage)));
    // true here, against false in sendMessgaeData, tells the window the message arrived from
    // someone else.
    if (auto* d = delegate()) d->updateMessage(thread, true);
}

// ---- Questionnaires ----

bool LoginManager::startQuestionnaire(const QString& question, const QStringList& choices, int options) {
    if (!questionnaireInfo_) return false;
    const int status = questionnaireInfo_->status();
    // A new questionnaire is refused while one is running or answered; any other status allows it.
    if (status == QUESTIONNAIRE_STATUS_RUNNING || status == QUESTIONNAIRE_STATUS_ANSWERED) return false;
    questionnaireInfo_->startQuestionnaire(std::nullopt, question, choices, options);
    // The issuer sends with an empty user id, whereas questionnaireCatchUp names the one user it
    // resends to.
    bridge()->StartQuestionnaire(QString(""), question, QuestionnaireIsAnonymous(options),
                                 QuestionnaireIsMultiple(options), choices);
    loginManagerChatLogInfo(StringWithFormat(kLogMsgQuestionSendStart, question));
    return true;
}

void LoginManager::OnQuestionStart(const QString& userId, const QString& question, bool anonymous,
                                   bool multiSelect, int /*count*/, const QStringList& selection) {
    if (roomNumber() < 0) return;  // a room the window has left
    loginManagerChatLogInfo(StringWithFormat(kLogMsgRcvQuestionStart, userId));
    // The start message is logged even when it is this user's own questionnaire coming back, but
    // nothing else is done with it.
    if (userId == myInfo_->userId() || !questionnaireInfo_) return;
    // The receipt goes back to the issuer before the local state is set up.
    bridge()->ReceivedQuestionnaire(userId, myInfo_->userId());
    // The two flags are passed in the opposite order to the one in which they arrive.
    const int options = QuestionnaireOptionsValue(multiSelect, anonymous);
    questionnaireInfo_->startQuestionnaire(userId, question, selection, options);
    // The count from the core is ignored; the window gets the number of choices actually received.
    if (auto* d = delegate()) d->onQuestionStart(userId, question, int(selection.size()), selection, options);
}

void LoginManager::OnQuestionReceived(const QString& userId) {
    if (roomNumber() < 0) return;
    loginManagerChatLogInfo(StringWithFormat(kLogMsgRcvQuestionRecive, userId));
    // Receipts count only while a questionnaire is running on this side; at other times they are
    // logged and dropped.
    if (!questionnaireInfo_ || questionnaireInfo_->status() != QUESTIONNAIRE_STATUS_RUNNING) return;
    auto list = userListInfo();
    // A receipt from someone who is not listed is not recorded.
    if (UserInfoRef user = list ? list->getUserInfo(userId) : nullptr)
        questionnaireInfo_->setQuestionnaireReceiver(user->userId(), user->userName());
    if (auto* d = delegate()) d->onQuestionResult();
}

void LoginManager::sendQuestionnaireAnswer(int answer, const QString& choiceItem) {
    // The answer is sent to the issuer stored when the questionnaire started, and only while it is
    // running.
    if (!questionnaireInfo_ || questionnaireInfo_->status() != QUESTIONNAIRE_STATUS_RUNNING) return;
    bridge()->AnswerQuestionnaire(questionnaireInfo_->issuedUserId(), answer, choiceItem);
}

void LoginManager::OnQuestionAnswer(const QString& userId, int answerCount, const QString& answer) {
    if (roomNumber() < 0) return;
    loginManagerChatLogInfo(StringWithFormat(kLogMsgRcvQuestionAnswer, userId));
    // The window is told about the answer even when there is no questionnaire state to record it
    // in.
    if (questionnaireInfo_) questionnaireInfo_->recvQuestionnaireAnswer(userId, answerCount, answer);
    if (auto* d = delegate()) d->onQuestionResult();
}

void LoginManager::stopQuestionnaire(bool reset) {
    if (!questionnaireInfo_) return;
    if (questionnaireInfo_->status() == QUESTIONNAIRE_STATUS_RUNNING) {
        // A stop goes to each user who has an entry among the answers; it is sent only while the
        // questionnaire is running.
        for (const auto& [receiver, answers] : questionnaireInfo_->issuedUserAnswers())
            bridge()->StopQuestionnaire(receiver);
        questionnaireInfo_->stopQuestionnaire();
        loginManagerChatLogInfo(QString::fromLatin1(kLogMsgQuestionSendStop));
    }
    // A reset happens whatever the status, so stopQuestionnaire(true) also clears a questionnaire
    // that has already stopped.
    if (reset) questionnaireInfo_->resetQuestionnaire();
}

void LoginManager::OnQuestionStop(const QString& userId) {
    if (roomNumber() < 0) return;
    loginManagerChatLogInfo(StringWithFormat(kLogMsgRcvQuestionStop, userId));
    // The window hears about the stop before the state is stopped and reset, and it hears about it
    // even when there is no state.
    if (auto* d = delegate()) d->onQuestionStop();
    if (!questionnaireInfo_) return;
    questionnaireInfo_->stopQuestionnaire();
    questionnaireInfo_->resetQuestionnaire();
}

void LoginManager::questionnaireCatchUp(const QString& userId) {
    // Catch-up happens only while running and with no issuer id, which OnQuestionStart sets for a
    // questionnaire received from another user.
    if (!questionnaireInfo_ || questionnaireInfo_->status() != QUESTIONNAIRE_STATUS_RUNNING ||
        !questionnaireInfo_->issuedUserId().isEmpty())
        return;
    const auto answers = questionnaireInfo_->issuedUserAnswers();
    const auto it = answers.find(userId);
    // A user who already has answers is skipped; a user with an empty entry, or none at all, gets
    // the question sent to them alone.
    if (it != answers.end() && !it->second.isEmpty()) return;
    const int options = questionnaireInfo_->options();
    bridge()->StartQuestionnaire(userId, questionnaireInfo_->question(), QuestionnaireIsAnonymous(options),
                                 QuestionnaireIsMultiple(options), questionnaireInfo_->choices());
}
