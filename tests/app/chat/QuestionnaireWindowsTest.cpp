// The questionnaire windows behind a real conference window and login on a
// recording bridge: which event opens or closes which window, what reaches
// the bridge, and the rules between the editor and the result window.
#include <chrono>
#include <thread>

#include "QuestionnaireTestSupport.h"
#include "app/conference/ConferenceWindowTestSupport.h"
#include "app/session/LoginTestSupport.h"
#include "app/ui/UiTestSupport.h"
#include "chat/QuestionnaireWindows.h"
#include "conference/StartViewController.h"
#include "model/QuestionnaireInfo.h"
#include "platform/Localization.h"
#include "platform/NotificationCenter.h"
#include "ui/CommonAlert.h"
#include "fixtures/app/FeatureStandIns.h"

namespace login_test {
namespace {

using chat_test::ModalAlertRecorder;

// The bridge recording the questionnaire commands.
struct QuestionBridge : FakeBridge {
    bool StartQuestionnaire(const QString& to, const QString& question, bool, bool,
                            const QStringList& choices) override {
        record("start " + to + " " + question + " " + choices.join(','));
        return true;
    }
    bool ReceivedQuestionnaire(const QString& to, const QString&) override {
        record("received " + to);
        return true;
    }
    bool StopQuestionnaire(const QString& to) override {
        record("stop " + to);
        return true;
    }
    bool AnswerQuestionnaire(const QString& to, int count, const QString& text) override {
        record("answer " + to + " " + QString::number(count) + " " + text);
        return true;
    }
    void record(const QString& line) {
        std::lock_guard lock(mu);
        commands << line;
    }
    QStringList taken() {
        std::lock_guard lock(mu);
        QStringList out;
        out.swap(commands);
        return out;
    }
    QStringList commands;
};

// The conference window's feature windows: the questionnaire ones only.
struct Windows : quorix::test::StandInFeatureWindows {
    explicit Windows(std::function<StartViewController*()> controller) : ques(std::move(controller)) {}
    bool hasQuesAnswerWindow() const override { return ques.hasQuesAnswerWindow(); }
    void openQuesAnswerWindow() override { ques.openQuesAnswerWindow(); }
    void closeQuesAnswerWindow() override { ques.closeQuesAnswerWindow(); }
    bool hasQuesResultWindow() const override { return ques.hasQuesResultWindow(); }
    void openQuesResultWindow() override { ques.openQuesResultWindow(); }
    void updateQuesResult() override { ques.updateQuesResult(); }
    void closeQuesResultWindow() override { ques.closeQuesResultWindow(); }
    void launchQuestionnaireWindow() override { ques.launchQuestionnaireWindow(); }
    QuestionnaireWindows ques;
};

class QuestionnaireWindowsTest : public ConferenceWindowTest<Windows, QuestionBridge> {
protected:
    QuestionnaireWindowsTest() {
        Localization::setLanguage("en");
        LoginManagerFeatures features;
        features.questionnaireInfo = [](LoginManager&) { return std::make_unique<QuestionnaireInfo>(); };
        openWindow(std::move(features));
        ques = &windows->ques;
        logInWith({{"SERVERIP", "127.0.0.1:23000"}, {"CATEGORY", "0"}});
        controller->loginManager()->OnStartSpeech(2, "ann", "Ann", "S0", true, true);
        dispatcher->runPending();
        bridge.taken();
    }
    ~QuestionnaireWindowsTest() override { ques->closeAll(); }
    QuestionnaireInfo& model() { return *dynamic_cast<QuestionnaireInfo*>(login().questionnaireInfo()); }
    void settle() {
        dispatcher->runPending();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QuestionnaireWindows* ques = nullptr;
};

TEST_F(QuestionnaireWindowsTest, AReceiverAnswersInTheWindowThatOpenedFirst) {
    login().OnQuestionStart("ann", "Tea?", false, false, 2, {"yes", "no"});
    settle();
    EXPECT_EQ(bridge.taken(), QStringList{"received ann"}) << "the receipt is acknowledged at once";
    QuesAnswerWindowController* first = ques->answerWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->window()->isVisible());

    // Another questionnaire: the open window only comes to the front, with its texts.
    login().OnQuestionStart("ann", "Coffee?", false, false, 3, {"a", "b", "c"});
    settle();
    EXPECT_EQ(ques->answerWindow(), first);
    EXPECT_EQ(first->questionLbl()->text(), "Tea?");
    bridge.taken();

