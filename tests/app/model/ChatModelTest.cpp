// The chat models as core threads and windows use them at once: lines and
// messages appended by several threads while a reader takes snapshots, and
// the questionnaire's tally.
#include <gtest/gtest.h>

#include <QDateTime>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "model/MessageInfo.h"
#include "model/QuestionnaireInfo.h"
#include "model/SharedArray.h"
#include "model/TextBoxData.h"

namespace {

// Six writers; the line test gives each 400 lines, 2400 in all.
constexpr int kWriters = 6;
constexpr int kLinesEach = 400;

TEST(ChatModel, LinesAppendedByManyThreadsReachTheReaderWholeAndInOrder) {
    // Each line's name is its writer's index and its message the line's position in that writer's
    // sequence, so a snapshot can be checked whatever the interleaving.
    SharedArray<TextBoxData> lines;
    std::atomic<int> running{kWriters};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&lines, &running, w] {
            const QString name = QString::number(w);
            for (int i = 0; i < kLinesEach; ++i)
                lines.append(std::make_shared<TextBoxData>(name, QDateTime(), QString::number(i), false));
            --running;
        });
    }
    // The reader checks every snapshot: each writer's lines appear in the
    // order written, with nothing torn or missing in between.
    size_t snapshots = 0;
    bool consistent = true;
    // Keeps snapshotting until every writer is done, and at least once even if they all finish
    // first.
    while (running.load() > 0 || snapshots == 0) {
        // Per writer, the sequence number its next line must carry within this snapshot.
        std::vector<int> next(kWriters, 0);
        for (const auto& line : lines.snapshot()) {
            const int w = line->name().toInt();
            // A gap or reordering in any snapshot clears consistent for good; the loop does not
            // stop early.
            consistent = consistent && line->message().toInt() == next[size_t(w)];
            ++next[size_t(w)];
        }
        ++snapshots;
    }
    for (auto& t : writers) t.join();
    EXPECT_TRUE(consistent);
    // After the joins all 2400 lines must be present, and clear must empty the array.
    EXPECT_EQ(lines.count(), size_t(kWriters * kLinesEach));
    lines.clear();
    EXPECT_TRUE(lines.snapshot().empty());
}

TEST(ChatModel, ThreadsForOnePartnerAreMadeOnceWhateverTheRace) {
    SharedArray<MessageInfo> threads;
    const UserInfo bob("bob", "Bob", "S0");
    auto sender = std::make_shared<UserInfo>("bob", "Bob", "S0");
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&] {
            for (int i = 0; i < 100; ++i) {
                // The check and the append must act as one step: six threads race 100 times each,
                // and only one MessageInfo for bob may result, holding all 600 messages.
                auto thread = threads.firstOrAppend(
                    [](const MessageInfo& m) { return m.destUser()->userId() == "bob"; },
                    [&bob] { return std::make_shared<MessageInfo>(bob); });
                thread->addMessage(std::make_shared<MessageData>(sender, QDateTime(), QString::number(i)));
                (void)thread->messages().size();
            }
        });
    }
    for (auto& t : writers) t.join();
    ASSERT_EQ(threads.count(), 1u);
    const auto thread = threads.snapshot()[0];
    EXPECT_EQ(thread->messages().size(), size_t(kWriters * 100));
    EXPECT_NE(thread->destUser().get(), sender.get()) << "the partner is a copy of his record";
    // The map's Message entry becomes the text, and the sender is taken as the thread's partner
    // bob.
    thread->addMessageFromData({{"Message", "from the data"}});
    EXPECT_EQ(thread->messages().back()->message(), "from the data");
    EXPECT_EQ(thread->messages().back()->user()->userId(), "bob");
}

TEST(ChatModel, AnAnswerWithoutChoicesCountsItsSenderOnce) {
    QuestionnaireInfo q;
    q.startQuestionnaire(std::nullopt, "Q", {"a", "b"}, QuestionnaireOptionsValue(true, false));
    q.setQuestionnaireReceiver("eve", "Eve");
    // An answer with count 0 and no text still marks eve as answered; her second answer is
    // ignored, so no choice is tallied.
    q.recvQuestionnaireAnswer("eve", 0, "");
    q.recvQuestionnaireAnswer("eve", 1, "1");
    EXPECT_EQ(q.answeredUserCnt(), 1);
    EXPECT_EQ(q.answeredCnt(), 0);
    EXPECT_EQ(q.answeredUsers(), (std::vector<QStringList>{{}, {}}));
    EXPECT_TRUE(q.issuedUsers().at("eve").answered);
}

