// A scripted participant's questionnaires, at a pace a newcomer can follow:
// it issues one to the room, asks a participant who enters later, and closes
// it a few seconds after everyone who received it has answered (an
// unanswered one stays open for five periods); the next one comes a period
// after the close, and none is issued or closed while another participant's
// questionnaire runs (a client keeps one questionnaire at a time). It answers
// the questionnaires of others a few seconds after they arrive. The core's
// callbacks only record what came; tick() on the participant's main loop
// sends. A period of 0 issues nothing but still answers.
#pragma once

#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace demo_room {

class QuestionnaireScript {
public:
    using Clock = std::chrono::steady_clock;

    // The first questionnaire goes out firstMs after construction.
    QuestionnaireScript(std::string userId, std::string name, int periodMs, int firstMs = 5000);

    // From the core's callbacks (any thread).
    void onStart(const std::string& issuerId, bool multiSelect, int count);
    void onStop(const std::string& issuerId);
    void onReceived(const std::string& userId);
    void onAnswer(const std::string& userId, int count, const std::string& text);
    void onEnteringRoom(const std::string& userId);
    void onLeave(const std::string& userId);

    // Sends what is due; answers when it wants to be called next.
    Clock::time_point tick(Clock::time_point now);

private:
    struct PendingAnswer {
        std::string issuerId;
        int count;
        std::string text;
        Clock::time_point due;
    };
    // Under mu_: when everyone who received the running one has answered, its close is due soon.
    void closeWhenAnsweredLocked(Clock::time_point now);

    const std::string userId_, name_;
    const int periodMs_;
    int issued_ = 0;
    bool running_ = false;
    Clock::time_point nextIssue_, closeAt_;
    std::mutex mu_;
    std::vector<std::string> acks_;       // issuers to acknowledge
    std::vector<PendingAnswer> answers_;  // answers to send
    std::set<std::string> receivers_;     // of the running questionnaire
    std::set<std::string> answered_;
    std::vector<std::string> newcomers_;  // to ask again
    std::set<std::string> othersRunning_;  // issuers whose questionnaire runs
};

}  // namespace demo_room