    first->answerButton(1)->click();
    first->submitAnswerBtn()->click();
    settle();
    EXPECT_EQ(bridge.taken(), QStringList{"answer ann 1 2"});
    EXPECT_FALSE(ques->hasQuesAnswerWindow());
}

// The notices of a kind on screen, as windows or system notices.
int notices(const QString& alertId) {
    int n = 0;
    for (const auto& r : CommonAlert::sharedInstance().infoAlertArry()) n += r.alertId == alertId ? 1 : 0;
    for (const auto& r : CommonAlert::sharedInstance().notificationArry()) n += r.alertId == alertId ? 1 : 0;
    return n;
}

// The stop closes the window with a notice; a questionnaire a minute that
// nobody answers leaves one notice on screen, not one for each.
TEST_F(QuestionnaireWindowsTest, TheIssuersStopClosesTheAnswerWindowAndResetsTheModel) {
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        login().OnQuestionStart("ann", "Tea?", false, true, 2, {"yes", "no"});
        settle();
        ASSERT_TRUE(ques->hasQuesAnswerWindow());
        login().OnQuestionStop("ann");
        settle();
        EXPECT_FALSE(ques->hasQuesAnswerWindow());
        EXPECT_EQ(model().status(), QUESTIONNAIRE_STATUS_NONE);
        EXPECT_TRUE(bridge.taken().filter("answer").isEmpty()) << "no answer is sent";
        // Notices show in the order they were asked for (the permission to
        // notify is asked on another thread): once a later one is there,
        // every notice of the close is.
        CommonAlert::sharedInstance().showInformationAlert(QStringLiteral("probe"), QStringLiteral("probe"), {},
                                                           nullptr, QRectF());
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (notices(QStringLiteral("probe")) == 0 && std::chrono::steady_clock::now() < end) {
            settle();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(notices(QStringLiteral("probe")), 1);
        CommonAlert::sharedInstance().hideInformationAlert(QStringLiteral("probe"));
        settle();
        EXPECT_EQ(notices(QStringLiteral("alert_id_questionnaire_closed")), 1);
    }
}

TEST_F(QuestionnaireWindowsTest, IssuingOpensTheResultWindowWhichClosingStopsAndResets) {
    ques->launchQuestionnaireWindow();
    QuesWindowController* editor = ques->editor();
    ASSERT_NE(editor, nullptr);
    editor->questionField()->setText("Lunch?");
    editor->choiceField(0)->setText("soup");
    editor->choiceField(1)->setText("salad");
    {
        ModalAlertRecorder alerts;
        editor->issueBtn()->click();
        EXPECT_TRUE(alerts.messages.isEmpty());
    }
    settle();
    EXPECT_EQ(bridge.taken(), QStringList{"start  Lunch? soup,salad"}) << "to everybody";
    EXPECT_EQ(ques->editor(), nullptr) << "the editor closed";
    QuesResultWindowController* result = ques->resultWindow();
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->window()->isVisible());

    // While the result window shows, asking for the editor brings it forward instead.
    ques->launchQuestionnaireWindow();
    EXPECT_EQ(ques->editor(), nullptr);

    login().OnQuestionReceived("ann");
    login().OnQuestionReceived("zed");  // not a participant: ignored
    login().OnQuestionAnswer("ann", 1, "2");
    settle();
    EXPECT_EQ(result->answerRateAllLbl()->text(), "Response rate: 1/1 (100.0%)");
    EXPECT_EQ(result->answerRateLbl(1)->text(), "1/1 (100.0%)");
    EXPECT_TRUE(result->saveBtn()->isEnabled());

    // Closing while it runs asks; OK stops it for the receivers and resets the model.
    result->window()->performClose();
    settle();
    ASSERT_NE(result->sheetWindowController(), nullptr);
    EXPECT_EQ(result->sheetWindowController()->text(),
              LocalizedString("dfQUESTIONNAIRE_CLOSE_ALERT_NOT_DEADLINE"));
    result->sheetWindowController()->okButton()->click();
    settle();
    EXPECT_FALSE(ques->hasQuesResultWindow());
    EXPECT_EQ(bridge.taken(), QStringList{"stop ann"});
    EXPECT_EQ(model().status(), QUESTIONNAIRE_STATUS_NONE);

    // A new editor can be had again.
    ques->launchQuestionnaireWindow();
    EXPECT_NE(ques->editor(), nullptr);
}

}  // namespace
}  // namespace login_test
