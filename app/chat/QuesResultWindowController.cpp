/*
 * Shows the results of an issued questionnaire and guards against losing them. The window holds
 * the question, its options, a bar and a rate for each of up to five choices, the overall response
 * rate, a Deadline button and a toolbar Save button. The model is read through a pointer that
 * updateResult may replace, and current() takes a fresh snapshot on each read. The constructor
 * runs loadTexts, then calcAnswerResult, then updateAnsweredUser. updateResult reruns only the
 * last two, so the question and choice texts stay as first loaded. Saving builds text from the
 * labels on screen and writes it on a worker queue, and the outcome comes back on the main queue.
 * Closing is refused while the questionnaire runs or answers are unsaved, and a sheet asks the
 * user first.
 */
#include "chat/QuesResultWindowController.h"

#include <QDateTime>
#include <QFileDialog>
#include <QIcon>
#include <QLayout>
#include <QPalette>

#include "chat/ChatText.h"
#include "platform/Dispatch.h"
#include "platform/Localization.h"
#include "platform/MainBundle.h"
#include "platform/SaveFolder.h"
#include "platform/View.h"
#include "ui/CommonAlert.h"
#include "ui/SheetWindowController.h"

namespace {
constexpr double kQuesResultWindowControllerWidth = 480, kQuesResultWindowControllerHeight = 330;
}

