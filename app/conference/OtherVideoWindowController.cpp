/*
 * Hosts the speakers' grid, which belongs to the conference window, in a separate titled,
 * resizable window with a toolbar strip holding a pin button. The constructor reads the stored pin
 * state and then builds the window from the stored frame or from the middle of baseRect, adding
 * the toolbar and the grid. The pin toggles the window level between above-all and normal and
 * saves it at once. As the window's delegate, the controller keeps resizes at the grid's minimum
 * and stores the frame and pin state on close. The destructor takes the grid back out before
 * deleting the window.
 */
#include "conference/OtherVideoWindowController.h"

#include <QIcon>
#include <QPixmap>
#include <QPushButton>
#include <algorithm>

#include "conference/AutoAlignmentView.h"
#include "platform/Localization.h"
#include "platform/MainBundle.h"
#include "platform/UserDefaults.h"

namespace {
// The stored rect holds the grid's size without the toolbar strip; initWindow adds kToolbarHeight
// back.
const QString kKeyDispFrame = QStringLiteral("KeyDispFrameForManyOtherWindow");
const QString kKeyDispMode = QStringLiteral("KeyDispModeForManyOtherWindow");
const QString kToolbarIdentifier = QStringLiteral("OTHERVIDEOWINDOW_TOOLBAR");
const QString kPinItemIdentifier = QStringLiteral("too_item_pushpin");
const QString kPinLabel = QStringLiteral("最前面表示 オン/オフ");
}  // namespace

OtherVideoWindowController::OtherVideoWindowController(const QRectF& baseRect, AutoAlignmentView* content,
                                                       QObject* parent)
    : QObject(parent), content_(content) {
    // isDispFront_ has to be read before initWindow, because the window level and the pin button's
    // picture are set from it there.
    loadDispMode(false);  // no toolbar yet: the pin button takes the state when it is made
    initWindow(baseRect);
}

OtherVideoWindowController::~OtherVideoWindowController() {
    if (window_ != nullptr) {
        // Clearing the delegate first keeps the window from calling into a controller that is
        // being destroyed.
        window_->setDelegate(nullptr);
        // The grid belongs to the conference window.
        if (content_ != nullptr && content_->window() == window_) {
            // The grid is unparented only while it still sits in this window; Qt deletes a
            // widget's children with it, so this keeps the grid alive.
            content_->hide();
            content_->setParent(nullptr);
        }
        delete window_;
    }
}

// Width is raised to the minimum width, and height so that the part below the title strip reaches
// the minimum height. Example: proposed 300x200, min 400x250, title 36 gives 400x286.
QSizeF OtherVideoWindowController::constrainResize(QSizeF proposed, QSizeF minViewSize, double titleHeight) {
    const double width = std::max(proposed.width(), minViewSize.width());
    double height = proposed.height();
    if (minViewSize.height() > height - titleHeight) {
        height = minViewSize.height() + titleHeight;
    }
    return QSizeF(width, height);
}

QRectF OtherVideoWindowController::loadWindowFrame() {
    const QVariant stored = UserDefaults::standard().objectForKey(kKeyDispFrame);
    // A missing or non-rect value yields a null rect of zero size, which initWindow treats as
    // nothing stored.
    if (stored.typeId() != QMetaType::QRectF && stored.typeId() != QMetaType::QRect) {
        return QRectF();
    }
    return stored.toRectF();
}

void OtherVideoWindowController::initWindow(const QRectF& baseRect) {
    QRectF rect = loadWindowFrame();
    if (rect.width() <= 0 || rect.height() <= 0) {
        // Without a stored frame the window takes the middle half of the base rect; base
        // 0,0,1200,800 gives 300,200,600,400.
        rect = QRectF(baseRect.x() + baseRect.width() / 4, baseRect.y() + baseRect.height() / 4,
                      baseRect.width() / 2, baseRect.height() / 2);
    }
    // The toolbar strip sits above the grid, so the window is that much higher.
    const QRectF frame(rect.x(), rect.y(), rect.width(), rect.height() + kToolbarHeight);
    window_ = new Window(frame, WindowStyleTitled | WindowStyleMiniaturizable | WindowStyleResizable);
    window_->setObjectName(QStringLiteral("otherVideoWindow"));
    window_->setDelegate(this);
    window_->setTitle(LocalizedString("dfMANYMTG_SPEAKERWINDOW"));
    // The container has to have the full frame size before makeToolbar and setContentView lay out
    // from its width and height.
    window_->contentView()->resize(int(frame.width()), int(frame.height()));
    makeToolbar(kToolbarIdentifier);
    setContentView();
    window_->setLevel(isDispFront_ ? AboveAllWindowLevel : NormalWindowLevel);
}

