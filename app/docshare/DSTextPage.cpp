/*
 * Converts Shift_JIS bytes to a QString and draws plain text into a white picture the width of the
 * page view. heightForStringDrawing and render lay out the text in the same way through prepare,
 * so the measured height matches the drawn one.
 */
#include "docshare/DSTextPage.h"

#include <iconv.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QTextDocument>
#include <QTextOption>
#include <cerrno>
#include <cmath>
#include <vector>

std::optional<QString> DSTextPage::decodeShiftJis(const QByteArray& data) {
    iconv_t cd = iconv_open("UTF-8", "SHIFT_JIS");
    if (cd == iconv_t(-1)) return std::nullopt;
    // Each Shift_JIS byte yields at most three UTF-8 bytes, so three times the input plus a little
    // spare always holds the output; 10 input bytes get a 34-byte buffer.
    std::vector<char> out(size_t(data.size()) * 3 + 4);
    char* in = const_cast<char*>(data.constData());
    size_t inLeft = size_t(data.size());
    char* dst = out.data();
    size_t outLeft = out.size();
    const size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    // An invalid or truncated sequence makes iconv fail, and any unread input also rejects the
    // whole text. Empty input converts to an empty string.
    if (rc == size_t(-1) || inLeft != 0) return std::nullopt;
    // The decoded length is the part of the buffer that iconv wrote: its size less the space it
    // left unused.
    return QString::fromUtf8(out.data(), qsizetype(out.size() - outLeft));
}

namespace {
// The text wraps at word boundaries, or anywhere when a word is longer than the width. The width
// is set last, after the text, so the layout uses it.
void prepare(QTextDocument& doc, const QString& text, double width) {
    doc.setDocumentMargin(0);
    doc.setDefaultFont(QApplication::font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    doc.setDefaultTextOption(option);
    doc.setPlainText(text);
    doc.setTextWidth(width);
}
}  // namespace

double DSTextPage::heightForStringDrawing(const QString& text, double width) {
    QTextDocument doc;
    prepare(doc, text, width);
    return doc.size().height();
}

QImage DSTextPage::render(const QString& text, double width) {
    const int w = int(std::floor(width));
    // The width is rounded down and the height up, so a width of 0.7 gives 0 columns and a null
    // picture.
    const int h = int(std::ceil(heightForStringDrawing(text, width)));
    QTextDocument doc;
    prepare(doc, text, width);
    if (w <= 0 || h <= 0) return QImage();
    QImage picture(w, h, QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull()) return QImage();
    picture.fill(Qt::white);
    QPainter painter(&picture);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::black);
    doc.documentLayout()->draw(&painter, context);
    return picture;
}
