/*
 * Holds one questionnaire under one lock. startQuestionnaire sets it running and, when this user
 * issues it, also sets up a receiver table and per-choice lists of who chose what.
 * setQuestionnaireReceiver and recvQuestionnaireAnswer fill these only while the questionnaire
 * runs and was issued here. stopQuestionnaire ends it and resetQuestionnaire empties it. Every
 * reader copies under the lock, and snapshot takes all fields under a single lock so that they
 * agree with each other.
 */
#include "model/QuestionnaireInfo.h"

QuestionnaireInfo::Snapshot QuestionnaireInfo::snapshot() const {
    std::lock_guard lock(mutex_);
    Snapshot s;
    s.status = status_;
    s.question = question_;
    s.choices = choices_;
    s.issuedUserId = issuedUserId_.value_or(QString());
    s.options = options_;
    s.issuedHere = issuedUsers_.has_value();
    if (issuedUsers_) s.issuedUsers = *issuedUsers_;
    s.answeredUserCnt = answeredUserCnt_;
    s.answeredCnt = answeredCnt_;
    s.answeredUsers = answeredUsers_;
    return s;
}

int QuestionnaireInfo::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

QString QuestionnaireInfo::issuedUserId() const {
    std::lock_guard lock(mutex_);
    return issuedUserId_.value_or(QString());
}

QString QuestionnaireInfo::question() const {
    std::lock_guard lock(mutex_);
    return question_;
}

QStringList QuestionnaireInfo::choices() const {
    std::lock_guard lock(mutex_);
    return choices_;
}

int QuestionnaireInfo::options() const {
    std::lock_guard lock(mutex_);
    return options_;
}

std::map<QString, QList<int>> QuestionnaireInfo::issuedUserAnswers() const {
    std::lock_guard lock(mutex_);
    std::map<QString, QList<int>> answers;
    // Receivers who have not answered are listed with an empty answer list.
    if (issuedUsers_)
        for (const auto& [id, entry] : *issuedUsers_) answers[id] = entry.answerNum;
    return answers;
}

std::map<QString, QuestionnaireInfo::IssuedUser> QuestionnaireInfo::issuedUsers() const {
    std::lock_guard lock(mutex_);
    // Empty when someone else issued the questionnaire or none is set.
    return issuedUsers_.value_or(std::map<QString, IssuedUser>{});
}

int QuestionnaireInfo::answeredUserCnt() const {
    std::lock_guard lock(mutex_);
    return answeredUserCnt_;
}

int QuestionnaireInfo::answeredCnt() const {
    std::lock_guard lock(mutex_);
    return answeredCnt_;
}

std::vector<QStringList> QuestionnaireInfo::answeredUsers() const {
    std::lock_guard lock(mutex_);
    return answeredUsers_;
}

void QuestionnaireInfo::startQuestionnaire(const std::optional<QString>& issuer, const QString& question,
                                           const QStringList& choices, int options) {
    std::lock_guard lock(mutex_);
    issuedUserId_ = issuer;
    question_ = question;
    choices_ = choices;
    options_ = options;
    // Only a questionnaire issued here gets a receiver table and tallies. There is one answer list
    // per choice, indexed by the choice number minus one.
    if (!issuer) {
        issuedUsers_.emplace();
        answeredUsers_.assign(size_t(choices.size()), QStringList());
        answeredUserCnt_ = 0;
        answeredCnt_ = 0;
    }
    status_ = QUESTIONNAIRE_STATUS_RUNNING;
}

void QuestionnaireInfo::setQuestionnaireReceiver(const QString& userId, const QString& userName) {
    std::lock_guard lock(mutex_);
    if (status_ != QUESTIONNAIRE_STATUS_RUNNING || !issuedUsers_) return;
    // A receipt sent again (a receiver who came back, or one who wants a
    // second vote) keeps what the receiver answered: only the name follows.
    auto [it, added] = issuedUsers_->try_emplace(userId, IssuedUser{userId, userName, {}});
    if (!added) it->second.userName = userName;
}

void QuestionnaireInfo::recvQuestionnaireAnswer(const QString& userId, int choiceCnt,
                                                const QString& choiceItem) {
    std::lock_guard lock(mutex_);
    if (status_ != QUESTIONNAIRE_STATUS_RUNNING || !issuedUsers_) return;
    auto it = issuedUsers_->find(userId);
    // Each receiver counts once, also when the first answer selected nothing.
    if (it == issuedUsers_->end() || it->second.answered || !it->second.answerNum.isEmpty()) return;
    // The answer text comes from the answering participant: a choice counts at
    // most once, and a single-selection answer counts at most one choice, so
    // that "111" or "123" cannot weigh more than one honest answer.
    const bool multiple = QuestionnaireIsMultiple(options_);
    QList<int> answers;
    // With choiceCnt 3 and the text "112", a multiple-selection answer records 1 and 2 and raises
    // answeredCnt_ by 2; a single-selection answer stops after 1. Non-digit characters give -1 and
    // are skipped, like digits beyond the number of choices.
    for (int i = 0; i < choiceCnt && i < choiceItem.size(); ++i) {
        if (!multiple && !answers.isEmpty()) break;
        const int k = choiceItem.at(i).digitValue();
        if (k < 1 || k > int(answeredUsers_.size()) || answers.contains(k)) continue;
        answers.append(k);
        answeredUsers_[size_t(k - 1)].append(userId);
        ++answeredCnt_;
    }
    it->second.answerNum = answers;
    it->second.answered = true;
    // answeredUserCnt_ counts the receivers who answered; answeredCnt_ counts the choices they
    // selected.
    ++answeredUserCnt_;
}

void QuestionnaireInfo::stopQuestionnaire() {
    std::lock_guard lock(mutex_);
    // Stopping keeps the results readable, while the receiver and answer calls return once the
    // status is no longer running.
    status_ = QUESTIONNAIRE_STATUS_STOPPED;
}

void QuestionnaireInfo::resetQuestionnaire() {
    std::lock_guard lock(mutex_);
    status_ = QUESTIONNAIRE_STATUS_NONE;
    question_.clear();
    choices_.clear();
    issuedUserId_.reset();
    issuedUsers_.reset();
    answeredUsers_.clear();
}