TEST(ChatModel, TheIssuerTakesOnlyFirstAnswersOfRecordedReceivers) {
    QuestionnaireInfo q;
    // QuestionnaireOptionsValue's first flag is multiple selection and its second anonymity, as
    // the checks below show.
    q.startQuestionnaire(std::nullopt, "Q", {"a", "b", "c"}, QuestionnaireOptionsValue(true, true));
    q.setQuestionnaireReceiver("ann", "Ann");
    q.setQuestionnaireReceiver("bob", "Bob");
    q.setQuestionnaireReceiver("dan", "Dan");  // answers only after the stop
    struct Answer {
        const char* who;
        int count;
        const char* text;
    };
    // ann picks choices 1 and 3 and her second answer is ignored; zed was never recorded; in bob's
    // 9x2 the 9 is out of range and x no digit, leaving 2. That gives 2 users and 3 tallies: a and
    // c for ann, b for bob.
    for (const Answer& a :
         {Answer{"ann", 2, "13"}, Answer{"ann", 1, "2"}, Answer{"zed", 1, "1"}, Answer{"bob", 3, "9x2"}})
        q.recvQuestionnaireAnswer(a.who, a.count, a.text);
    EXPECT_EQ(q.answeredUserCnt(), 2);
    EXPECT_EQ(q.answeredCnt(), 3) << "digits outside the choices are skipped";
    EXPECT_EQ(q.answeredUsers(), (std::vector<QStringList>{{"ann"}, {"bob"}, {"ann"}}));
    // Stored answers are the chosen digits, 1-based, in the order sent.
    EXPECT_EQ(q.issuedUserAnswers().at("ann"), (QList<int>{1, 3}));
    EXPECT_TRUE(QuestionnaireIsAnonymous(q.options()));
    EXPECT_TRUE(QuestionnaireIsMultiple(q.options()));

    q.stopQuestionnaire();
    // dan is a recorded receiver, but the questionnaire is stopped.
    q.recvQuestionnaireAnswer("dan", 1, "2");
    EXPECT_EQ(q.answeredUserCnt(), 2) << "answers after the stop leave the counts unchanged";
    EXPECT_EQ(q.answeredCnt(), 3);
    EXPECT_EQ(q.answeredUsers(), (std::vector<QStringList>{{"ann"}, {"bob"}, {"ann"}}));
    q.setQuestionnaireReceiver("cid", "Cid");
    EXPECT_EQ(q.issuedUsers().count("cid"), 0u) << "no receivers after the stop";
    q.resetQuestionnaire();
    EXPECT_EQ(q.status(), QUESTIONNAIRE_STATUS_NONE);
    EXPECT_TRUE(q.issuedUsers().empty());

    // A received questionnaire keeps no receiver table.
    q.startQuestionnaire(QString("boss"), "Q2", {"x", "y"}, 0);
    q.setQuestionnaireReceiver("ann", "Ann");
    EXPECT_TRUE(q.issuedUsers().empty());
    EXPECT_EQ(q.issuedUserId(), "boss");
}

