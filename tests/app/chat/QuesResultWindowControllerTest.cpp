// The issuer's result window: the rates and bars it shows, who chose what,
// the result file, and when closing asks first.
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "ChatWindowTestSupport.h"
#include "QuestionnaireTestSupport.h"
#include "chat/QuesResultWindowController.h"
#include "fixtures/app/AppTestSupport.h"
#include "platform/Localization.h"
#include "ui/SheetWindowController.h"

namespace {

using namespace chat_test;

// Tests the issuer's result window controller. The fixture starts a questionnaire with no sender
// on its model, builds the controller on a pointer to that model, registers receivers, records
// their answers and then calls updateResult, so the labels show the model as it stood at that
// call. The recording delegate counts stops and closes and also stops the model, so the deadline
// button really ends the questionnaire and changes what closing asks. The cases cover the response
// and per-choice rates with their bars, tooltips naming who chose what, the saved text and its
// proposed name, failed saves, and which closes ask through a sheet. A last case checks the drawn
// bar lengths.
struct QuesResultWindowControllerRecordingDelegate : QuesResultWindowControllerDelegate {
    // Keeps a reference to the fixture's model, so the model must outlive the delegate. The
    // fixture declares the model first for this reason.
    explicit QuesResultWindowControllerRecordingDelegate(QuestionnaireInfo& m) : model(m) {}
    void stopQuestionnaire() override {
        ++stops;
        // Stopping the model lets the window see the stopped status, which decides whether a later
        // close asks and with which text.
        model.stopQuestionnaire();
    }
    void onCloseQuestionnaireResultWindow(QuesResultWindowController*) override { ++closes; }
    QuestionnaireInfo& model;
    int stops = 0;
    int closes = 0;
};

struct Receiver {
    const char* id;
    const char* name;
    int count;  // -1: no answer
    // The answer holds the chosen choice numbers as digits: "12" means choices 1 and 2.
    const char* answer;
};

class QuesResultTest : public ::testing::Test {
protected:
    QuesResultTest() {
        ensureQtApplication();
        Localization::setLanguage("en");
    }
    std::unique_ptr<QuesResultWindowController> make(const QString& question, const QStringList& choices,
                                                     bool multiple, bool anonymous,
                                                     const std::vector<Receiver>& receivers) {
        model.startQuestionnaire(std::nullopt, question, choices,
                                 QuestionnaireOptionsValue(multiple, anonymous));
        auto w = std::make_unique<QuesResultWindowController>(&model);
        w->setDelegate(&delegate);
        // Registering every receiver first lets those without an answer count in the response
        // rate's denominator: two answers among four receivers give 2/4.
        for (const Receiver& r : receivers) model.setQuestionnaireReceiver(r.id, r.name);
        for (const Receiver& r : receivers)
            if (r.count >= 0) model.recvQuestionnaireAnswer(r.id, r.count, r.answer);
        // The window reflects the model only at this call, so it must come after every answer.
        w->updateResult(&model);
        return w;
    }
    // Joins each row as its rate label, "bar" and the indicator value, for example "1/3 (33.3%)
    // bar 33", with rows separated by " | ".
    static QString rates(const QuesResultWindowController& w, int rows) {
        QStringList out;
        for (int i = 0; i < rows; ++i)
            out << w.answerRateLbl(i)->text() + " bar " + QString::number(w.answerIndicator(i)->value());
        return out.join(" | ");
    }
    // Saves to `path` and waits for the write to end.
    static void save(QuesResultWindowController& w, const QString& path) {
        w.saveQuestionnaireResult(path);
        // The write runs in the background. This polls up to 10 s for isSaving to clear and fails
        // the expectation if it does not.
        EXPECT_TRUE(processEventsUntil([&] { return !w.isSaving(); }, 10000));
    }
    // Asks to close as the title bar's button does; answers the sheet, if one comes, with OK or Cancel.
    static QString askToClose(QuesResultWindowController& w, std::optional<bool> ok) {
        w.window()->performClose();
        // A close that does not ask opens no sheet. After 300 ms without one, an empty text is
        // returned, meaning the window closed at once.
        processEventsUntil([&] { return w.sheetWindowController() != nullptr; }, 300);
        SheetWindowController* sheet = w.sheetWindowController();
        if (!sheet) return {};
        const QString text = sheet->text();
        // With no ok value the sheet is left open. Otherwise the chosen button is clicked.
        if (ok) (*ok ? sheet->okButton() : sheet->cancelButton())->click();
        // Lets the effects of the click, such as the close notice to the delegate, run before the
        // caller checks them.
        processEventsFor(30);
        return text;
    }

