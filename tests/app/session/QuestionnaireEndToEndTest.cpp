// Questionnaires between the application's real bridge and client processes
// in the loopback room: the two options arrive in their own places in both
// directions; receivers' receipts and answers reach the issuer's result
// window, and a participant who enters later is asked again.
#include "LoopbackRoomSupport.h"
#include "chat/QuesResultWindowController.h"
#include "model/QuestionnaireInfo.h"
#include "platform/Localization.h"

namespace login_test {
namespace {

using namespace quorix::test;

// Turns each questionnaire start that the chair's LoginManager reports into one "issuer question
// count choices options N" string. Appends happen under the inherited mutex mu, the same lock
// startList takes, so the test can poll while callbacks arrive.
struct QuestionDelegate : RecordingDelegate {
    void onQuestionStart(const QString& issuer, const QString& question, int count,
                         const QStringList& choices, int options) override {
        std::lock_guard lock(mu);
        starts.push_back((issuer + " " + question + " " + QString::number(count) + " " + choices.join(',') +
                          " options " + QString::number(options))
                             .toStdString());
    }
    // Returns a copy taken under the lock, so callers can compare sizes and read back() without
    // racing later appends.
    std::vector<std::string> startList() const {
        std::lock_guard lock(mu);
        return starts;
    }
    std::vector<std::string> starts;
};

class QuestionnaireEndToEnd : public LoopbackRoomTest {
protected:
    // The chair logged in with the running program's questionnaire.
    bool logInChair(LoginManager& chair) { return logIn(chair, delegate, "chair"); }
    // Gives each LoginManager a real QuestionnaireInfo; the second test depends on this when it
    // downcasts chair.questionnaireInfo().
    static LoginManagerFeatures Features() {
        LoginManagerFeatures features;
        features.questionnaireInfo = [](LoginManager&) { return std::make_unique<QuestionnaireInfo>(); };
        return features;
    }
    // A client process speaking in the room, once the chair knows it.
    std::unique_ptr<ClientProcess> enter(LoginManager& chair, const std::string& user,
                                         const std::string& name) {
        auto client = enterSpeaking(user, name);
        // Waits until the chair's user list holds this user, so any questionnaire started
        // afterwards is issued to a participant the chair already knows.
        EXPECT_TRUE(client && runUntil([&] {
                        auto list = chair.userListInfo();
                        return list && list->getUserInfo(QString::fromStdString(user)) != nullptr;
                    }))
            << user;
        return client;
    }

    QuestionDelegate delegate;
};

TEST_F(QuestionnaireEndToEnd, AnonymousAndMultipleChoiceArriveInTheirOwnPlaces) {
    ASSERT_TRUE(relay.listening());
    configureRoom("chair");
    LoginManager chair(Features());
    ASSERT_TRUE(logInChair(chair));
    std::unique_ptr<ClientProcess> bobProcess = enter(chair, "bob", "Bob");
    ASSERT_TRUE(bobProcess);
    ClientProcess& bob = *bobProcess;

    struct Case {
        bool multiple, anonymous;
        // The client prints anonymous before multiple, the reverse of
        // QuestionnaireOptionsValue(multiple, anonymous); {true, false} therefore reads "0 1".
        const char* flags;  // as the other client reads them: anonymous, multiple
    };
    const Case cases[] = {{true, false, "0 1"}, {false, true, "1 0"}};

    // From the application to the other client.
    for (const Case& c : cases) {
        // Only lines after this index are searched, so an event left over from the previous case
        // cannot satisfy the wait.
        const size_t from = bob.lines().size();
        ASSERT_TRUE(chair.startQuestionnaire("Tea?", {"yes", "no"},
                                             QuestionnaireOptionsValue(c.multiple, c.anonymous)));
        EXPECT_EQ(bob.waitLine("EVENT QuestionStart", 10000, from),
                  std::string("EVENT QuestionStart chair Tea? ") + c.flags + " 2 yes no");
        chair.stopQuestionnaire(true);
    }

    // From the other client to the application.
    for (const Case& c : cases) {
        // Counts the starts seen so far, so the wait below passes only on this case's start.
        const size_t before = delegate.startList().size();
        const size_t from = bob.lines().size();
        // Arguments after "~" are the question, the anonymous flag, the multiple flag and the
        // choices; the second case sends "cmd question ~ Lunch? 1 0 a b c".
        bob.send(std::string("cmd question ~ Lunch? ") + (c.anonymous ? "1 " : "0 ") +
                 (c.multiple ? "1" : "0") + " a b c");
        ASSERT_EQ(bob.waitLine("RESULT question", 5000, from), "RESULT question 1");
        ASSERT_TRUE(runUntil([&] { return delegate.startList().size() > before; }));
        // The application side must report the same combined options number the chair would pass,
        // and a count of 3 for a, b and c.
        EXPECT_EQ(delegate.startList().back(),
                  "bob Lunch? 3 a,b,c options " +
                      std::to_string(QuestionnaireOptionsValue(c.multiple, c.anonymous)));
        chair.stopQuestionnaire(true);
    }

    chair.logout(false);
    bob.send("quit");
    EXPECT_EQ(bob.finish(), 0);
    EXPECT_TRUE(relay.failures().empty());
    chair.setDelegate(nullptr);
}

TEST_F(QuestionnaireEndToEnd, ReceiversAnswerAndANewcomerIsAskedAgain) {
    ASSERT_TRUE(relay.listening());
    configureRoom("chair");
    LoginManager chair(Features());
    ASSERT_TRUE(logInChair(chair));
    auto* info = dynamic_cast<QuestionnaireInfo*>(chair.questionnaireInfo());
    ASSERT_NE(info, nullptr);

    // Not anonymous (0), multiple (1), three choices: the options passed to startQuestionnaire
    // below.
    const std::string asked = "EVENT QuestionStart chair Lunch? 0 1 3 soup salad pasta";
    // Waits for the question, then sends a receipt naming the issuer and the receiver; the
    // issuer's issuedUsers list grows by one for each receipt, as the waits below check.
    auto acknowledge = [&](ClientProcess& client, const std::string& user, size_t from) {
        EXPECT_EQ(client.waitLine("EVENT QuestionStart", 10000, from), asked);
        client.send("cmd qreceived chair " + user);
        EXPECT_EQ(client.waitLine("RESULT qreceived", 5000, from), "RESULT qreceived 1");
    };
    // Counts every QuestionStart line in the client's whole output; rfind with position 0 is a
    // prefix test.
    auto questionStarts = [](const ClientProcess& client) {
        const auto lines = client.lines();
        return std::count_if(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.rfind("EVENT QuestionStart", 0) == 0; });
    };