void OtherVideoWindowController::makeToolbar(const QString& identifier) {
    View* container = window_->contentView();
    toolbar_ = new View(container);
    toolbar_->setObjectName(identifier);
    View::setFrameOf(toolbar_,
                     QRectF(0, container->height() - kToolbarHeight, container->width(), kToolbarHeight));
    toolbar_->setAutoresizingMask(ViewWidthSizable | ViewMinYMargin);
    // Items run left to right from x 4 with 4-point gaps and are centred vertically. The 48x36 pin
    // button lands at (4, (kToolbarHeight - 36) / 2).
    double x = 4;
    for (const QString& item : toolbarDefaultItemIdentifiers()) {
        QWidget* widget = toolbarItemForIdentifier(item);
        // Identifiers without a widget give null and are skipped without taking space.
        if (widget != nullptr) {
            widget->setParent(toolbar_);
            View::setFrameOf(widget, QRectF(x, (kToolbarHeight - widget->height()) / 2, widget->width(),
                                            widget->height()));
            View::setAutoresizingMaskOf(widget, ViewMaxXMargin | ViewMinYMargin);
            x += widget->width() + 4;
        }
    }
    toolbar_->show();
}

QStringList OtherVideoWindowController::getToolbarItemArray() {
    return {kPinItemIdentifier};
}

QWidget* OtherVideoWindowController::toolbarItemForIdentifier(const QString& identifier) {
    if (identifier != kPinItemIdentifier) {
        return nullptr;
    }
    // Made without a parent because makeToolbar reparents it; it is kept in pinButton_ so
    // loadDispMode(true) can refresh its picture later.
    auto* button = new QPushButton();
    button->setObjectName(QStringLiteral("pinButton"));
    button->setAccessibleName(kPinLabel);
    button->setToolTip(kPinLabel);
    button->setCheckable(true);
    button->setEnabled(true);
    button->resize(48, 36);
    button->setIconSize(QSize(16, 16));
    connect(button, &QPushButton::clicked, this, [this, button] { onClickDispButton(button); });
    applyPinImage(button);
    pinButton_ = button;
    return button;
}

void OtherVideoWindowController::applyPinImage(QPushButton* button) const {
    const QString name = isDispFront_ ? QStringLiteral("pin_on") : QStringLiteral("pin_off");
    const std::optional<QString> path = MainBundle::pathForResource(name, QStringLiteral("png"));
    // A missing resource leaves an empty icon; the imageName property and the checked state still
    // follow isDispFront_.
    button->setIcon(path ? QIcon(QPixmap(*path).scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation))
                         : QIcon());
    button->setProperty("imageName", name);
    button->setChecked(isDispFront_);
}

void OtherVideoWindowController::setContentView() {
    if (content_ == nullptr) {
        return;
    }
    View* container = window_->contentView();
    // Reparenting moves the grid out of the conference window. It fills everything except the
    // toolbar strip, and the minimum window size adds that strip to the grid's minimum.
    content_->setParent(container);
    View::setFrameOf(content_, QRectF(0, 0, container->width(), container->height() - kToolbarHeight));
    content_->setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);
    content_->setMode(0);
    content_->show();
    window_->setMinSize(QSizeF(kMinContentWidth, kMinContentHeight + kToolbarHeight));
}

void OtherVideoWindowController::showWindow() {
    window_->makeKeyAndOrderFront();
}

void OtherVideoWindowController::close() {
    window_->closeWindow();
}

void OtherVideoWindowController::onClickDispButton(QPushButton* button) {
    // The new state is applied to the level and the picture, then persisted right away, so it
    // survives even without a close.
    isDispFront_ = !isDispFront_;
    bringWindowTheFront(button);
    saveDispMode();
}

void OtherVideoWindowController::bringWindowTheFront(QPushButton* button) {
    window_->setLevel(isDispFront_ ? AboveAllWindowLevel : NormalWindowLevel);
    if (button != nullptr) {
        applyPinImage(button);
    }
}

void OtherVideoWindowController::saveDispMode() {
    UserDefaults::standard().setBool(kKeyDispMode, isDispFront_);
}

void OtherVideoWindowController::loadDispMode(bool refreshItem) {
    isDispFront_ = UserDefaults::standard().boolForKey(kKeyDispMode);
    if (refreshItem && pinButton_ != nullptr) {
        applyPinImage(pinButton_);
    }
}

void OtherVideoWindowController::saveWindowFrame() {
    const QRectF frame = window_->frame();
    // The grid's own size is saved so that initWindow's added kToolbarHeight rebuilds the same
    // window; without a grid it is the frame minus the strip.
    const QSizeF contentSize = content_ != nullptr ? QSizeF(content_->size())
                                                   : QSizeF(frame.width(), frame.height() - kToolbarHeight);
    UserDefaults::standard().setObject(
        kKeyDispFrame, QRectF(frame.x(), frame.y(), contentSize.width(), contentSize.height()));
}

QSizeF OtherVideoWindowController::windowWillResize(Window*, QSizeF proposed) {
    // The window is the grid plus the toolbar strip above it.
    const QSizeF minViewSize = content_ != nullptr ? content_->minViewSize() : QSizeF(0, 0);
    // Without a grid the minimum is 0x0, so only heights below the toolbar strip are raised, up to
    // kToolbarHeight.
    return constrainResize(proposed, minViewSize, kToolbarHeight);
}

void OtherVideoWindowController::windowWillClose(Window*) {
    saveWindowFrame();
    saveDispMode();
}