// model_ is only pointed to and may be null, in which case current() returns an empty Snapshot.
QuesResultWindowController::QuesResultWindowController(const QuestionnaireInfo* model, QObject* parent)
    : QObject(parent), model_(model) {
    window_ = new Window(QRectF(0, 0, kQuesResultWindowControllerWidth, kQuesResultWindowControllerHeight),
                         WindowStyleTitled | WindowStyleClosable);
    window_->setObjectName(QStringLiteral("quesResultWindow"));
    window_->setTitle(LocalizedString("dfQUESTIONNAIRE"));
    window_->setAutoFillBackground(true);
    QPalette palette = window_->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(0.98f, 0.98f, 0.98f, 1.0f));
    window_->setPalette(palette);

    toolbar_ = new QToolBar(window_);
    toolbar_->setObjectName(QStringLiteral("quesResultToolbar"));
    toolbar_->setMovable(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    auto* spacer = new QWidget(toolbar_);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar_->addWidget(spacer);
    saveBtn_ = new QToolButton(toolbar_);
    saveBtn_->setObjectName(QStringLiteral("id_questionnaire_toolbar_save"));
    saveBtn_->setToolTip(LocalizedString("dfQUESTIONNAIRE_SAVE_TOOL_TIP"));
    // If the resource is missing or the icon does not load, the button falls back to the localized
    // word with a fixed height only.
    if (const auto path = MainBundle::pathForResource(QStringLiteral("save_textbox"), QStringLiteral("png")))
        saveBtn_->setIcon(QIcon(*path));
    if (saveBtn_->icon().isNull()) {
        // Without its picture the button shows a word.
        saveBtn_->setText(LocalizedString("dfSAVE"));
        saveBtn_->setToolButtonStyle(Qt::ToolButtonTextOnly);
        saveBtn_->setFixedHeight(28);
    } else {
        saveBtn_->setFixedSize(44, 28);
    }
    // Save stays disabled until calcAnswerResult sees at least one answered user.
    saveBtn_->setEnabled(false);
    toolbar_->addWidget(saveBtn_);
    connect(saveBtn_, &QToolButton::clicked, this, [this] { onClickSave(); });
    // The toolbar is set as the menu bar only when the window has a layout; otherwise it is just a
    // child of the window.
    if (window_->layout()) window_->layout()->setMenuBar(toolbar_);

    View* content = window_->contentView();
    questionLbl_ = new QLabel(content);
    questionLbl_->setObjectName(QStringLiteral("questionLbl"));
    questionLbl_->setTextFormat(Qt::PlainText);
    questionLbl_->setWordWrap(true);
    View::setFrameOf(questionLbl_, QRectF(20, kQuesResultWindowControllerHeight - 84,
                                          kQuesResultWindowControllerWidth - 40, 44));
    multipleLbl_ = new QLabel(LocalizedString("dfQUESTIONNAIRE_MULTI_SELECT"), content);
    multipleLbl_->setObjectName(QStringLiteral("multipleLbl"));
    View::setFrameOf(multipleLbl_, QRectF(20, kQuesResultWindowControllerHeight - 108, 160, 20));
    annonymousLbl_ = new QLabel(LocalizedString("dfQUESTIONNAIRE_ANONYMOUS"), content);
    annonymousLbl_->setObjectName(QStringLiteral("annonymousLbl"));
    View::setFrameOf(annonymousLbl_, QRectF(190, kQuesResultWindowControllerHeight - 108, 160, 20));
    // Widgets are made for all five slots up front; loadTexts hides those past choiceCount_ and
    // calcAnswerResult fills only the shown ones.
    for (int i = 0; i < 5; ++i) {
        const double y = kQuesResultWindowControllerHeight - 142 - i * 30;
        auto* choice = new QLabel(content);
        choice->setObjectName(QStringLiteral("answer%1Lbl").arg(i + 1));
        choice->setTextFormat(Qt::PlainText);
        View::setFrameOf(choice, QRectF(20, y, 150, 22));
        auto* bar = new QProgressBar(content);
        bar->setObjectName(QStringLiteral("answer%1Indicator").arg(i + 1));
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
        View::setFrameOf(bar, QRectF(176, y + 4, 150, 14));
        auto* rate = new QLabel(content);
        rate->setObjectName(QStringLiteral("answerRate%1Lbl").arg(i + 1));
        View::setFrameOf(rate, QRectF(334, y, kQuesResultWindowControllerWidth - 344, 22));
        answerLbl_[size_t(i)] = choice;
        answerIndicator_[size_t(i)] = bar;
        answerRateLbl_[size_t(i)] = rate;
    }
    answerRateAllLbl_ = new QLabel(content);
    answerRateAllLbl_->setObjectName(QStringLiteral("answerRateAllLbl"));
    View::setFrameOf(answerRateAllLbl_, QRectF(20, 20, 260, 22));
    deadlineBtn_ = new QPushButton(LocalizedString("dfQUESTIONNAIRE_DEADLINE"), content);
    deadlineBtn_->setObjectName(QStringLiteral("deadlineBtn"));
    View::setFrameOf(deadlineBtn_, QRectF(kQuesResultWindowControllerWidth - 140, 16, 120, 30));
    connect(deadlineBtn_, &QPushButton::clicked, this, [this] { onClickDeadline(); });

    // Held as a callable member, so onClickSave reaches the file dialog only through it. An empty
    // path from the dialog means cancel and becomes nullopt, and a chosen path is passed to
    // SaveFolder::remember before it is returned.
    savePanel_ = [this](const QString& proposed) -> std::optional<QString> {
        const QString path =
            QFileDialog::getSaveFileName(window_, QString(), SaveFolder::proposedPath(proposed + QStringLiteral(".txt")),
                                         QStringLiteral("Text (*.txt)"));
        if (path.isEmpty()) return std::nullopt;
        SaveFolder::remember(path);
        return path;
    };

    // Order matters: loadTexts sets choiceCount_, multiple_, anonymous_ and the choice label
    // texts, which both later calls read.
    const QuestionnaireInfo::Snapshot q = current();
    loadTexts(q);
    calcAnswerResult(q);
    updateAnsweredUser(q);
    window_->setDelegate(this);
}

QuesResultWindowController::~QuesResultWindowController() {
    // Deletes any open confirmation sheet before the window it belongs to.
    delete sheet_.data();
    if (window_) {
        window_->setDelegate(nullptr);
        delete window_.data();
    }
}

void QuesResultWindowController::showWindow() {
    window_->show();
    window_->makeKeyAndOrderFront();
}

QuestionnaireInfo::Snapshot QuesResultWindowController::current() const {
    return model_ ? model_->snapshot() : QuestionnaireInfo::Snapshot{};
}

void QuesResultWindowController::loadTexts(const QuestionnaireInfo::Snapshot& q) {
    questionLbl_->setText(q.question);
    questionLbl_->setVisible(!q.question.isEmpty());
    multiple_ = QuestionnaireIsMultiple(q.options);
    anonymous_ = QuestionnaireIsAnonymous(q.options);
    multipleLbl_->setVisible(multiple_);
    annonymousLbl_->setVisible(anonymous_);
    // Same cap of five as the answer window; the first choiceCount_ slots get the choice texts and
    // the rest are blanked and hidden.
    choiceCount_ = int(qMin<qsizetype>(q.choices.size(), 5));
    for (int i = 0; i < 5; ++i) {
        const bool used = i < choiceCount_;
        answerLbl_[size_t(i)]->setText(used ? q.choices.at(i) : QString());
        answerLbl_[size_t(i)]->setVisible(used);
        answerIndicator_[size_t(i)]->setVisible(used);
        answerRateLbl_[size_t(i)]->setVisible(used);
    }
}

