#pragma once

// A button of the floor lists: a fixed width that holds its title at the
// normal font, so a title wider than the button is drawn on as many lines as
// it needs (broken between words, or between characters where a script has no
// spaces) instead of being cut at the edges.

#include <QPushButton>

class FloorListButton : public QPushButton {
    Q_OBJECT

public:
    explicit FloorListButton(const QString& title, QWidget* parent = nullptr);

    // Where the title is drawn inside a button of this width.
    QRect titleRect() const;
    // The height a button of this width needs to show `title` whole.
    int heightFor(const QString& title) const;
    static constexpr int kTitleFlags = Qt::AlignCenter | Qt::TextWordWrap;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect contentsFor(const QRect& bounds) const;
};