// Any participant can send any answer text: it weighs no more than one
// honest answer.
TEST(ChatModel, AnAnswerCountsEachChoiceOnceAndASingleSelectionOneChoice) {
    struct Case {
        bool multiple;
        int count;
        const char* text;
        int answeredCnt;
        std::vector<QStringList> users;
    };
    // A single selection keeps only the first valid digit ("123" gives a, "9x2" gives b); a
    // multiple one tallies each choice once however often it repeats ("31313" gives a and c, 2).
    const Case cases[] = {
        {false, 3, "111", 1, {{"ann"}, {}, {}}},
        {false, 3, "123", 1, {{"ann"}, {}, {}}},
        {false, 3, "9x2", 1, {{}, {"ann"}, {}}},
        {true, 3, "111", 1, {{"ann"}, {}, {}}},
        {true, 5, "31313", 2, {{"ann"}, {}, {"ann"}}},
        {true, 3, "123", 3, {{"ann"}, {"ann"}, {"ann"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.multiple ? "multiple " : "single ") + c.text);
        QuestionnaireInfo q;
        q.startQuestionnaire(std::nullopt, "Q", {"a", "b", "c"}, QuestionnaireOptionsValue(c.multiple, false));
        q.setQuestionnaireReceiver("ann", "Ann");
        q.recvQuestionnaireAnswer("ann", c.count, c.text);
        EXPECT_EQ(q.answeredUserCnt(), 1);
        EXPECT_EQ(q.answeredCnt(), c.answeredCnt);
        EXPECT_EQ(q.answeredUsers(), c.users);
    }
}

TEST(ChatModel, AReceiptSentAgainKeepsTheAnswerSoNobodyVotesTwice) {
    QuestionnaireInfo q;
    q.startQuestionnaire(std::nullopt, "Q", {"a", "b"}, QuestionnaireOptionsValue(false, false));
    q.setQuestionnaireReceiver("ann", "Ann");
    q.recvQuestionnaireAnswer("ann", 1, "1");
    // A second receipt for ann updates her name but keeps her answered state, so the repeated
    // answer is not counted.
    q.setQuestionnaireReceiver("ann", "Ann Lee");
    q.recvQuestionnaireAnswer("ann", 1, "1");
    EXPECT_EQ(q.answeredUserCnt(), 1);
    EXPECT_EQ(q.answeredCnt(), 1);
    EXPECT_EQ(q.answeredUsers(), (std::vector<QStringList>{{"ann"}, {}}));
    EXPECT_EQ(q.issuedUsers().at("ann").userName, "Ann Lee");
    EXPECT_EQ(q.issuedUserAnswers().at("ann"), QList<int>{1});
}

TEST(ChatModel, AReceivedQuestionnaireReplacesTheQuestionButKeepsTheTallyUntilTheNextIssue) {
    QuestionnaireInfo q;
    q.startQuestionnaire(std::nullopt, "Q", {"a", "b"}, QuestionnaireOptionsValue(true, false));
    q.setQuestionnaireReceiver("ann", "Ann");
    q.recvQuestionnaireAnswer("ann", 2, "12");
    EXPECT_EQ(q.answeredCnt(), 2);

    // Receiving boss's questionnaire replaces question, choices and options, while the receivers
    // and counts of the one issued here stay.
    q.startQuestionnaire(QString("boss"), "Other", {"x", "y", "z"}, QuestionnaireOptionsValue(false, true));
    QuestionnaireInfo::Snapshot s = q.snapshot();
    EXPECT_EQ(s.status, QUESTIONNAIRE_STATUS_RUNNING);
    EXPECT_EQ(s.issuedUserId, "boss");
    EXPECT_EQ(s.question, "Other");
    EXPECT_EQ(s.choices, (QStringList{"x", "y", "z"}));
    EXPECT_TRUE(QuestionnaireIsAnonymous(s.options));
    EXPECT_TRUE(s.issuedHere) << "the receivers stay";
    EXPECT_EQ(s.issuedUsers.count("ann"), 1u);
    EXPECT_EQ(s.answeredUserCnt, 1);
    EXPECT_EQ(s.answeredCnt, 2);

    // Reset empties question, choices and the per-choice lists and clears issuedHere, yet counts
    // and options remain.
    q.resetQuestionnaire();
    s = q.snapshot();
    EXPECT_EQ(s.status, QUESTIONNAIRE_STATUS_NONE);
    EXPECT_TRUE(s.question.isEmpty());
    EXPECT_TRUE(s.choices.isEmpty());
    EXPECT_FALSE(s.issuedHere);
    EXPECT_TRUE(s.answeredUsers.empty());
    EXPECT_EQ(s.answeredUserCnt, 1) << "the counts stay until the next issue";
    EXPECT_EQ(s.answeredCnt, 2);
    EXPECT_TRUE(QuestionnaireIsAnonymous(s.options));

    // Only a new issue from here zeroes the counts and sizes the per-choice lists to the new
    // choices.
    q.startQuestionnaire(std::nullopt, "New", {"a", "b"}, 0);
    EXPECT_EQ(q.answeredUserCnt(), 0);
    EXPECT_EQ(q.answeredCnt(), 0);
    EXPECT_EQ(q.answeredUsers(), (std::vector<QStringList>{{}, {}}));
}

// Six threads each record and answer for 50 distinct receivers while reading the answer map; all
// 300 must be counted.
TEST(ChatModel, ReceiptsAndAnswersFromManyThreadsAreAllCounted) {
    QuestionnaireInfo q;
    q.startQuestionnaire(std::nullopt, "Q", {"a", "b"}, 0);
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&q, w] {
            for (int i = 0; i < 50; ++i) {
                const QString id = QString("%1-%2").arg(w).arg(i);
                q.setQuestionnaireReceiver(id, id);
                // Odd i picks choice 2 and even i choice 1, one choice per receiver.
                q.recvQuestionnaireAnswer(id, 1, i % 2 ? "2" : "1");
                (void)q.issuedUserAnswers().size();
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(q.answeredUserCnt(), kWriters * 50);
    const auto users = q.answeredUsers();
    // With one choice per user, the two per-choice lists together must hold all 300 names.
    EXPECT_EQ(users[0].size() + users[1].size(), size_t(kWriters * 50));
}

}  // namespace
