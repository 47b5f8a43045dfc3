// The answer window: what it shows for a questionnaire, which buttons can be
// on together, what a submit sends, and its picture.
#include <QApplication>

#include "ChatWindowTestSupport.h"
#include "chat/QuesAnswerWindowController.h"
#include "fixtures/app/AppTestSupport.h"
#include "platform/Localization.h"

namespace {

using namespace chat_test;

// Tests the questionnaire answer window controller against a QuestionnaireInfo model. The fixture
// starts a questionnaire on its model, builds the controller from that model and attaches a
// recording delegate, which stores each submitted count and text and counts close notices. The
// cases check which labels and answer areas show, that five answer buttons exist and only the
// first ones are used, how clicks turn into the submitted count and text, that a close by the user
// sends nothing, and the rendered picture. Each window needs the Qt application and English texts
// in place before it is built.
struct QuesAnswerWindowControllerRecordingDelegate : QuesAnswerWindowControllerDelegate {
    void sendQuestionnaireAnswer(int count, const QString& choiceItem) override {
        sent.push_back({count, choiceItem});
    }
    void onCloseQuestionnaireAnswerWindow(QuesAnswerWindowController*) override { ++closes; }
    std::vector<std::pair<int, QString>> sent;
    int closes = 0;
};

class QuesAnswerTest : public ::testing::Test {
protected:
    // Runs before every test, so each window is built with a live QApplication and the English
    // texts the expectations compare against.
    QuesAnswerTest() {
        ensureQtApplication();
        Localization::setLanguage("en");
    }
    // Starts the questionnaire on the shared model before the controller is built from it. A loop
    // calling make again restarts the same model without a reset.
    std::unique_ptr<QuesAnswerWindowController> make(const QString& question, const QStringList& choices,
                                                     bool multiple, bool anonymous) {
        model.startQuestionnaire(QString("boss"), question, choices,
                                 QuestionnaireOptionsValue(multiple, anonymous));
        auto w = std::make_unique<QuesAnswerWindowController>(model);
        w->setDelegate(&delegate);
        return w;
    }
    QuestionnaireInfo model;
    QuesAnswerWindowControllerRecordingDelegate delegate;
};

TEST_F(QuesAnswerTest, OpeningShowsTheQuestionItsOptionsAndOneButtonPerChoice) {
    struct Case {
        QString question;
        QStringList choices;
        bool multiple, anonymous;
    };
    // The second case has an empty question and five choices, which uses every button, so no
    // button is left unused.
    for (const Case& c : {Case{"Tea?", {"yes", "no", "later"}, false, true},
                          Case{"", {"a", "b", "c", "d", "e"}, true, false}}) {
        auto w = make(c.question, c.choices, c.multiple, c.anonymous);
        w->window()->show();
        EXPECT_EQ(w->questionLbl()->isVisible(), !c.question.isEmpty());
        EXPECT_EQ(w->questionLbl()->text(), c.question);
        EXPECT_EQ(w->multipleLbl()->isVisible(), c.multiple);
        EXPECT_EQ(w->anonymousLbl()->isVisible(), c.anonymous);
        EXPECT_EQ(w->answerAreaMultiple()->isVisible(), c.multiple);
        EXPECT_EQ(w->answerAreaSingle()->isVisible(), !c.multiple);
        // All five buttons always exist. Those past the choice count must be hidden and disabled:
        // with three choices, buttons 3 and 4 are.
        for (int i = 0; i < 5; ++i) {
            QAbstractButton* b = w->answerButton(i);
            // Multiple choice uses check boxes, and single choice uses a button of another kind.
            EXPECT_EQ(b->inherits("QCheckBox"), c.multiple);
            const bool used = i < c.choices.size();
            EXPECT_EQ(b->isVisible(), used) << i;
            EXPECT_EQ(b->isEnabled(), used) << i;
            if (used) {
                EXPECT_EQ(b->text(), c.choices[i]);
            }
        }
        // Nothing is chosen yet, so submit starts disabled.
        EXPECT_FALSE(w->submitAnswerBtn()->isEnabled());
        w->window()->closeWindow();
    }
}

TEST_F(QuesAnswerTest, ClicksDecideWhatTheSubmitSends) {
    struct Case {
        const char* what;
        bool multiple;
        std::vector<int> clicks;  // 1-based buttons
        bool submitEnabled;
        int count;
        QString text;
    };
    // The text is the 1-based numbers of the checked buttons joined in button order, and the count
    // is how many are checked. Clicks 4 then 1 give "14" and 2. Clicks 2, 4, 2 leave only button
    // 4, giving "4" and 1. Clicks 3, 3 leave nothing checked, so submit stays disabled.
    const Case cases[] = {
        {"single: the last click wins", false, {1, 3}, true, 1, "3"},
        {"multiple: two and four", true, {2, 4}, true, 2, "24"},
        {"multiple: in button order", true, {4, 1}, true, 2, "14"},
        {"multiple: clicked off again", true, {2, 4, 2}, true, 1, "4"},
        {"multiple: all off again", true, {3, 3}, false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh delegate, so sent and closes hold only this case's submit.
        delegate = QuesAnswerWindowControllerRecordingDelegate();
        auto w = make("Q", {"a", "b", "c", "d"}, c.multiple, false);
        w->showWindow();
        for (int k : c.clicks) {
            w->answerButton(k - 1)->click();
            int on = 0;
            // Counts checked buttons over all five, unused ones included.
            for (int i = 0; i < 5; ++i) on += w->answerButton(i)->isChecked();
            if (!c.multiple) {
                EXPECT_EQ(on, 1) << "a single-choice window never has two buttons on";
            }
        }
        EXPECT_EQ(w->submitAnswerBtn()->isEnabled(), c.submitEnabled);
        if (!c.submitEnabled) continue;
        w->submitAnswerBtn()->click();
        ASSERT_EQ(delegate.sent.size(), 1u);
        EXPECT_EQ(delegate.sent[0].first, c.count);
        EXPECT_EQ(delegate.sent[0].second, c.text);
        EXPECT_EQ(delegate.closes, 1) << "the window closes after submitting";
        EXPECT_FALSE(w->window()->isVisible());
    }
}

TEST_F(QuesAnswerTest, ClosingByTheUserSendsNothing) {
    auto w = make("Q", {"a", "b"}, false, false);
    w->showWindow();
    w->answerButton(0)->click();
    // Closes as the user would, after a choice has been made. The delegate hears of the close, but
    // no answer is sent.
    w->window()->performClose();
    EXPECT_TRUE(delegate.sent.empty());
    EXPECT_EQ(delegate.closes, 1);
}

TEST_F(QuesAnswerTest, TheWindowShowsTheChoicesItHasAndNothingBelow) {
    auto w = make("Which day suits you?", {"Monday", "Tuesday", "Friday"}, false, false);
    w->answerButton(1)->click();
    const QImage shot = shoot(w->window(), "questionnaire-answer");
    auto area = [&](QWidget* widget) {
        return QRect(widget->mapTo(w->window(), QPoint(0, 0)), widget->size());
    };
    // The pixel 3 px in from the bottom-left corner shows the background, whose green channel must
    // be near 250.
    const QColor corner = shot.pixelColor(3, shot.height() - 3);
    EXPECT_NEAR(corner.green(), 250, 2);
    EXPECT_GT(inkIn(shot, area(w->questionLbl())), 30);
    for (int i = 0; i < 3; ++i) EXPECT_GT(inkIn(shot, area(w->answerButton(i))), 20) << i;
    // Buttons 3 and 4 have no choice, so their areas must stay blank.
    for (int i = 3; i < 5; ++i) EXPECT_EQ(inkIn(shot, area(w->answerButton(i))), 0) << i;
    // Clicking button 1 above enabled submit, so it is drawn with text.
    EXPECT_GT(inkIn(shot, area(w->submitAnswerBtn())), 5) << "the submit button is enabled";
}

}  // namespace