    std::unique_ptr<ClientProcess> bob = enter(chair, "bob", "Bob");
    std::unique_ptr<ClientProcess> carol = enter(chair, "carol", "Carol");
    ASSERT_TRUE(bob && carol);
    ASSERT_TRUE(chair.startQuestionnaire("Lunch?", {"soup", "salad", "pasta"},
                                         QuestionnaireOptionsValue(true, false)));
    acknowledge(*bob, "bob", 0);
    acknowledge(*carol, "carol", 0);
    ASSERT_TRUE(runUntil([&] { return info->issuedUsers().size() == 2; }));
    // Going by the rates checked in the result window, bob's answer counts for soup and salad and
    // carol's only for salad.
    bob->send("cmd answer chair 2 12");
    ASSERT_TRUE(runUntil([&] { return info->answeredUserCnt() == 1; }));  // answers listed in arrival order
    carol->send("cmd answer chair 1 2");
    ASSERT_TRUE(runUntil([&] { return info->answeredUserCnt() == 2; }));

    // A newcomer announces itself and is asked; bob, who answered, is not asked again.
    bob->send("cmd freemsg 10006 ~");
    // Bob's announcement must be processed before dave enters, so a stray second question to bob
    // would already be in his output when questionStarts counts it.
    ASSERT_EQ(bob->waitLine("RESULT freemsg", 5000), "RESULT freemsg 1");
    std::unique_ptr<ClientProcess> dave = enter(chair, "dave", "Dave");
    ASSERT_TRUE(dave);
    // Starting from here, dave's question must be one that arrives after his own announcement, not
    // one delivered while he was entering.
    const size_t daveFrom = dave->lines().size();
    dave->send("cmd freemsg 10006 ~");
    acknowledge(*dave, "dave", daveFrom);
    ASSERT_TRUE(runUntil([&] { return info->issuedUsers().size() == 3; }));
    EXPECT_EQ(questionStarts(*bob), 1);
    EXPECT_EQ(questionStarts(*carol), 1);

    // The issuer's result window.
    ensureQtApplication();
    Localization::setLanguage("en");
    // Rates are taken over the three users who acknowledged: two of three answered gives 66.7%,
    // soup 1/3 from bob, salad 2/3, pasta none.
    QuesResultWindowController window(info);
    EXPECT_EQ(window.answerRateAllLbl()->text(), "Response rate: 2/3 (66.7%)");
    EXPECT_EQ(window.answerRateLbl(0)->text(), "1/3 (33.3%)");
    EXPECT_EQ(window.answerRateLbl(1)->text(), "2/3 (66.7%)");
    EXPECT_EQ(window.answerRateLbl(2)->text(), "0/3 (0.0%)");
    // The tooltip shows the choice in angle brackets, then each answerer as Name(user) followed by
    // a space, bob first because his answer arrived first.
    EXPECT_EQ(window.answerIndicator(1)->toolTip(), "<salad>\nBob(bob) Carol(carol) ");

    // The deadline reaches every receiver that acknowledged.
    chair.stopQuestionnaire(false);
    for (ClientProcess* c : {bob.get(), carol.get(), dave.get()})
        EXPECT_EQ(c->waitLine("EVENT QuestionStop", 10000), "EVENT QuestionStop chair");
    // The window holds info from chair, so it is closed before the chair logs out.
    window.closeWindowForce();

    chair.logout(false);
    for (ClientProcess* c : {bob.get(), carol.get(), dave.get()}) {
        c->send("quit");
        EXPECT_EQ(c->finish(), 0);
    }
    EXPECT_TRUE(relay.failures().empty());
    chair.setDelegate(nullptr);
}

}  // namespace
}  // namespace login_test
