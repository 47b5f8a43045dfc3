/*
 * Keeps a participant's questionnaire state under one mutex. The core's callbacks only record
 * things: issuers to acknowledge, answers to send later, who received and who answered, and
 * newcomers. tick() moves these out under the lock and makes the core calls after releasing it. A
 * questionnaire of its own runs from its issue until closeAt_. That time starts periodMs_ *
 * kOpenPeriods after the issue and is pulled in to kCloseAfterAnswers after the last receiver
 * answers. The next issue comes a period after the close, and neither issue nor close happens
 * while othersRunning_ is non-empty.
 */
#include "QuestionnaireScript.h"

#include <algorithm>
#include <cstdio>

#include "interface/QuorixCoreAPI.h"

namespace demo_room {

namespace {

struct Question {
    const char* text;
    bool multiSelect;
    std::vector<const char*> choices;
};
const Question kQuestions[] = {
    {"Which page was clearest?", false, {"The first", "The second", "The last"}},
    {"Which days suit you?", true, {"Monday", "Wednesday", "Friday"}},
    {"Tea or coffee?", false, {"Tea", "Coffee"}},
};

// How long after the last answer a questionnaire is closed, and how long
// after their arrival the questionnaires of others are answered.
constexpr std::chrono::seconds kCloseAfterAnswers{3};
constexpr std::chrono::seconds kAnswerAfter{4};
// An unanswered questionnaire stays open for this many periods.
constexpr int kOpenPeriods = 5;

const Question& QuestionNumber(int n) {
    // Questions repeat in turn: with three questions, n = 4 gives index 1, the second question.
    return kQuestions[size_t(n) % (sizeof kQuestions / sizeof kQuestions[0])];
}

void Log(const std::string& text) {
    std::fprintf(stderr, "demo-room: %s\n", text.c_str());
    std::fflush(stderr);
}

}  // namespace

QuestionnaireScript::QuestionnaireScript(std::string userId, std::string name, int periodMs, int firstMs)
    : userId_(std::move(userId)),
      name_(std::move(name)),
      periodMs_(periodMs),
      nextIssue_(periodMs > 0 ? Clock::now() + std::chrono::milliseconds(std::max(0, firstMs))
                              : Clock::time_point::max()),
      closeAt_(Clock::time_point::max()) {}

void QuestionnaireScript::onStart(const std::string& issuerId, bool multiSelect, int count) {
    // Its own questionnaire coming back, and one with no choices, are ignored.
    if (issuerId == userId_ || count < 1) return;
    std::lock_guard lock(mu_);
    othersRunning_.insert(issuerId);
    acks_.push_back(issuerId);
    // The first choice, and with several allowed the last one as well.
    std::string text = "1";
    // With five choices and several allowed the text is "15"; the last choice is capped at 9 so it
    // stays one digit, and the count sent is the text's length.
    if (multiSelect && count > 1) text += std::to_string(std::min(count, 9));
    answers_.push_back({issuerId, int(text.size()), text, Clock::now() + kAnswerAfter});
}

void QuestionnaireScript::onStop(const std::string& issuerId) {
    std::lock_guard lock(mu_);
    othersRunning_.erase(issuerId);
    // Answers still pending for a questionnaire that has stopped are dropped, so they are never
    // sent.
    answers_.erase(std::remove_if(answers_.begin(), answers_.end(),
                                  [&](const PendingAnswer& a) { return a.issuerId == issuerId; }),
                   answers_.end());
}

void QuestionnaireScript::onReceived(const std::string& userId) {
    std::lock_guard lock(mu_);
    // A receipt counts only while its own questionnaire runs.
    if (running_) receivers_.insert(userId);
}

void QuestionnaireScript::onAnswer(const std::string& userId, int count, const std::string& text) {
    std::lock_guard lock(mu_);
    if (!running_ || !receivers_.count(userId)) return;
    answered_.insert(userId);
    Log(name_ + " got the answer " + std::to_string(count) + " \"" + text + "\" from " + userId);
    closeWhenAnsweredLocked(Clock::now());
}

void QuestionnaireScript::onEnteringRoom(const std::string& userId) {
    std::lock_guard lock(mu_);
    // Someone who enters while it runs and has not answered is asked again at the next tick.
    if (running_ && !answered_.count(userId)) newcomers_.push_back(userId);
}

void QuestionnaireScript::onLeave(const std::string& userId) {
    std::lock_guard lock(mu_);
    othersRunning_.erase(userId);
    receivers_.erase(userId);
    answered_.erase(userId);
    // The leaver may have been the last one without an answer. With no receivers left nothing is
    // pulled in, because an empty set would count as all answered.
    if (running_ && !receivers_.empty()) closeWhenAnsweredLocked(Clock::now());
}

void QuestionnaireScript::closeWhenAnsweredLocked(Clock::time_point now) {
    // std::includes needs both ranges sorted, which std::set gives; it asks whether every receiver
    // is in answered_.
    if (std::includes(answered_.begin(), answered_.end(), receivers_.begin(), receivers_.end()))
        closeAt_ = std::min(closeAt_, now + kCloseAfterAnswers);
}

QuestionnaireScript::Clock::time_point QuestionnaireScript::tick(Clock::time_point now) {
    // Taken under the lock, sent after it: the core may be in a callback
    // that waits for the lock.
    std::vector<std::string> acks, newcomers, stops;
    std::vector<PendingAnswer> due;
    const Question* current = nullptr;
    const Question* issue = nullptr;
    Clock::time_point next;
    {
        std::lock_guard lock(mu_);
        acks.swap(acks_);
        for (auto it = answers_.begin(); it != answers_.end();) {
            if (it->due > now) {
                ++it;
                continue;
            }
            due.push_back(*it);
            it = answers_.erase(it);
        }
        // Another participant's questionnaire in the room holds this one back:
        // issuing or closing would end it at the clients that hold it.
        const bool quiet = othersRunning_.empty();
        // Closing sends a stop to each receiver and clears the round's state.
        if (running_ && quiet && now >= closeAt_) {
            stops.assign(receivers_.begin(), receivers_.end());
            running_ = false;
            receivers_.clear();
            answered_.clear();
            closeAt_ = Clock::time_point::max();
            // The next issue is measured from the close, not from the previous issue.
            nextIssue_ = now + std::chrono::milliseconds(periodMs_);
        }
        // issued_ was incremented at the issue, so issued_ - 1 is the running questionnaire's
        // number.
        if (running_) current = &QuestionNumber(issued_ - 1);
        newcomers.swap(newcomers_);
        if (!running_ && quiet && now >= nextIssue_) {
            issue = &QuestionNumber(issued_++);
            running_ = true;
            // The multiplication is done in 64 bits so that periodMs_ * kOpenPeriods is not
            // limited to int.
            closeAt_ = now + std::chrono::milliseconds(int64_t(periodMs_) * kOpenPeriods);
        }
        // Never later than a second from now, nor later than the earliest pending answer.
        next = std::min(running_ ? closeAt_ : nextIssue_, now + std::chrono::seconds(1));
        for (const PendingAnswer& a : answers_) next = std::min(next, a.due);
    }
    for (const std::string& issuer : acks) QuorixCoreReceivedQuestionnaire(issuer.c_str(), userId_.c_str());
    for (const PendingAnswer& a : due) {
        QuorixCoreAnswerQuestionnaire(a.issuerId.c_str(), a.count, a.text.c_str());
        Log(name_ + " answers " + a.issuerId + "'s questionnaire with \"" + a.text + "\"");
    }
    if (current) {
        // The choice pointers are copied so that data() gives a non-const array of them.
        std::vector<const char*> choices = current->choices;
        for (const std::string& user : newcomers)
            QuorixCoreStartQuestionnaire(user.c_str(), current->text, false, current->multiSelect,
                                         int(choices.size()), choices.data());
    }
    for (const std::string& user : stops) QuorixCoreStopQuestionnaire(user.c_str());
    if (!stops.empty()) Log(name_ + " closes its questionnaire");
    if (issue) {
        std::vector<const char*> choices = issue->choices;
        // The room-wide issue is sent with an empty user id, while the newcomers' calls above each
        // name a user.
        QuorixCoreStartQuestionnaire("", issue->text, false, issue->multiSelect, int(choices.size()),
                                     choices.data());
        Log(name_ + " asks: " + issue->text);
    }
    return next;
}

}  // namespace demo_room
