// Text-box lines and private messages as other participants send them: the
// received block read into its fields, the line the text box keeps, the
// bubble's markup, the heading and the chat file. A participant's text never
// becomes markup: every '<' of the bubble is one of its own tags or a line
// break. (The bubble's layout is the toolkit's; fonts loaded on demand would
// read as leaks here.)
#include <fuzzer/FuzzedDataProvider.h>

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "chat/ChatBubbleList.h"
#include "chat/ChatText.h"
#include "model/TextBoxData.h"
#include "services/QuorixUtils.h"

namespace {

// A broken promise: said, then the input is kept as a crash.
#define Check(holds) ((holds) ? void(0) : quorix::fuzz::Broken(#holds, __FILE__, __LINE__))

qsizetype LineBreaks(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text.count(QLatin1Char('\n')) + text.count(QChar(0x2028));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int units = in.ConsumeIntegralInRange(-1, 600);
    const QString block = QString::fromUtf8(in.ConsumeRemainingBytesAsString());

    // The block as the core hands it ("Type", "SrceUserName", "Message" lines).
    const QVariantMap fields = QuorixUtils::analyzeMessageData(block);
    const auto line = std::make_shared<TextBoxData>(fields);
    quorix::fuzz::Count(size_t(ChatText::makeSaveTextFormat({line, nullptr}).size()));

    // What the text box keeps of a line, and the line ends it writes.
    const QString cut = ChatText::cutToUnits(line->message(), units);
    Check(cut.size() <= std::max(units, 0));
    Check(!ChatText::hasUtf8Form(line->message()) || ChatText::hasUtf8Form(cut));
    quorix::fuzz::Count(size_t(ChatText::replaceLineSeparators(cut).size()) + ChatText::isBlank(cut));

    // The bubble: the text is escaped, its line ends become breaks.
    ChatBubbleItem item{line->name(), QDateTime(), line->message().left(4096), false};
    const QString html = ChatBubbleList::chatHtml(item);
    Check(html.count(QLatin1Char('<')) == 6 + LineBreaks(item.message));
    return 0;
}
