/*
 * Builds a viewer's tool bar and its black, centred scroll area inside the host widget, with the
 * shared-screen view inside the scroll area. It stores the share's values and scale, which
 * setShare and setImageExpansion provide, and which startImage, reportMouse and showScale read.
 * The view's mouse, wheel and enter callbacks reach the delegate through this object. Key presses
 * and releases on the host, the scroll area, its viewport or the view are caught by the event
 * filter and passed on as platform key events. Resize events of the viewport and the view keep a
 * fitted picture sized and the scale pop-up's text current.
 */
#include "appshare/APShareViewerContent.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "appshare/APShareModel.h"
#include "platform/Localization.h"
#include "platform/MainBundle.h"

namespace {

QIcon imageIcon(const QString& name) {
    const auto path = MainBundle::pathForResource(name, QStringLiteral("png"));
    // If the bundle has no such png, the control gets an empty icon instead of failing.
    return path ? QIcon(*path) : QIcon();
}

}  // namespace

APShareViewerContent::APShareViewerContent(QWidget* host, bool isWebinar, int barHeight)
    : QObject(host), host_(host), barHeight_(barHeight) {
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    bar_ = new QWidget(host);
    bar_->setObjectName(QStringLiteral("APShareWindow_toolbar"));
    bar_->setFixedHeight(barHeight);
    bar_->setAutoFillBackground(true);
    auto* barLayout = new QHBoxLayout(bar_);
    barLayout->setContentsMargins(10, 2, 10, 2);
    barLayout->setSpacing(5);
    // Each control's object name is its identifier: the delegate reads it, and changeMenuBtnStatus
    // looks controls up by it.
    toolBtnFrameFit_ =
        makeButton("frame_fit", "fitwindow", LocalizedString("dfAPSHARE_FIT_WINDOWFRAME"), false);
    toolBtnFullWindow_ =
        makeButton("fullwindow_display", "fullwindow", LocalizedString("dfAPSHARE_DISPLAY_ALL_WINDOW"), true);
    toolBtnScaring_ = new QComboBox(bar_);
    toolBtnScaring_->setObjectName(QStringLiteral("scaling"));
    toolBtnScaring_->setToolTip(LocalizedString("dfAPSHARE_SCALING"));
    toolBtnScaring_->setFocusPolicy(Qt::NoFocus);
    // The pop-up lists the kScales entries as "25%" through "200%".
    for (int scale : kScales) toolBtnScaring_->addItem(QStringLiteral("%1%").arg(scale));
    toolBtnScaring_->setCurrentText(QStringLiteral("100%"));
    // QComboBox emits activated only for a choice the user makes, so the setCurrentText calls in
    // showScale never reach the delegate.
    QObject::connect(toolBtnScaring_, &QComboBox::activated, this,
                     [this](int) { didToolButtonClick(toolBtnScaring_); });
    toolBtnOperation_ = makeButton("operation_req_and_release", "control_req",
                                   LocalizedString("dfAPSHARE_ORERATION_REQUEST"), false);
    barLayout->addWidget(toolBtnFrameFit_);
    barLayout->addWidget(toolBtnFullWindow_);
    barLayout->addWidget(toolBtnScaring_);
    // The stretch pushes the operation button to the bar's right end.
    barLayout->addStretch(1);
    barLayout->addWidget(toolBtnOperation_);
    layout->addWidget(bar_);

    scrollArea_ = new QScrollArea(host);
    scrollArea_->setObjectName(QStringLiteral("apShareScrollView"));
    // With resizing off, the view keeps its own size: it is centred when it is smaller than the
    // viewport and scrolls when it is larger.
    scrollArea_->setWidgetResizable(false);
    scrollArea_->setAlignment(Qt::AlignCenter);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QPalette palette = scrollArea_->palette();
    palette.setColor(QPalette::Window, Qt::black);
    scrollArea_->setPalette(palette);
    scrollArea_->setBackgroundRole(QPalette::Window);
    scrollArea_->viewport()->setAutoFillBackground(true);
    // setWidget hands the view to the scroll area, so the scroll area owns it, not this object.
    imageView_ = new APShareImageView(isWebinar);
    imageView_->setDelegate(this);
    scrollArea_->setWidget(imageView_);
    imageView_->setFitReference(scrollArea_->viewport());
    layout->addWidget(scrollArea_, 1);

    // These four filters let keys reach handleKeyEvent wherever focus lies in the viewer, and let
    // eventFilter see the resizes of both the viewport and the view.
    imageView_->installEventFilter(this);
    scrollArea_->installEventFilter(this);
    scrollArea_->viewport()->installEventFilter(this);
    host->installEventFilter(this);
}

