/*
 * Keeps at most one questionnaire editor, one answer window and one result window, each held
 * through a QPointer and created only when first asked for. Requests from these windows go to the
 * StartViewController that the constructor's callback returns at the time of the call, and they
 * are dropped when it returns null. Each window reports its own close. The report clears the
 * matching pointer, detaches the delegate and defers deletion to the event loop, so a later open
 * builds a fresh window.
 */
#include "chat/QuestionnaireWindows.h"

QuestionnaireWindows::QuestionnaireWindows(std::function<StartViewController*()> controller)
    : controller_(std::move(controller)) {}

QuestionnaireWindows::~QuestionnaireWindows() {
    // Deletes whichever windows still exist; a QPointer whose window was already destroyed yields
    // null, and deleting null does nothing.
    for (QObject* window :
         {static_cast<QObject*>(editor_.data()), static_cast<QObject*>(answerWindow_.data()),
          static_cast<QObject*>(resultWindow_.data())})
        delete window;
}

const QuestionnaireInfo* QuestionnaireWindows::model() const {
    StartViewController* c = controller();
    LoginManager* login = c ? c->loginManager() : nullptr;
    // Any missing link (no controller, no login manager, or an info object that is not a
    // QuestionnaireInfo under dynamic_cast) gives null.
    return login ? dynamic_cast<const QuestionnaireInfo*>(login->questionnaireInfo()) : nullptr;
}

// ---- Editor ----

void QuestionnaireWindows::launchQuestionnaireWindow() {
    // A visible result window wins: the editor is neither made nor shown while it is up.
    if (resultWindow_ && resultWindow_->window()->isVisible()) {
        resultWindow_->showWindow();
        return;
    }
    // Built once with the history size and reused; the delegate is set only at creation.
    if (!editor_) {
        editor_ = new QuesWindowController(kHistorySize);
        editor_->setDelegate(this);
    }
    editor_->showWindow();
}

void QuestionnaireWindows::closeQuestionnaireWindow() {
    if (editor_) editor_->window()->closeWindow();
}

void QuestionnaireWindows::startQuestionnaire(const QString& question, const QStringList& choices,
                                              int options) {
    if (auto* c = controller()) c->startQuestionnaire(question, choices, options);
}

void QuestionnaireWindows::onCloseQuestionnireWindow(QuesWindowController* closing) {
    // Compared first, so a report from a controller that has already been replaced still gets it
    // detached and deleted, but leaves the current editor in place.
    if (editor_ == closing) editor_ = nullptr;
    closing->setDelegate(nullptr);
    closing->deleteLater();
}

// ---- Answer window ----

void QuestionnaireWindows::openQuesAnswerWindow() {
    if (!answerWindow_) {
        const QuestionnaireInfo* info = model();
        // Without a model no answer window opens and nothing is reported.
        if (!info) return;
        answerWindow_ = new QuesAnswerWindowController(*info);
        answerWindow_->setDelegate(this);
    }
    answerWindow_->showWindow();
}

void QuestionnaireWindows::closeQuesAnswerWindow() {
    if (answerWindow_) answerWindow_->window()->closeWindow();
}

void QuestionnaireWindows::sendQuestionnaireAnswer(int count, const QString& choiceItem) {
    if (auto* c = controller()) c->sendQuestionnaireAnswer(count, choiceItem);
}

void QuestionnaireWindows::onCloseQuestionnaireAnswerWindow(QuesAnswerWindowController* closing) {
    if (answerWindow_ == closing) answerWindow_ = nullptr;
    closing->setDelegate(nullptr);
    closing->deleteLater();
}

// ---- Result window ----

void QuestionnaireWindows::openQuesResultWindow() {
    if (resultWindow_) {
        // An existing result window is refilled from the current model, which may be null, rather
        // than rebuilt.
        resultWindow_->updateResult(model());
    } else {
        resultWindow_ = new QuesResultWindowController(model());
        resultWindow_->setDelegate(this);
    }
    resultWindow_->showWindow();
}

void QuestionnaireWindows::updateQuesResult() {
    if (resultWindow_) resultWindow_->updateResult(model());
}

void QuestionnaireWindows::closeQuesResultWindow() {
    // Uses closeWindowForce, unlike the other two, which go through their window's closeWindow.
    if (resultWindow_) resultWindow_->closeWindowForce();
}

void QuestionnaireWindows::stopQuestionnaire() {
    if (auto* c = controller()) c->stopQuestionnaire();
}

void QuestionnaireWindows::onCloseQuestionnaireResultWindow(QuesResultWindowController* closing) {
    // Same detach-and-defer as the other close reports, followed by the notice to the conference
    // window.
    if (resultWindow_ == closing) resultWindow_ = nullptr;
    closing->setDelegate(nullptr);
    closing->deleteLater();
    // A running questionnaire stops; the model is reset.
    if (auto* c = controller()) c->onCloseQuestionnaireResultWindow();
}

void QuestionnaireWindows::closeAll() {
    // The order is editor, then answer window, then result window; each step does nothing if that
    // window is absent.
    closeQuestionnaireWindow();
    closeQuesAnswerWindow();
    closeQuesResultWindow();
}