void QuesResultWindowController::calcAnswerResult(const QuestionnaireInfo::Snapshot& q) {
    // With no issued users the overall rate label is hidden rather than computed from a zero
    // count.
    const int receivers = int(q.issuedUsers.size());
    answers_ = q.answeredUserCnt;
    if (receivers < 1) {
        answerRateAllLbl_->hide();
    } else {
        answerRateAllLbl_->setText(QuestionnaireText::responseRateText(
            LocalizedString("dfQUESTINNAIRE_RESPONSE_RATE"), answers_, receivers));
        answerRateAllLbl_->show();
    }
    saveBtn_->setEnabled(answers_ > 0);
    for (int i = 0; i < choiceCount_; ++i) {
        // answeredUsers may hold fewer lists than there are choices, and missing ones count as
        // zero. The ratio is scaled to the bar's 0 to 100 range, so a ratio of 0.375 shows 38.
        const qsizetype count = size_t(i) < q.answeredUsers.size() ? q.answeredUsers[size_t(i)].size() : 0;
        const float ratio = QuestionnaireText::choiceRatio(count, q.answeredCnt);
        answerIndicator_[size_t(i)]->setValue(qRound(ratio * 100.0f));
        answerRateLbl_[size_t(i)]->setText(QuestionnaireText::choiceRateText(count, q.answeredCnt));
    }
}

void QuesResultWindowController::updateAnsweredUser(const QuestionnaireInfo::Snapshot& q) {
    // Resets to one empty list per shown choice, so a rerun from updateResult replaces the earlier
    // users instead of adding to them.
    chosenBy_.assign(size_t(choiceCount_), {});
    for (int i = 0; i < choiceCount_; ++i) {
        // Stops at the first choice with no answer list; the remaining lists stay empty and their
        // tooltips keep their previous text.
        if (size_t(i) >= q.answeredUsers.size()) break;
        QString tip = QStringLiteral("<%1>\n").arg(answerLbl_[size_t(i)]->text());
        for (const QString& id : q.answeredUsers[size_t(i)]) {
            const auto it = q.issuedUsers.find(id);
            // An id missing from issuedUsers still appears, with an empty name.
            const QString name = it == q.issuedUsers.end() ? QString() : it->second.userName;
            chosenBy_[size_t(i)].emplace_back(name, id);
            // The tooltip reads like "<Yes>\nA(u1) B(u2) ", with the choice text in angle brackets
            // and then each user as name and id.
            tip += name + QLatin1Char('(') + id + QStringLiteral(") ");
        }
        // Anonymous questionnaires show no tooltip, though chosenBy_ is filled either way and
        // passed on to the saved text.
        answerIndicator_[size_t(i)]->setToolTip(anonymous_ ? QString() : tip);
    }
}

// Refreshes counts, bars and users from the new model; question, options and choice texts keep
// what the constructor loaded.
void QuesResultWindowController::updateResult(const QuestionnaireInfo* model) {
    model_ = model;
    const QuestionnaireInfo::Snapshot q = current();
    calcAnswerResult(q);
    updateAnsweredUser(q);
}

// forceClose_ makes windowShouldClose allow this close without any check or sheet.
void QuesResultWindowController::closeWindowForce() {
    forceClose_ = true;
    if (window_) window_->closeWindow();
}

void QuesResultWindowController::onClickDeadline() {
    if (delegate_) delegate_->stopQuestionnaire();
    // The button is disabled after one click even when no delegate is set.
    deadlineBtn_->setEnabled(false);
}

void QuesResultWindowController::onClickSave() {
    if (!savePanel_) return;
    // Proposes a name made of the localized title, an underscore and the current time in the
    // locale's rendering of that pattern; savePanel_ then adds ".txt".
    const QString proposed =
        LocalizedString("dfQUESTIONNAIRE") + QLatin1Char('_') +
        QLocale().toString(QDateTime::currentDateTime(), QStringLiteral("yyyy-MM-dd-HH-mm-ss"));
    if (const auto path = savePanel_(proposed)) saveQuestionnaireResult(*path);
}