APShareViewerContent::~APShareViewerContent() {
    // The view belongs to the scroll area, so it can still exist after this object is gone;
    // clearing its delegate first stops it calling into freed memory.
    imageView_->setDelegate(nullptr);
}

QToolButton* APShareViewerContent::makeButton(const char* identifier, const char* image,
                                              const QString& toolTip, bool checkable) {
    auto* button = new QToolButton(bar_);
    button->setObjectName(QString::fromLatin1(identifier));
    button->setIcon(imageIcon(QString::fromLatin1(image)));
    // Buttons are square and 8 smaller than the bar. For example, with a bar 40 high each button
    // is 32 × 32 and its icon is 24 × 21 (32·3/4 and 32·2/3 in integer arithmetic).
    const int side = barHeight_ - 8;
    button->setIconSize(QSize(side * 3 / 4, side * 2 / 3));
    button->setFixedSize(side, side);
    button->setToolTip(toolTip);
    button->setCheckable(checkable);
    button->setAutoRaise(false);
    button->setFocusPolicy(Qt::NoFocus);
    // The lambda captures the button so that the delegate learns which control was used.
    QObject::connect(button, &QToolButton::clicked, this, [this, button] { didToolButtonClick(button); });
    return button;
}

void APShareViewerContent::didToolButtonClick(QWidget* control) {
    // The scale pop-up shows the last chosen scale as its title (QComboBox does).
    if (delegate_) delegate_->checkIdentifier(control);
}

void APShareViewerContent::setShare(int desktop, QSizeF screenSize, const QRectF& appRect) {
    // Only stores the values; startImage, wantedSize and minImageSize read them later, so this
    // must come before them.
    mScreenSize_ = screenSize;
    mAppRect_ = appRect;
    mType_ = desktop;
}

bool APShareViewerContent::startImage(float expansion) {
    mfExpansionRate_ = expansion;
    // A false return from the view passes up to the window's startDrawing, which then returns
    // false.
    return imageView_->startDrawing(mScreenSize_, APShareModel::ConvertToImgaeRect(mScreenSize_, mAppRect_),
                                    expansion);
}

void APShareViewerContent::scrollTo(double x, double y) {
    // Coordinates are rounded to whole scroll bar steps, and the scroll bar clamps values outside
    // its range.
    scrollArea_->horizontalScrollBar()->setValue(qRound(x));
    scrollArea_->verticalScrollBar()->setValue(qRound(y));
}

void APShareViewerContent::setImageExpansion(float expansion) {
    // The rate is stored first, so later mouse reports carry the new scale.
    mfExpansionRate_ = expansion;
    imageView_->setImageExpansion(expansion);
}

void APShareViewerContent::changeScrollEnable(bool enabled) {
    imageView_->setWheelEnabled(enabled);
}

void APShareViewerContent::changeCursorType(const QCursor& cursor) {
    scrollArea_->viewport()->setCursor(cursor);
}

void APShareViewerContent::changeMenuBtnStatus(const QString& identifier, bool enabled) {
    // findChild also searches nested children by object name; an unknown identifier changes
    // nothing.
    if (auto* control = bar_->findChild<QWidget*>(identifier)) control->setEnabled(enabled);
}

