// Questionnaires as other participants send them: a received questionnaire
// (question and choices), and at the issuer the receipts and answers (each a
// count and a text of choice digits), then the result window's texts. An
// answer never weighs more than one honest answer: each receiver counts once,
// each choice at most once per receiver, a single selection at most one.
#include <fuzzer/FuzzedDataProvider.h>

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>

#include "FuzzSupport.h"
#include "chat/QuestionnaireText.h"
#include "model/QuestionnaireInfo.h"

namespace {

QString Text(FuzzedDataProvider& in, size_t max) {
    return QString::fromUtf8(in.ConsumeRandomLengthString(max));
}

// A broken promise: said, then the input is kept as a crash.
#define Check(holds) ((holds) ? void(0) : quorix::fuzz::Broken(#holds, __FILE__, __LINE__))

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    QuestionnaireInfo q;

    // A receiver: the questionnaire as another participant issued it.
    const QString issuer = Text(in, 64);
    const QString question = Text(in, 256);
    QStringList received;
    for (int n = in.ConsumeIntegralInRange(0, 8); n > 0; --n) received << Text(in, 64);
    q.startQuestionnaire(issuer, question, received, in.ConsumeIntegral<int>());
    quorix::fuzz::Count(size_t(q.snapshot().choices.size()));

    // The issuer: a local questionnaire, then what the receivers send.
    const bool multiple = in.ConsumeBool();
    const int choiceCount = in.ConsumeIntegralInRange(2, 5);
    QStringList choices;
    for (int i = 0; i < choiceCount; ++i) choices << QString::number(i + 1);
    q.resetQuestionnaire();
    q.startQuestionnaire(std::nullopt, QStringLiteral("Q"), choices, QuestionnaireOptionsValue(multiple, false));
    std::set<QString> receivers;
    while (in.remaining_bytes() > 0) {
        const QString user = Text(in, 16);
        switch (in.ConsumeIntegralInRange(0, 3)) {
            case 0:
                q.setQuestionnaireReceiver(user, Text(in, 32));
                receivers.insert(user);
                break;
            case 1: {
                const int count = in.ConsumeIntegral<int>();
                q.recvQuestionnaireAnswer(user, count, Text(in, 32));
                break;
            }
            case 2:
                quorix::fuzz::Count(size_t(QuestionnaireText::choiceRateText(in.ConsumeIntegral<int>(),
                                                                             in.ConsumeIntegral<int>())
                                               .size()));
                break;
            default:
                quorix::fuzz::Count(
                    size_t(QuestionnaireText::responseRateText(Text(in, 16), in.ConsumeIntegral<int>(),
                                                               in.ConsumeIntegral<int>())
                               .size()));
                break;
        }
    }

    const QuestionnaireInfo::Snapshot s = q.snapshot();
    Check(s.answeredUserCnt <= int(receivers.size()));
    Check(s.answeredCnt <= s.answeredUserCnt * (multiple ? choiceCount : 1));
    int listed = 0;
    for (const QStringList& chose : s.answeredUsers) {
        Check(std::set<QString>(chose.begin(), chose.end()).size() == size_t(chose.size()));
        listed += int(chose.size());
        quorix::fuzz::Count(size_t(QuestionnaireText::choiceRateText(chose.size(), s.answeredCnt).size()));
    }
    Check(listed == s.answeredCnt);
    return 0;
}