    QuestionnaireInfo model;
    QuesResultWindowControllerRecordingDelegate delegate{model};
};

TEST_F(QuesResultTest, RatesCountAnswersOverReceiversAndChoicesOverSelectedItems) {
    struct Case {
        const char* what;
        bool multiple;
        std::vector<Receiver> receivers;
        QString responseRate;  // empty: hidden
        QString rows;
        bool saveEnabled;
    };
    // The response rate divides answerers by receivers. Each choice row divides that choice's
    // picks by all items picked across answers, not by answerers. Ann picks 1 and 2 and Bob picks
    // 2, making three items, so choice 2 shows 2/3 (66.7%) with bar 67. An answer of count 0 still
    // counts as a response (2/2) but adds no items. With no receivers the overall label hides and
    // rows read 0/0. Saving is off in both cases with no answer.
    const Case cases[] = {
        {"no receipt yet", false, {}, "", "0/0 (0.0%) bar 0 | 0/0 (0.0%) bar 0 | 0/0 (0.0%) bar 0", false},
        {"receipts, no answer",
         false,
         {{"ann", "Ann", -1, ""}, {"bob", "Bob", -1, ""}},
         "Response rate: 0/2 (0.0%)",
         "0/0 (0.0%) bar 0 | 0/0 (0.0%) bar 0 | 0/0 (0.0%) bar 0",
         false},
        {"two of four, multiple choice",
         true,
         {{"ann", "Ann", 2, "12"}, {"bob", "Bob", 1, "2"}, {"cid", "Cid", -1, ""}, {"dan", "Dan", -1, ""}},
         "Response rate: 2/4 (50.0%)",
         "1/3 (33.3%) bar 33 | 2/3 (66.7%) bar 67 | 0/3 (0.0%) bar 0",
         true},
        {"an answer without choices",
         false,
         {{"ann", "Ann", 0, ""}, {"bob", "Bob", 1, "3"}},
         "Response rate: 2/2 (100.0%)",
         "0/1 (0.0%) bar 0 | 0/1 (0.0%) bar 0 | 1/1 (100.0%) bar 100",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The model is shared across cases, so each one starts from a reset.
        model.resetQuestionnaire();
        auto w = make("Lunch?", {"soup", "salad", "pasta"}, c.multiple, false, c.receivers);
        w->showWindow();
        EXPECT_EQ(w->answerRateAllLbl()->isVisible(), !c.responseRate.isEmpty());
        if (!c.responseRate.isEmpty()) {
            EXPECT_EQ(w->answerRateAllLbl()->text(), c.responseRate);
        }
        EXPECT_EQ(rates(*w, 3), c.rows);
        EXPECT_EQ(w->saveBtn()->isEnabled(), c.saveEnabled);
        // Closes without any confirmation sheet, whatever the state.
        w->closeWindowForce();
    }
}

TEST_F(QuesResultTest, RowsFollowTheChoicesAndTipsNameWhoChoseUnlessAnonymous) {
    const std::vector<Receiver> receivers{{"ann", "Ann", 2, "12"}, {"bob", "Bob", 1, "2"}};
    auto named = make("", {"a", "b"}, true, false, receivers);
    named->showWindow();
    EXPECT_FALSE(named->questionLbl()->isVisible()) << "no question: no label";
    EXPECT_TRUE(named->multipleLbl()->isVisible());
    EXPECT_FALSE(named->annonymousLbl()->isVisible());
    // The tooltip is the choice in angle brackets, a newline, then each chooser as name(id)
    // followed by a space. Both Ann and Bob chose b.
    EXPECT_EQ(named->answerIndicator(0)->toolTip(), "<a>\nAnn(ann) ");
    EXPECT_EQ(named->answerIndicator(1)->toolTip(), "<b>\nAnn(ann) Bob(bob) ");
    // Only two choices exist, so rows 2 to 4 are hidden entirely.
    for (int i = 2; i < 5; ++i) {
        EXPECT_FALSE(named->answerLbl(i)->isVisible()) << i;
        EXPECT_FALSE(named->answerIndicator(i)->isVisible()) << i;
        EXPECT_FALSE(named->answerRateLbl(i)->isVisible()) << i;
    }
    named->closeWindowForce();

    model.resetQuestionnaire();
    auto anonymous = make("Q", {"a", "b"}, true, true, receivers);
    anonymous->showWindow();
    EXPECT_TRUE(anonymous->annonymousLbl()->isVisible());
    // An anonymous questionnaire names nobody, so the tooltips are empty.
    EXPECT_EQ(anonymous->answerIndicator(0)->toolTip(), "");
    EXPECT_EQ(anonymous->answerIndicator(1)->toolTip(), "");
    anonymous->closeWindowForce();
}

TEST_F(QuesResultTest, TheResultFileHoldsWhatTheWindowShows) {
    auto w = make(
        "Lunch?", {"Soup", "Salad", "Pasta"}, false, false,
        {{"ann", "Ann", 1, "1"}, {"cid", "Cid", 1, "2"}, {"bob", "Bob", 1, "1"}, {"dan", "Dan", -1, ""}});
    // Answers are listed in arrival order: ann and bob chose soup.
    QTemporaryDir dir;
    const QString path = dir.filePath("result.txt");
    save(*w, path);
    EXPECT_TRUE(w->isSaved());
    QFile written(path),
        fixture(QStringLiteral(QUORIX_SOURCE_DIR "/tests/app/chat/fixtures/questionnaire-result.txt"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    // The files are compared byte for byte, so line endings, ordering and number formats must all
    // match the fixture exactly.
    EXPECT_EQ(written.readAll(), fixture.readAll());
    w->closeWindowForce();

    // Anonymous, multiple choice: three fields a line, both options named.
    model.resetQuestionnaire();
    auto anon = make("Tea?", {"yes", "no"}, true, true, {{"ann", "Ann", 2, "12"}, {"bob", "Bob", 1, "1"}});
    // The text is the question line with its multiple and anonymous marks, then the response line
    // and a blank line. After that comes one "choice,picked/total,percent" line per choice, joined
    // by CRLF with no trailing CRLF. "yes" was picked by both, 2 of 3 items: 66.7%.
    EXPECT_EQ(anon->makeSaveTextFormat(),
              "Question: Tea? (Multiple choice) (Anonymous)\r\nResponse rate: 2/2 (100.0%)\r\n"
              "\r\nyes,2/3,66.7%\r\nno,1/3,33.3%");
    anon->closeWindowForce();
}

TEST_F(QuesResultTest, TheSavePanelProposesADatedTextName) {
    auto w = make("Q", {"a", "b"}, false, false, {{"ann", "Ann", 1, "1"}});
    QString proposed;
    // Replaces the file panel with a callback that records the proposed name. Returning nullopt
    // cancels, so no save starts.
    w->setSavePanel([&](const QString& name) -> std::optional<QString> {
        proposed = name;
        return std::nullopt;  // cancelled: nothing happens
    });
    w->saveBtn()->click();
    // The proposed name is "Questionnaire_" followed by year-month-day-hour-minute-second joined
    // by dashes, with no extension.
    EXPECT_TRUE(QRegularExpression("^Questionnaire_\\d{4}-\\d\\d-\\d\\d-\\d\\d-\\d\\d-\\d\\d$")
                    .match(proposed)
                    .hasMatch())
        << proposed.toStdString();
    EXPECT_FALSE(w->isSaved());
    EXPECT_FALSE(w->isSaving());
    w->closeWindowForce();
}

TEST_F(QuesResultTest, AFailedSaveShowsTheErrorAndClosingStillAsks) {
    QTemporaryDir dir;
    struct Target {
        const char* what;
        QString path;
    };
    // One path names a folder that already exists, and one lies inside a folder that does not
    // exist.
    std::vector<Target> targets{{"a folder where the file should go", dir.filePath("taken.txt")},
                                {"a missing folder", dir.filePath("missing/result.txt")}};
    // Creates a folder named taken.txt, so a file cannot be written at that path.
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken.txt"));
    QString readOnly = dir.filePath("locked");
    if (geteuid() != 0) {  // a read-only folder does not stop the superuser
        ASSERT_TRUE(QDir(dir.path()).mkdir("locked"));
        // Owner read and execute only, so creating a file inside fails.
        QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner);
        targets.push_back({"a read-only folder", readOnly + "/result.txt"});
    }
    for (const Target& t : targets) {
        SCOPED_TRACE(t.what);
        delegate.closes = 0;
        model.resetQuestionnaire();
        auto w = make("Q", {"a", "b"}, false, false, {{"ann", "Ann", 1, "1"}});
        w->showWindow();
        // Stops the questionnaire first, so the close below asks about the unsaved result rather
        // than the running questionnaire.
        w->deadlineBtn()->click();
        {
            ModalAlertRecorder alerts;
            save(*w, t.path);
            // The alert can arrive after isSaving clears, so this waits for it separately, up to
            // 60 s.
            EXPECT_TRUE(processEventsUntil([&] { return !alerts.messages.isEmpty(); }, 60000));
            EXPECT_EQ(alerts.messages.value(0).isEmpty(), false) << "the error is shown";
        }
        EXPECT_FALSE(w->isSaved());
        // Answers Cancel, so the window must stay open and the delegate must get no close.
        EXPECT_EQ(askToClose(*w, false), LocalizedString("dfQUESTIONNAIRE_CLOSE_ALERT_NOT_SAVED"));
        EXPECT_EQ(delegate.closes, 0);
        EXPECT_TRUE(w->window()->isVisible());
        w->closeWindowForce();
    }
    // Gives write permission back so the temporary folder can be removed when dir goes out of
    // scope.
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(QuesResultTest, ClosingAsksWhileRunningOrUnsaved) {
    QTemporaryDir dir;
    struct Case {
        const char* what;
        bool answered, deadline, saved;
        QString asks;  // empty: closes at once
    };
    // A running questionnaire always asks with the deadline text, even when saved. A stopped one
    // asks with the not-saved text only when there are answers that were not saved. A stopped one
    // that is saved, or has no answers, closes at once.
    const Case cases[] = {
        {"running, no answers", false, false, false,
         LocalizedString("dfQUESTIONNAIRE_CLOSE_ALERT_NOT_DEADLINE")},
        {"running, saved", true, false, true, LocalizedString("dfQUESTIONNAIRE_CLOSE_ALERT_NOT_DEADLINE")},
        {"stopped, unsaved answers", true, true, false,
         LocalizedString("dfQUESTIONNAIRE_CLOSE_ALERT_NOT_SAVED")},
        {"stopped, saved", true, true, true, ""},
        {"stopped, no answers", false, true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case runs once answering Cancel and once answering OK, so both outcomes of a prompt
        // are checked.
        for (bool ok : {false, true}) {
            delegate.stops = delegate.closes = 0;
            model.resetQuestionnaire();
            // Without an answer the receiver gets count -1, so it is registered but never answers.
            std::vector<Receiver> receivers{{"ann", "Ann", c.answered ? 1 : -1, "1"}};
            auto w = make("Q", {"a", "b"}, false, false, receivers);
            w->showWindow();
            if (c.saved) save(*w, dir.filePath("r.txt"));
            if (c.deadline) {
                w->deadlineBtn()->click();
                EXPECT_EQ(delegate.stops, 1);
                EXPECT_FALSE(w->deadlineBtn()->isEnabled());
            }
            EXPECT_EQ(askToClose(*w, ok), c.asks);
            // The window closes when nothing was asked or when OK was pressed.
            const bool closes = c.asks.isEmpty() || ok;
            EXPECT_EQ(delegate.closes, closes ? 1 : 0) << "OK " << ok;
            EXPECT_EQ(w->window()->isVisible(), !closes);
            // A Cancel leaves the window open, so it is forced shut before the next run.
            if (!closes) w->closeWindowForce();
        }
    }
}

TEST_F(QuesResultTest, TheWindowShowsLevelBarsInProportion) {
    // Three answers pick Tuesday and one picks Monday, so the bars should fill 1/4, 3/4 and none.
    auto w = make(
        "Which day suits you?", {"Monday", "Tuesday", "Friday"}, false, false,
        {{"ann", "Ann", 1, "2"}, {"bob", "Bob", 1, "2"}, {"cid", "Cid", 1, "2"}, {"dan", "Dan", 1, "1"}});
    const QImage shot = shoot(w->window(), "questionnaire-result");
    auto area = [&](QWidget* widget) {
        return QRect(widget->mapTo(w->window(), QPoint(0, 0)), widget->size());
    };
    // The bar's filled part differs from its empty groove: count the columns
    // along the middle line whose colour is not the groove's (right end).
    auto filledColumns = [&](QProgressBar* bar) {
        const QRect r = area(bar);
        const int y = r.center().y();
        // The groove is sampled 3 px from the right end. This works because no bar here is full:
        // the longest fills three quarters.
        const QColor groove = shot.pixelColor(r.right() - 3, y);
        int n = 0;
        // Skips 2 px at each end so the bar's border is not counted.
        for (int x = r.left() + 2; x < r.right() - 2; ++x) {
            const QColor p = shot.pixelColor(x, y);
            // A pixel counts as filled when its red, green and blue differences from the groove
            // add up to more than 40.
            if (std::abs(p.red() - groove.red()) + std::abs(p.green() - groove.green()) +
                    std::abs(p.blue() - groove.blue()) >
                40)
                ++n;
        }
        return n;
    };
    const int monday = filledColumns(w->answerIndicator(0));
    const int tuesday = filledColumns(w->answerIndicator(1));
    const int width = w->answerIndicator(0)->width();
    // Allows an eighth of the width either way for borders and rounding.
    EXPECT_NEAR(monday, width / 4, width / 8) << "one of four";
    EXPECT_NEAR(tuesday, width * 3 / 4, width / 8) << "three of four";
    EXPECT_LT(filledColumns(w->answerIndicator(2)), 4) << "none";
    EXPECT_GT(inkIn(shot, area(w->answerRateLbl(1))), 20);
    EXPECT_GT(inkIn(shot, area(w->answerRateAllLbl())), 20);
    EXPECT_GT(inkIn(shot, area(w->questionLbl())), 20);
    w->closeWindowForce();
}

}  // namespace