void APShareViewerContent::changeMenuBtnCheckStatus(const QString& identifier, int state) {
    // Any other identifier is ignored; any non-zero state checks the button.
    if (identifier == toolBtnFullWindow_->objectName()) toolBtnFullWindow_->setChecked(state != 0);
}

void APShareViewerContent::changeMenuBtnImgStatus(const QString& identifier, const QString& imageName,
                                                  bool enabled) {
    if (identifier != toolBtnOperation_->objectName()) return;
    toolBtnOperation_->setIcon(imageIcon(imageName));
    toolBtnOperation_->setEnabled(enabled);
    // The image name "control_req" gets the request tooltip, and any other name gets the release
    // tooltip.
    toolBtnOperation_->setToolTip(imageName == u"control_req"
                                      ? LocalizedString("dfAPSHARE_ORERATION_REQUEST")
                                      : LocalizedString("dfAPSHARE_ORERATION_RELEASE"));
}

void APShareViewerContent::reportMouse(const APShareViewerMouseEvent& event) {
    // Each mouse report carries the current scale and the view's frame size next to the event's
    // location.
    if (delegate_)
        delegate_->onMouseButtonEvent(event, mfExpansionRate_, event.location, QSizeF(imageView_->size()));
}

void APShareViewerContent::onScroll(const APShareViewerWheelEvent& event) {
    if (delegate_) delegate_->onMouseScrollEvent(event);
}

void APShareViewerContent::onMouseEntered() {
    if (delegate_) delegate_->onMouseEnteredEvent();
}

bool APShareViewerContent::handleKeyEvent(QEvent* event) {
    // Returning false lets non-key events continue to their target.
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    // The adapter may produce no event; the key is still consumed below.
    const auto key = keyAdapter_.translate(*static_cast<QKeyEvent*>(event));
    if (key && delegate_) {
        switch (key->type) {
            case KeyEvent::KeyDown:
                delegate_->onKeyDown(*key);
                break;
            case KeyEvent::KeyUp:
                delegate_->onKeyUp(*key);
                break;
            case KeyEvent::FlagsChanged:
                delegate_->onModifierKeyEvent(*key);
                break;
        }
    }
    // Every key press and release is consumed, translated or not and with a delegate or not, so
    // none reaches the host's own widgets.
    return true;
}

bool APShareViewerContent::eventFilter(QObject* watched, QEvent* event) {
    // Keys are handled the same way whichever of the four watched objects they arrive at.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
        return handleKeyEvent(event);
    // In the fitted mode the view follows the visible area's size.
    if (event->type() == QEvent::Resize && watched == scrollArea_->viewport() &&
        imageView_->mode() == APShareImageView::kModeFitted && imageView_->isStarted())
        imageView_->setImageSize();
    // Every view resize refreshes the scale text, which in fitted mode depends on the view's
    // width.
    if (event->type() == QEvent::Resize && watched == imageView_) showScale();
    return QObject::eventFilter(watched, event);
}

QString APShareViewerContent::scaleText(double scale) {
    // Rounds to whole percents. For example, 0.753 gives "75%".
    return QStringLiteral("%1%").arg(qRound(scale * 100));
}

void APShareViewerContent::showScale() {
    // The width check avoids dividing by zero before a share has been stored.
    if (imageView_->mode() == APShareImageView::kModeFitted && mScreenSize_.width() > 0) {
        // The fitted picture's own scale, which the window's size decides.
        toolBtnScaring_->setPlaceholderText(scaleText(imageView_->width() / mScreenSize_.width()));
        // Index -1 makes the pop-up show the placeholder. For example, a view 960 wide on a
        // 1920-wide screen shows "50%".
        toolBtnScaring_->setCurrentIndex(-1);
    } else if (toolBtnScaring_->currentIndex() < 0) {
        // When leaving fitted mode, the stored scale is selected again; a text not among the
        // kScales entries leaves the pop-up with no selection.
        toolBtnScaring_->setCurrentText(scaleText(mfExpansionRate_));
    }
}
