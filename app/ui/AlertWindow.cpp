/*
 * Builds and runs one alert window. The static helpers turn the message's measured height into the
 * window, message and button rectangles. The constructor shows the window and then adds the
 * buttons inside it. The window's close report clears every pointer to the window before telling
 * the alert delegate. The timer only asks the window to close, so that close goes through the same
 * report as any other.
 */
#include "ui/AlertWindow.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cmath>

#include "platform/MainBundle.h"
#include "platform/View.h"
#include "services/Common.h"

// The content is the text height plus 60, centred on the screen; for a 1440×900 screen and 40 of
// text the rectangle is 445.5×100 at (497.25, 400).
QRectF AlertWindow::contentRectFor(QSizeF screenSize, double textHeight) {
    const double height = 60 + textHeight;
    return QRectF(screenSize.width() / 2 - kContentWidth / 2, screenSize.height() / 2 - height / 2, kContentWidth,
                  height);
}

// The message starts 20 in from the left, which leaves 20 on the right of the 445.5 width; it sits
// 35 up when a button row is below it and 30 up without one.
QRectF AlertWindow::messageFrameFor(double textHeight, bool hasButtonLabel) {
    return QRectF(20, hasButtonLabel ? 35 : 30, kMessageWidth, textHeight);
}

// Each slot is a fifth of the width plus 10, counted leftwards from the right edge: for 445.5 a
// slot is 99.1 wide, slot 1 starts at 346.4 and slot 2 at 247.3.
QRectF AlertWindow::buttonFrameFor(double contentWidth, int index) {
    const double width = contentWidth / 5 + 10;
    return QRectF(contentWidth - index * width, 3, width, 30);
}

// For the slot (346.4, 3, 99.1, 30) the body is (352.4, 10, 87.1, 20).
QRectF AlertWindow::buttonBodyFor(const QRectF& frame) {
    constexpr double kSide = 6, kBottom = 7, kTop = 3;
    return QRectF(frame.x() + kSide, frame.y() + kBottom, frame.width() - 2 * kSide, frame.height() - kBottom - kTop);
}

double AlertWindow::heightForMessageStr(const QString& text, const QFont& font, double width) {
    return Common::heightForMessageStr(text, font, width);
}

AlertWindow::AlertWindow(QObject* target, const QString& msg, const std::optional<QString>& leftLabel,
                         Action leftSel, const std::optional<QString>& rightLabel, Action rightSel) {
    const QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const double textHeight = heightForMessageStr(msg, font, kMessageWidth);
    const QRectF screen = Window::mainScreenFrame();
    // The window is sized from the text height measured just above, so the label frame set below
    // holds the whole wrapped message.
    window_ = new Window(contentRectFor(screen.size(), textHeight), WindowStyleTitled | WindowStyleClosable);
    window_->setDelegate(this);
    // The window frees itself after closing; windowWillClose forgets it, so the destructor deletes
    // it only while it is still open.
    window_->setReleasedWhenClosed(true);
    window_->setTitle(MainBundle::name());
    // Kept above the other windows, as the warnings are: a window of the
    // program raised or shown anew after it (a webinar's layout shows the
    // conference window anew) would otherwise hide a question or a problem
    // that stays until the user answers or closes it.
    window_->setLevel(AboveAllWindowLevel);

    messageView_ = new QLabel(msg);
    messageView_->setObjectName(QStringLiteral("alertMessage"));
    messageView_->setFont(font);
    messageView_->setWordWrap(true);
    messageView_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    messageView_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    messageView_->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    View::setFrameOf(messageView_, messageFrameFor(textHeight, leftLabel.has_value() || rightLabel.has_value()));
    window_->contentView()->addSubview(messageView_);

    window_->orderFrontRegardless();
    window_->makeKeyAndOrderFront();

    // Buttons are made after the window exists because their slots are computed from its frame
    // width.
    if (leftLabel) {
        makeAlertButton(target, 1, *leftLabel, std::move(leftSel));
    }
    if (rightLabel) {
        makeAlertButton(target, 2, *rightLabel, std::move(rightSel));
    }
}

// The delegate link is cut before the delete, so the window holds no pointer back to this object
// while it goes.
AlertWindow::~AlertWindow() {
    if (window_ != nullptr) {
        window_->setDelegate(nullptr);
        delete window_;
    }
}

QPushButton* AlertWindow::makeAlertButton(QObject* target, int index, const QString& name, Action sel) {
    // Returns null once the window has closed, since windowWillClose clears window_.
    if (window_ == nullptr) {
        return nullptr;
    }
    auto* button = new QPushButton(name);
    button->setObjectName(QStringLiteral("alertButton%1").arg(index));
    View::setFrameOf(button, buttonBodyFor(buttonFrameFor(window_->frame().width(), index)));
    // The QPointer turns null if the target is destroyed. hasTarget keeps a null target from
    // reading as a destroyed one, so the action of a null target always runs.
    QPointer<QObject> guard(target);
    const bool hasTarget = target != nullptr;
    connect(button, &QPushButton::clicked, this, [guard, hasTarget, sel = std::move(sel)] {
        if (sel && (!hasTarget || guard)) {
            sel();
        }
    });
    window_->contentView()->addSubview(button);
    buttons_.append(button);
    return button;
}

void AlertWindow::setTimer(double seconds) {
    // A zero or negative time leaves any running timer alone.
    if (seconds <= 0) {
        return;
    }
    // A running timer is stopped, so only the newest one closes the window.
    if (mTimer_ != nullptr) {
        mTimer_->stop();
        mTimer_->deleteLater();
    }
    mTimer_ = new QTimer(this);
    mTimer_->setSingleShot(true);
    connect(mTimer_, &QTimer::timeout, this, &AlertWindow::closeSelfWindow);
    // The time is rounded to milliseconds: 1.5 seconds becomes 1500.
    mTimer_->start(int(std::lround(seconds * 1000)));
}

bool AlertWindow::isTimerRunning() const { return mTimer_ != nullptr && mTimer_->isActive(); }

void AlertWindow::closeSelfWindow() {
    if (window_ != nullptr) {
        window_->closeWindow();
    }
}

void AlertWindow::windowWillClose(Window* window) {
    (void)window;
    if (mTimer_ != nullptr) {
        mTimer_->stop();
    }
    // The window deletes itself once closed; the report may release this controller.
    Window* closing = window_;
    // window() and messageView() read null from here on, so makeAlertButton and closeSelfWindow do
    // nothing after the close.
    window_ = nullptr;
    messageView_ = nullptr;
    buttons_.clear();
    if (closing != nullptr) {
        // The closing window is detached so that it reports to this object only this once.
        closing->setDelegate(nullptr);
    }
    if (alertDelegate_ != nullptr) {
        alertDelegate_->onCloseAlertWindow(this);
    }
}
