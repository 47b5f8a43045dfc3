/*
 * Draws a push button's title itself, wrapped inside the style's contents area, and works out how
 * high the button must be to hold it. contentsFor asks the current style for the contents
 * rectangle of given bounds and trims kTitleInset from each side; painting and measuring both go
 * through it, so the width used to draw a title matches the width used to size it.
 */
#include "conference/FloorListButton.h"

#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>

namespace {
// Space kept free between the title and the button's frame on each side.
constexpr int kTitleInset = 2;
// The shortest button: one line of the title.
constexpr int kMinHeight = 20;
}  // namespace

FloorListButton::FloorListButton(const QString& title, QWidget* parent) : QPushButton(title, parent) {}

QRect FloorListButton::contentsFor(const QRect& bounds) const {
    QStyleOptionButton option;
    option.initFrom(this);
    option.rect = bounds;
    option.features = QStyleOptionButton::None;
    const QRect inside = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    return inside.adjusted(kTitleInset, 0, -kTitleInset, 0);
}

QRect FloorListButton::titleRect() const {
    return contentsFor(rect());
}

// The style's vertical frame is measured at kMinHeight and added to the wrapped text height; the
// 10000-high box keeps boundingRect from clipping lines. Example: a frame of 6 and two 16-high
// lines give 38.
int FloorListButton::heightFor(const QString& title) const {
    const QRect bounds(0, 0, width(), kMinHeight);
    const QRect inside = contentsFor(bounds);
    const int frame = bounds.height() - inside.height();
    const QRect text = fontMetrics().boundingRect(QRect(0, 0, inside.width(), 10000), kTitleFlags, title);
    return std::max(kMinHeight, text.height() + frame);
}

void FloorListButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString title = option.text;
    // With the text cleared the style draws only the button's frame, so its own label does not
    // overlap the wrapped title drawn below.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(titleRect(), kTitleFlags, title);
}