// Built from the labels, so the file holds what the window shows, including the question text kept
// from construction.
QString QuesResultWindowController::makeSaveTextFormat() const {
    QuestionnaireText::ResultTexts t;
    t.questionLabel = LocalizedString("dfQUESTION");
    t.multipleLabel = LocalizedString("dfQUESTIONNAIRE_MULTI_SELECT");
    t.anonymousLabel = LocalizedString("dfQUESTIONNAIRE_ANONYMOUS");
    t.question = questionLbl_->text();
    t.multiple = multiple_;
    t.anonymous = anonymous_;
    t.responseRate = answerRateAllLbl_->text();
    for (int i = 0; i < choiceCount_; ++i) {
        QuestionnaireText::ResultRow row;
        row.choice = answerLbl_[size_t(i)]->text();
        row.rateText = answerRateLbl_[size_t(i)]->text();
        if (size_t(i) < chosenBy_.size()) row.users = chosenBy_[size_t(i)];
        t.rows.push_back(std::move(row));
    }
    return QuestionnaireText::resultFileText(t);
}

void QuesResultWindowController::saveQuestionnaireResult(const QString& path) {
    // Composed here from what the window shows, written on a worker.
    const QString text = makeSaveTextFormat();
    // Counts writes in flight; each result coming back on the main queue decrements it.
    ++pendingSaves_;
    // The completion checks this QPointer, so a write that finishes after the controller is
    // destroyed changes nothing.
    QPointer<QuesResultWindowController> self(this);
    DispatchQueue::global().async([self, path, text] {
        const std::optional<QString> error = ChatText::writeTextFile(path, text);
        // The result is handled back on the main queue because it touches the controller and may
        // show a sheet; an error value means the write failed.
        mainQueue().async([self, error] {
            if (!self) return;
            --self->pendingSaves_;
            if (!error) {
                self->saved_ = true;
                return;
            }
            // Not saved: closing still asks.
            if (self->window_)
                CommonAlert::sharedInstance().showModalSheet(self->window_, std::nullopt,
                                                             LocalizedString("dfQUESTIONNAIRE_SAVE_ERR"),
                                                             *error, QStringLiteral("OK"), nullptr, {});
        });
    });
}

// Allows the close when forced, or when the questionnaire is not running and either the result was
// saved or nobody answered. Otherwise it posts showCloseAlert and refuses, so the sheet starts
// only after this close request has been turned down.
bool QuesResultWindowController::windowShouldClose(Window*) {
    if (forceClose_) return true;
    const QuestionnaireInfo::Snapshot q = current();
    if (q.status != QUESTIONNAIRE_STATUS_RUNNING && (saved_ || q.answeredUserCnt == 0)) return true;
    mainQueue().async(this, [this] { showCloseAlert(); });
    return false;
}

void QuesResultWindowController::showCloseAlert() {
    // Only one sheet at a time, and none once the window is gone.
    if (sheet_ || !window_) return;
    const QuestionnaireInfo::Snapshot q = current();
    QString text;
    // Rechecks the state, which may have changed since windowShouldClose posted this. A running
    // questionnaire takes precedence over an unsaved one, and if neither holds now nothing is
    // shown and the window stays open.
    if (q.status == QUESTIONNAIRE_STATUS_RUNNING)
        text = LocalizedString("dfQUESTIONNAIRE_CLOSE_ALERT_NOT_DEADLINE");
    else if (!saved_ && q.answeredUserCnt >= 1)
        text = LocalizedString("dfQUESTIONNAIRE_CLOSE_ALERT_NOT_SAVED");
    else
        return;
    sheet_ = new SheetWindowController(text);
    // Only code 1 confirms. It sets forceClose_ and then posts closeWindow, so the repeated
    // windowShouldClose lets the close through.
    window_->beginSheet(sheet_->window(), [this](int code) {
        if (code != 1) return;
        forceClose_ = true;
        mainQueue().async(this, [this] {
            if (window_) window_->closeWindow();
        });
    });
}

void QuesResultWindowController::windowWillClose(Window*) {
    if (delegate_) delegate_->onCloseQuestionnaireResultWindow(this);
}

// Releases the ended sheet with deleteLater and clears sheet_, so a later close attempt can show a
// new one.
void QuesResultWindowController::windowDidEndSheet(Window*) {
    if (sheet_) sheet_->deleteLater();
    sheet_ = nullptr;
}
