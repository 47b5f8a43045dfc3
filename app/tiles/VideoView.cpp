/*
 * A video tile: the participant's picture aspect-fit on black, a name, a status mark, an audio
 * icon and peak meter, option buttons shown while the pointer is over it, and a frame accent while
 * audio is over the meter's threshold. Pictures from any thread are scaled into pooled buffers
 * sized for the tile and stored as pending with a new serial. refreshLayerImage on the main thread
 * takes them into shown_ and repaints, at once or at the next PictureRefreshClock beat. setDetail
 * must run first to build the children and enable pictures. layoutFor computes every frame and
 * layoutSubviews applies it. User actions go to delegate_.
 */
#include "tiles/VideoView.h"

#include <QCursor>
#include <QEnterEvent>
#include <QHelpEvent>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSysInfo>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/Dispatch.h"
#include "platform/Localization.h"
#include "platform/MainBundle.h"
#include "tiles/PictureRefreshClock.h"
#include "ui/PopupSliderButton.h"

namespace {

// The whole pixels that a rectangle covers completely.
QRect tilePixelsCoveredBy(const QRectF& r) {
    // Left and top round up, right and bottom round down, and QRect's bottom-right is inclusive,
    // hence the minus one. QRectF(0.5, 0, 99, 50) gives columns 1 to 98 and rows 0 to 49, so a
    // half-covered pixel is never counted.
    const int left = int(std::ceil(r.left())), top = int(std::ceil(r.top()));
    const int right = int(std::floor(r.right())), bottom = int(std::floor(r.bottom()));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

double limited(double value, double low, double high) {
    return std::clamp(value, low, high);
}

// layoutFor passes a bar height already limited to 18–80, so only 12, 14, 16 or 20 come from
// there: a bar of 22.5 gets 12, one of 30 gets 14.
int nameFontSizeFor(double barHeight) {
    if (barHeight > 72) return 20;
    if (barHeight > 48) return 16;
    if (barHeight > 23) return 14;
    if (barHeight > 11) return 12;
    return 8;
}

// An empty name returns without a lookup. A name with no png resource also gives a null pixmap,
// which shows as an empty icon.
QPixmap resourcePixmap(const QString& name) {
    if (name.isEmpty()) {
        return QPixmap();
    }
    const std::optional<QString> path = MainBundle::pathForResource(name, QStringLiteral("png"));
    return path ? QPixmap(*path) : QPixmap();
}

// Sets a widget's image and remembers the image's name on it.
void setImageName(QWidget* widget, const QString& name) {
    widget->setProperty("imageName", name);
}

// The name along the top: white, with a black shadow one point down and to
// the right, cut with an ellipsis at its end when too long. The tile repaints
// under the name with every new picture, so the laid-out text is kept as a
// picture and drawn again as it is until the text, font, size, alignment or
// screen changes.
class NameLabel : public QLabel {
public:
    // Mouse events pass to the widget beneath, so clicks and double-clicks on the name still reach
    // the tile.
    explicit NameLabel(QWidget* parent) : QLabel(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override {
        const QRect area = contentsRect();
        const double ratio = devicePixelRatioF();
        const QString text = this->text();
        const int flags = int(alignment());
        // Any change of these inputs, including a move to a screen with another device pixel
        // ratio, lays the text out again; otherwise the kept pixmap is drawn.
        if (cache_.isNull() || cachedText_ != text || cachedFont_ != font() || cachedArea_ != area ||
            cachedFlags_ != flags || cachedRatio_ != ratio) {
            cachedText_ = text;
            cachedFont_ = font();
            cachedArea_ = area;
            cachedFlags_ = flags;
            cachedRatio_ = ratio;
            render(area, ratio, text, flags);
        }
        // An empty area or text leaves the cache null, so nothing is drawn and the label stays
        // transparent.
        if (!cache_.isNull()) {
            QPainter painter(this);
            painter.drawPixmap(area.topLeft(), cache_);
        }
    }

private:
    void render(const QRect& area, double ratio, const QString& text, int flags) {
        cache_ = QPixmap();
        if (area.isEmpty() || text.isEmpty()) {
            return;
        }
        // Sized in device pixels and tagged with the ratio, so it draws at the label's logical
        // size: a 120×20 area at ratio 1.5 makes a 180×30 pixmap.
        QPixmap pixmap(QSize(int(std::ceil(area.width() * ratio)), int(std::ceil(area.height() * ratio))));
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setFont(font());
        const QRect local(QPoint(0, 0), area.size());
        const QString shown = painter.fontMetrics().elidedText(text, Qt::ElideRight, area.width());
        painter.setPen(QColor(0, 0, 0, 200));
        // The shadow goes first, one unit right and down, so the white text drawn next covers all
        // of it but its lower right edges.
        painter.drawText(local.translated(1, 1), flags, shown);
        painter.setPen(Qt::white);
        painter.drawText(local, flags, shown);
        painter.end();
        cache_ = pixmap;
    }

    QPixmap cache_;
    QString cachedText_;
    QFont cachedFont_;
    QRect cachedArea_;
    int cachedFlags_ = 0;
    double cachedRatio_ = 0;
};

}  // namespace

VideoView::VideoView(const QRectF& frame, QWidget* parent) : View(frame, parent) {
    setObjectName(QStringLiteral("videoView"));
    // paintEvent covers every pixel with black or picture, so Qt need not clear the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    targetWidth_.store(width());
    targetHeight_.store(height());
}

bool VideoView::event(QEvent* event) {
    // The full name appears as a tooltip only while it is elided (wider than the label's contents)
    // and the pointer is on the label. Other tooltips go to View.
    if (event->type() == QEvent::ToolTip && mNameLabel_ != nullptr && mNameLabel_->isVisible()) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QRect name = mNameLabel_->geometry();
        const bool elided =
            mNameLabel_->fontMetrics().horizontalAdvance(userName_) > mNameLabel_->contentsRect().width();
        if (elided && name.contains(help->pos())) {
            QToolTip::showText(help->globalPos(), userName_, this, name);
            return true;
        }
    }
    return View::event(event);
}

VideoView::~VideoView() {
    // The meter, destroyed with the other children after this body runs, no longer calls back into
    // this view.
    stopFrameAccentTimer();
    if (mAudioMeter_ != nullptr) {
        mAudioMeter_->setDelegate(nullptr);
    }
}

// --- geometry -------------------------------------------------------------

VideoViewLayout VideoView::layoutFor(const QRectF& bounds, bool markShown, bool iconShown, bool showMic,
                                     bool showSpeaker, bool showCamera, bool showRecord) {
    // Example, bounds 160×90 at the origin, mark and icon shown, all four options: mark 8, icon
    // 10, meter 16×10, name bar 22.5 with font 12. Status sits at (2,78), icon at (132,76), meter
    // at (142,76), name at (12,65.5) and 116 wide. Buttons are 20 with gap 4: camera, mic, speaker
    // and record at x 4, 28, 52 and 136.
    VideoViewLayout l;
    const double x0 = bounds.x();
    const double W = bounds.width();
    const double H = bounds.height();
    // Hidden parts take zero width, so the name bar widens into their space.
    l.markSize = markShown ? limited(W / 20, 8, 14) : 0;
    l.iconSize = iconShown ? limited(W / 18, 10, 20) : 0;
    l.meterWidth = iconShown ? limited(W / 10, 16, 32) : 0;
    const double I = limited(W / 18, 10, 20);  // the meter keeps the icon's height
    // A quarter of the tile height, kept between 18 and 80: height 90 gives 22.5, height 400 gives
    // 80.
    l.nameBarHeight = limited(H / 4, 18, 80);
    l.nameFontSize = nameFontSizeFor(l.nameBarHeight);
    const double M = l.markSize;
    l.statusRect = QRectF(2, H - 4 - M, M, M);
    l.iconRect = QRectF(W - (l.iconSize + l.meterWidth + 2), H - 4 - l.iconSize, l.iconSize, l.iconSize);
    l.meterRect = QRectF(W - l.meterWidth - 2, H - 4 - (iconShown ? l.iconSize : I), l.meterWidth,
                         iconShown ? l.iconSize : I);
    l.nameRect =
        QRectF(x0 + M + 4, H - l.nameBarHeight - 2, W - 10 - M - l.iconSize - l.meterWidth, l.nameBarHeight);

    const double S = limited(W / 10, 20, 40);
    const bool allFour = showMic && showSpeaker && showCamera && showRecord;
    // The gap is zero only when all four buttons show on a tile at most 100 wide. At W 100, S is
    // 20, and camera, mic, speaker and record sit at x 0, 20, 40 and 80.
    const double G = (allFour && std::floor(W) <= 100) ? 0 : S / 5;
    l.optionSize = S;
    l.optionGap = G;
    int n = 0;
    // Camera, mic and speaker fill from the left in that order, and a hidden one leaves no hole:
    // with the mic hidden, the speaker takes the second place.
    for (int option : {VIDEO_OPTION_CAMERA, VIDEO_OPTION_MIC, VIDEO_OPTION_SPEAKER}) {
        const bool shown = option == VIDEO_OPTION_CAMERA ? showCamera
                           : option == VIDEO_OPTION_MIC  ? showMic
                                                         : showSpeaker;
        if (shown) {
            ++n;
            l.optionRects[size_t(option)] = QRectF((n - 1) * (S + G) + G, G, S, S);
        }
    }
    if (showRecord) {
        // Record is pinned to the top right corner whatever else is shown.
        l.optionRects[VIDEO_OPTION_RECORD] = QRectF(W - S - G, G, S, S);
    }
    return l;
}

QString VideoView::optionImageName(int option, bool on) {
    switch (option) {
        case VIDEO_OPTION_MIC:
            return on ? QStringLiteral("micon2") : QStringLiteral("micoff2");
        case VIDEO_OPTION_SPEAKER:
            return on ? QStringLiteral("tool_speaker_on") : QStringLiteral("tool_speaker_off");
        case VIDEO_OPTION_CAMERA:
            return on ? QStringLiteral("cameraon2") : QStringLiteral("cameraoff2");
        case VIDEO_OPTION_RECORD:
            return on ? QStringLiteral("rec") : QStringLiteral("recstop");
        default:
            return QString();
    }
}

// An unknown mark gives an empty name, so the layout reserves no mark space and setStatusMark
// hides the button.
QString VideoView::statusMarkImageName(int mark) {
    switch (mark) {
        case VIDEO_STATUS_MARK_NORMAL:
            return QStringLiteral("video_mark_normal");
        case VIDEO_STATUS_MARK_SPECIAL:
            return QStringLiteral("video_mark_special");
        case VIDEO_STATUS_MARK_INVALID:
            return QStringLiteral("video_mark_invalid");
        default:
            return QString();
    }
}

// VIDEO_METER_STATUS_HIDDEN and unknown values fall to the empty name, which makes iconShown
// false.
QString VideoView::meterIconImageName(int status) {
    switch (status) {
        case VIDEO_METER_STATUS_ACTIVE:
            return QStringLiteral("video_spk_active");
        case VIDEO_METER_STATUS_DEFAULT:
            return QStringLiteral("video_spk_default");
        case VIDEO_METER_STATUS_SPEAKER_OFF:
            return QStringLiteral("video_spk_off");
        case VIDEO_METER_STATUS_MIC_OFF:
            return QStringLiteral("video_mic_off");
        default:
            return QString();
    }
}

bool VideoView::optionShown(int option) const {
    switch (option) {
        case VIDEO_OPTION_MIC:
            return showMic_;
        case VIDEO_OPTION_SPEAKER:
            return showSpeaker_;
        case VIDEO_OPTION_CAMERA:
            return showCamera_;
        case VIDEO_OPTION_RECORD:
            return showRecord_;
        default:
            return false;
    }
}

bool VideoView::iconShown() const {
    // The icon shows only with the meter turned on and a status that has an image. layoutFor sizes
    // the icon and meter from this.
    return isShowAudioMeter_ && !meterIconImageName(iconImage_).isEmpty();
}

// --- building and layout ----------------------------------------------------

void VideoView::setDetail(double subNameSize) {
    mfSubNameSize_ = subNameSize;
    {
        const std::lock_guard<std::mutex> lock(pictureMutex_);
        pending_ = QImage();
        pendingPixelSize_ = QSize();
        // Nothing new to take over: the tile shows black until a picture comes.
        shownSerial_ = ++pendingSerial_;
    }
    shown_ = QImage();
    // setLayerImage drops pictures while this flag is false; setDetail sets it.
    hasPictureLayer_.store(true);

    // A second call replaces the parts of the first.
    delete mStatusButton_;
    delete mAudioIcon_;
    delete mAudioMeter_;
    delete mNameLabel_;

    // A first layout with no mark and no options. The setNeedsDisplay at the end lays everything
    // out again with the tile's real state.
    const VideoViewLayout l = layoutFor(bounds(), false, true, false, false, false, false);

    mStatusButton_ = new QPushButton(this);
    mStatusButton_->setObjectName(QStringLiteral("videoStatusButton"));
    mStatusButton_->setFlat(true);
    mStatusButton_->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    mStatusButton_->setFocusPolicy(Qt::NoFocus);
    connect(mStatusButton_, &QPushButton::clicked, this, [this] { onClickStatusMark(); });
    View::setFrameOf(mStatusButton_, l.statusRect);
    mStatusButton_->hide();

    mAudioIcon_ = new QLabel(this);
    mAudioIcon_->setObjectName(QStringLiteral("videoAudioIcon"));
    mAudioIcon_->setScaledContents(true);
    mAudioIcon_->setAttribute(Qt::WA_TransparentForMouseEvents);
    iconImage_ = VIDEO_METER_STATUS_DEFAULT;
    View::setFrameOf(mAudioIcon_, l.iconRect);
    mAudioIcon_->hide();

    mAudioMeter_ = new AudioPeakMeter(l.meterRect, this);
    mAudioMeter_->setObjectName(QStringLiteral("videoAudioMeter"));
    mAudioMeter_->setDelegate(this);
    mAudioMeter_->setStandardLevel(audioMeterThreshold_);
    mAudioMeter_->setAttribute(Qt::WA_TransparentForMouseEvents);
    mAudioMeter_->hide();

    mNameLabel_ = new NameLabel(this);
    mNameLabel_->setObjectName(QStringLiteral("videoNameLabel"));
    mNameLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    mNameLabel_->setText(userName_);
    View::setFrameOf(mNameLabel_, l.nameRect);

    setNeedsDisplay();
    pictureCleared();
}

PopupSliderButton* VideoView::makeOptionButton(int option, const QRectF& frame) {
    auto* button = new PopupSliderButton(this);
    static const char* const kNames[] = {"videoMicButton", "videoSpeakerButton", "videoCameraButton",
                                         "videoRecordButton"};
    button->setObjectName(QLatin1String(kNames[option]));
    button->setFocusPolicy(Qt::NoFocus);
    switch (option) {
        case VIDEO_OPTION_MIC:
            button->setToolTip(LocalizedString("dfMIC_ONOFF"));
            break;
        case VIDEO_OPTION_SPEAKER:
            button->setToolTip(LocalizedString("dfSPK_ONOFF"));
            break;
        case VIDEO_OPTION_CAMERA:
            button->setToolTip(LocalizedString("dfCAMERA_ONOFF"));
            break;
        default:
            // Record starts with the start-recording tooltip; changeOptionStatus switches it
            // later.
            button->setToolTip(LocalizedString("dfRECORD_START"));
            break;
    }
    connect(button, &QPushButton::clicked, this, [this, option] { onClickOption(option); });
    if (option == VIDEO_OPTION_MIC || option == VIDEO_OPTION_SPEAKER) {
        // Only mic and speaker get a slider. Its value is not passed on here; the delegate reads
        // it from the button.
        button->setSliderAction(this, [this, option](float) { onChangeSliderValue(option); });
    }
    // Stored so that later layouts move this button instead of making another. Each new button
    // starts switched on.
    optionButtons_[size_t(option)] = button;
    optionOn_[size_t(option)] = true;
    View::setFrameOf(button, frame);
    return button;
}

void VideoView::applyOptionImage(int option) {
    PopupSliderButton* button = optionButton(option);
    if (button == nullptr) {
        return;
    }
    const double w = button->width();
    const double h = button->height();
    const QString name = optionImageName(option, optionOn_[size_t(option)]);
    button->setIcon(QIcon(resourcePixmap(name)));
    // The image is inset by a third of the width: a 20×20 button gets a 13×13 icon.
    button->setIconSize(QSize(int(std::lround(w - w / 3)), int(std::lround(h - w / 3))));
    setImageName(button, name);
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: rgb(250, 250, 250); border: none;"
                                         " border-radius: %1px; }")
                              .arg(h / 2));
}

void VideoView::setNeedsDisplay() {
    layoutSubviews();
    update();
}

void VideoView::layoutSubviews() {
    const bool markShown = !statusMarkImageName(statusMark_).isEmpty();
    const VideoViewLayout l =
        layoutFor(bounds(), markShown, iconShown(), showMic_, showSpeaker_, showCamera_, showRecord_);

    for (int option : {VIDEO_OPTION_CAMERA, VIDEO_OPTION_MIC, VIDEO_OPTION_SPEAKER, VIDEO_OPTION_RECORD}) {
        if (!optionShown(option)) {
            continue;
        }
        const QRectF frame = l.optionRects[size_t(option)];
        PopupSliderButton* button = optionButton(option);
        if (button == nullptr) {
            button = makeOptionButton(option, frame);
        } else {
            View::setFrameOf(button, frame);
        }
        applyOptionImage(option);
        // A button laid out while the pointer is away stays hidden; showOptionButton shows it on
        // entry.
        if (!mIsMouseOver_) {
            button->hide();
        }
        if (option == VIDEO_OPTION_MIC) {
            button->setShowSlider(showMicSlider_);
        } else if (option == VIDEO_OPTION_SPEAKER) {
            button->setShowSlider(showSpeakerSlider_);
        }
    }
    if (mStatusButton_ != nullptr) {
        View::setFrameOf(mStatusButton_, l.statusRect);
        mStatusButton_->setIconSize(QSize(int(l.markSize), int(l.markSize)));
    }
    if (mAudioIcon_ != nullptr) {
        View::setFrameOf(mAudioIcon_, l.iconRect);
        mAudioIcon_->setVisible(iconShown());
    }
    if (mAudioMeter_ != nullptr) {
        View::setFrameOf(mAudioMeter_, l.meterRect);
        mAudioMeter_->setVisible(isShowAudioMeter_ && audioMeterStatus_ != VIDEO_METER_STATUS_HIDDEN);
    }
    if (mNameLabel_ != nullptr) {
        View::setFrameOf(mNameLabel_, l.nameRect);
        QFont font = mNameLabel_->font();
        font.setPointSizeF(l.nameFontSize);
        mNameLabel_->setFont(font);
    }
    if (mSubNameView_ != nullptr) {
        // A 30-high band centred vertically across the full width: tile height 90 puts it at y 30.
        View::setFrameOf(mSubNameView_, QRectF(0, height() / 2.0 - 15, width(), 30));
        QFont font = mSubNameView_->font();
        font.setPointSizeF(mfSubNameSize_ > 0 ? mfSubNameSize_ : font.pointSizeF());
        mSubNameView_->setFont(font);
    }
}

void VideoView::resizeEvent(QResizeEvent* event) {
    View::resizeEvent(event);
    // Device-pixel target for scaledForTile, which reads it on the picture's thread, hence
    // atomics: 160×90 at ratio 1.5 stores 240×135.
    const double ratio = devicePixelRatioF();
    targetRatio_.store(ratio);
    targetWidth_.store(int(std::lround(width() * ratio)));
    targetHeight_.store(int(std::lround(height() * ratio)));
    layoutSubviews();
    // A resize or a move can take the tile out from under a still pointer. Ending the hover here
    // hides the option buttons.
    leaveIfPointerGone();
}

void VideoView::moveEvent(QMoveEvent* event) {
    View::moveEvent(event);
    leaveIfPointerGone();
}

void VideoView::leaveIfPointerGone() {
    if (!mIsMouseOver_ || !isVisible()) return;
    // Only a hovered, visible tile is checked. mouseExited then runs as if the pointer had left.
    if (!rect().contains(mapFromGlobal(QCursor::pos()))) mouseExited();
}

// --- pictures ---------------------------------------------------------------

QImage VideoView::scaledForTile(const QImage& picture) {
    // The target may still be from before a resize; paintEvent stretches such a picture until one
    // at the new size arrives.
    const QSize tile(targetWidth_.load(), targetHeight_.load());
    const double ratio = targetRatio_.load();
    // Aspect fit, in device pixels.
    QSize fitted = picture.size();
    // A 1280×720 picture into 240×200 gives 240×135. An empty target keeps the picture's own size,
    // and an empty result becomes 1×1, so there is always a buffer to paint.
    if (!tile.isEmpty()) fitted = picture.size().scaled(tile, Qt::KeepAspectRatio);
    if (fitted.isEmpty()) fitted = QSize(1, 1);
    const std::lock_guard<std::mutex> lock(scaleMutex_);
    // A free buffer is one that only the pool holds: neither shown nor waiting.
    QImage* buffer = nullptr;
    for (QImage& candidate : pool_) {
        // The first choice is a free buffer already of the right size, reused without
        // reallocation. isDetached means the pool's copy is the only reference.
        if (!candidate.isNull() && candidate.isDetached() && candidate.size() == fitted) {
            buffer = &candidate;
            break;
        }
    }
    if (buffer == nullptr) {
        for (QImage& candidate : pool_) {
            // Otherwise the first empty or free slot is reallocated at the new size.
            if (candidate.isNull() || candidate.isDetached()) {
                candidate = QImage(fitted, QImage::Format_RGB32);
                ++buffersMade_;
                buffer = &candidate;
                break;
            }
        }
    }
    // Painting detaches a shared image, so the buffer is painted while only
    // the pool holds it, and handed on afterwards.
    QImage own;
    // Every pool slot is shown or waiting, so this picture gets a buffer outside the pool, counted
    // like the others.
    if (buffer == nullptr) {
        own = QImage(fitted, QImage::Format_RGB32);
        ++buffersMade_;
        buffer = &own;
    }
    buffer->setDevicePixelRatio(1.0);
    // Qt scales 32-bit ARGB pictures on a fast path and RGBA ones (the
    // decoder's) through a conversion that costs twice as much. The filter
    // treats every channel alike, so an RGBA picture is read as ARGB (red and
    // blue trade places), scaled, and the two are swapped back in the small
    // result.
    QImage source = picture;
    const bool swapBack = QSysInfo::ByteOrder == QSysInfo::LittleEndian &&
                          picture.format() == QImage::Format_RGBA8888_Premultiplied;
    if (swapBack) {
        // This wrapper reads the same pixel memory without copying, under the other format.
        // picture keeps that memory alive until the function returns.
        source = QImage(picture.constBits(), picture.width(), picture.height(), picture.bytesPerLine(),
                        QImage::Format_ARGB32_Premultiplied);
    }
    {
        QPainter painter(buffer);
        // Source mode replaces the buffer's old pixels instead of blending the new picture over
        // the previous frame.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        // Smoothing is used only when the size changes; a picture already at the target size is
        // copied pixel for pixel.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, fitted != picture.size());
        // Qt's painter splits a fill of many rows over its pool threads and
        // waits for them: for a picture of a few hundred rows that costs more
        // (thread wakeups, waiting) than the scaling itself, on a thread that
        // is free to do the work. Painted in bands of rows, each fill stays on
        // this thread; the pixels are the same.
        const QRect whole(QPoint(0, 0), fitted);
        // Each band draws the whole picture clipped to at most kScaleBandRows rows, the last one
        // to the rows left. For bands of B rows, 135 rows take ceil(135 / B) draws.
        for (int top = 0; top < fitted.height(); top += kScaleBandRows) {
            painter.setClipRect(
                QRect(0, top, fitted.width(), std::min(kScaleBandRows, fitted.height() - top)));
            painter.drawImage(whole, source);
        }
    }
    if (swapBack) {
        buffer->rgbSwap();
    }
    // Tagged with the tile's ratio, so its logical size matches the tile: 240×135 at 1.5 is
    // 160×90.
    buffer->setDevicePixelRatio(ratio);
    // The returned copy shares the buffer, so the slot is no longer detached and is not reused
    // while the picture is pending or shown.
    QImage scaled = *buffer;
    return scaled;
}

void VideoView::storePicture(const QImage& scaled, QSize pixelSize) {
    // Each store bumps pendingSerial_, which is how refreshLayerImage tells a new picture from one
    // already taken. A picture not yet taken is simply replaced.
    const std::lock_guard<std::mutex> lock(pictureMutex_);
    pending_ = scaled;
    pendingPixelSize_ = pixelSize;
    ++pendingSerial_;
}

void VideoView::setLayerImage(const QImage& picture) {
    // Until setDetail has set hasPictureLayer_, pictures are dropped, and they are not forwarded
    // to recording either.
    if (!hasPictureLayer_.load()) {
        return;
    }
    if (!picture.isNull()) {
        storePicture(scaledForTile(picture), picture.size());
        if (mainQueue().isCurrent()) {
            // On the main thread the picture is taken over at once: it is on
            // screen at the next paint, whether or not the main queue runs
            // before that paint.
            refreshLayerImage();
        } else {
            // Other threads wait for the next beat, so many tiles repaint together.
            requestRefresh();
        }
    }
    if (startedRecord_.load()) {
        // While recording, every picture goes to the delegate on the thread it came on, even a
        // null one.
        if (VideoViewDelegate* delegate = delegate_.load()) {
            delegate->onOtherVideo(picture);
        }
    }
}

void VideoView::requestRefresh() {
    // Only one request is out at a time, as the clock expects. Pictures stored before its beat
    // just replace pending_, and the beat shows the last one.
    if (refreshQueued_.exchange(true)) return;
    // The view is the request's context: if it is destroyed before the beat, the clock skips the
    // refresh.
    PictureRefreshClock::instance().request(this, [this] {
        // Cleared before taking the picture, so a picture stored during or after the take-over
        // asks for a new beat.
        refreshQueued_.store(false);
        refreshLayerImage();
    });
}

void VideoView::showPicture(const QImage& picture) {
    // A null picture clears the tile to black. Any picture passed here is taken at once rather
    // than at a beat.
    if (picture.isNull()) {
        storePicture(QImage(), QSize());
    } else {
        storePicture(scaledForTile(picture), picture.size());
    }
    VideoView::refreshLayerImage();
}

void VideoView::clearLayerImage() {
    {
        const std::lock_guard<std::mutex> lock(pictureMutex_);
        pending_ = QImage();
        pendingPixelSize_ = QSize();
        // Marking the empty state as shown makes an already requested refresh find nothing new, so
        // the old picture does not come back.
        shownSerial_ = ++pendingSerial_;
    }
    shown_ = QImage();
    update();
    for (PopupSliderButton* button : optionButtons_) {
        if (button != nullptr) {
            button->hideButton(true);
        }
    }
    pictureCleared();
}

QRectF VideoView::pictureRect(const QSizeF& picture) const {
    const QRect all = rect();
    // A 160×90 picture in a 160×120 tile gives (0,15) 160×90. In a 200×90 tile it gives (20,0)
    // 160×90.
    const QSizeF fitted = picture.scaled(QSizeF(all.size()), Qt::KeepAspectRatio);
    return QRectF((all.width() - fitted.width()) / 2, (all.height() - fitted.height()) / 2, fitted.width(),
                  fitted.height());
}

void VideoView::refreshLayerImage() {
    QSizeF before;
    QSizeF after;
    {
        const std::lock_guard<std::mutex> lock(pictureMutex_);
        // Equal serials mean nothing new since the last take-over, for example when a main-thread
        // picture was taken before the queued beat came. Nothing is repainted then.
        if (pendingSerial_ == shownSerial_) {
            return;
        }
        // pending_ stays as it is, so getPixelSize keeps reporting the last picture after it is
        // shown.
        shownSerial_ = pendingSerial_;
        before = shown_.isNull() ? QSizeF() : shown_.deviceIndependentSize();
        shown_ = pending_;
        after = shown_.isNull() ? QSizeF() : shown_.deviceIndependentSize();
    }
    // A picture of the same size as the one before covers the same area: only
    // that area is painted again (the black around it stays, and parts of the
    // tile outside it are not repainted).
    if (!after.isEmpty() && after == before) {
        update(pictureRect(after).toAlignedRect());
    } else {
        update();
    }
}

QSize VideoView::getPixelSize() const {
    const std::lock_guard<std::mutex> lock(pictureMutex_);
    // This is the source picture's own size, not the scaled one. It is 0×0 after a clear or before
    // the first picture.
    return pending_.isNull() ? QSize(0, 0) : pendingPixelSize_;
}

void VideoView::onMyVideo(const QImage& picture) {
    if (!startedRecord_.load()) {
        return;
    }
    if (VideoViewDelegate* delegate = delegate_.load()) {
        delegate->onMyVideo(picture);
    }
}

void VideoView::showEvent(QShowEvent* event) {
    View::showEvent(event);
}

void VideoView::hideEvent(QHideEvent* event) {
    View::hideEvent(event);
}

void VideoView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect all = rect();
    if (shown_.isNull()) {
        painter.fillRect(all, Qt::black);
    } else {
        // Aspect fit: the picture as large as it fits, centred, black around.
        // A picture scaled for the tile's present size is drawn as it is; one
        // scaled before a resize is drawn scaled until the next one comes.
        const QRectF target = pictureRect(shown_.deviceIndependentSize());
        const QSizeF fitted = target.size();
        const QSizeF drawn = shown_.deviceIndependentSize();
        // Under one pixel of difference counts as the same size. A 160×90 picture in a 160×90 area
        // is drawn as it is; after a resize to 320×180 it is stretched.
        const bool asItIs =
            std::abs(drawn.width() - fitted.width()) < 1.0 && std::abs(drawn.height() - fitted.height()) < 1.0;
        // Where the picture lands: moved to whole pixels when drawn as it is.
        const QRectF picture =
            asItIs ? QRectF(QPointF(std::round(target.x()), std::round(target.y())), drawn) : target;
        // The tile paints every pixel itself (nothing under it is drawn
        // first): black goes everywhere the picture does not cover whole,
        // also the half pixel beside a picture one pixel narrower or lower
        // than the tile, so no pixel of an earlier frame stays there.
        const QRegion around = QRegion(all).subtracted(QRegion(tilePixelsCoveredBy(picture)));
        for (const QRect& r : around) {
            painter.fillRect(r, Qt::black);
        }
        if (asItIs) {
            painter.drawImage(picture.topLeft(), shown_);
        } else {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, shown_);
        }
    }
    if (frameAccented_) {
        // A 2-pixel pen on a rectangle inset by 1 keeps the stroke just inside the tile's edge.
        painter.setPen(QPen(frameAccentColor_, 2.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(all).adjusted(1, 1, -1, -1));
    }
}

// --- name ---------------------------------------------------------------------

void VideoView::setUserName(const QString& name) {
    userName_ = name.isNull() ? QString() : name;
    if (mNameLabel_ != nullptr) {
        mNameLabel_->setText(userName_);
    }
    if (mSubNameView_ != nullptr) {
        setSubName();
    }
}

void VideoView::changeOriginUserName(bool centred) {
    // Centred: the bottom name hides and the centred label is made or updated. Otherwise the
    // centred label is deleted and made again the next time.
    if (centred) {
        if (mNameLabel_ != nullptr) {
            mNameLabel_->hide();
        }
        setSubName();
    } else {
        if (mNameLabel_ != nullptr) {
            mNameLabel_->show();
        }
        delete mSubNameView_;
        mSubNameView_ = nullptr;
    }
}

void VideoView::setSubName() {
    if (mSubNameView_ == nullptr) {
        mSubNameView_ = new NameLabel(this);
        mSubNameView_->setObjectName(QStringLiteral("videoSubNameView"));
        mSubNameView_->setAlignment(Qt::AlignCenter);
    }
    mSubNameView_->setText(userName_);
    QFont font = mSubNameView_->font();
    if (mfSubNameSize_ > 0) {
        font.setPointSizeF(mfSubNameSize_);
    }
    mSubNameView_->setFont(font);
    View::setFrameOf(mSubNameView_, QRectF(0, height() / 2.0 - 15, width(), 30));
    mSubNameView_->show();
    mSubNameView_->raise();
}

// --- options ----------------------------------------------------------------

void VideoView::changeOptionStatus(int option, bool on) {
    // Options out of range, or whose button no layout has made yet, are ignored, and their state
    // is not stored.
    if (option < VIDEO_OPTION_MIC || option > VIDEO_OPTION_RECORD || optionButton(option) == nullptr) {
        return;
    }
    optionOn_[size_t(option)] = on;
    applyOptionImage(option);
    if (option == VIDEO_OPTION_RECORD) {
        // For record, on shows the start tooltip and off the stop one.
        optionButton(option)->setToolTip(on ? LocalizedString("dfRECORD_START")
                                            : LocalizedString("dfRECORD_STOP"));
    }
}

void VideoView::changeOptionSliderStatus(int option, bool on) {
    if ((option == VIDEO_OPTION_MIC || option == VIDEO_OPTION_SPEAKER) && optionButton(option) != nullptr) {
        optionButton(option)->setShowSlider(on);
    }
}

void VideoView::changeOptionLevel(int option, float value) {
    if ((option == VIDEO_OPTION_MIC || option == VIDEO_OPTION_SPEAKER) && optionButton(option) != nullptr) {
        optionButton(option)->setSliderValue(value);
    }
}

void VideoView::showOptionButton() {
    for (int option = VIDEO_OPTION_MIC; option <= VIDEO_OPTION_RECORD; ++option) {
        if (optionShown(option) && optionButton(option) != nullptr) {
            optionButton(option)->showButton(false);
        }
    }
}

void VideoView::hideOptionButton() {
    if (mIsMouseOver_) {
        return;
    }
    const auto sliderOpen = [this](int option) {
        return optionButton(option) != nullptr && optionButton(option)->showingSlider();
    };
    // An open mic or speaker slider keeps all buttons up. The check repeats every kHideRetryMs
    // until the slider closes or the pointer comes back.
    if (sliderOpen(VIDEO_OPTION_MIC) || sliderOpen(VIDEO_OPTION_SPEAKER)) {
        mainQueue().after(std::chrono::milliseconds(kHideRetryMs), this, [this] { hideOptionButton(); });
        return;
    }
    for (PopupSliderButton* button : optionButtons_) {
        if (button != nullptr) {
            button->hideButton(true);
        }
    }
}

void VideoView::forceHideOptionButton() {
    // The hover state is cleared too, so a pending retry of hideOptionButton and the next layout
    // treat the pointer as gone.
    mIsMouseOver_ = false;
    for (PopupSliderButton* button : optionButtons_) {
        if (button != nullptr) {
            button->hideButton(true);
        }
    }
}

void VideoView::onClickOption(int option) {
    if (VideoViewDelegate* delegate = delegate_.load()) {
        delegate->optionClickAction(this, option);
    }
}

void VideoView::onChangeSliderValue(int option) {
    if (VideoViewDelegate* delegate = delegate_.load()) {
        // The slider's new value is not passed; the delegate reads it from the button handed over.
        delegate->optionSliderAction(this, option, optionButton(option));
    }
}

void VideoView::onClickStatusMark() {
    if (VideoViewDelegate* delegate = delegate_.load()) {
        delegate->statusClickAction(this);
    }
}

// --- status mark and meter ----------------------------------------------------

void VideoView::changeStatusMark(int mark) {
    setStatusMark(mark);
}

void VideoView::setStatusMark(int mark) {
    statusMark_ = mark;
    if (mStatusButton_ != nullptr) {
        const QString name = statusMarkImageName(mark);
        if (name.isEmpty()) {
            mStatusButton_->setIcon(QIcon());
            mStatusButton_->hide();
        } else {
            mStatusButton_->setIcon(QIcon(resourcePixmap(name)));
            mStatusButton_->show();
        }
        setImageName(mStatusButton_, name);
    }
    setNeedsDisplay();
}

void VideoView::changeAudioMeter(int level) {
    // Levels are ignored while the speaker or mic is off or the meter is hidden, so the meter and
    // icon keep showing that state.
    if (audioMeterStatus_ == VIDEO_METER_STATUS_SPEAKER_OFF ||
        audioMeterStatus_ == VIDEO_METER_STATUS_MIC_OFF || audioMeterStatus_ == VIDEO_METER_STATUS_HIDDEN) {
        return;
    }
    if (mAudioMeter_ != nullptr) {
        mAudioMeter_->setData(level);
    }
    // Any level shown turns the icon to active once; onFallDownLevel sets it back to default when
    // the level reaches 0.
    if (iconImage_ != VIDEO_METER_STATUS_ACTIVE) {
        setAudioMeterIcon(VIDEO_METER_STATUS_ACTIVE);
    }
}

void VideoView::changeAudioMeterStatus(int status) {
    audioMeterStatus_ = status;
    if (mAudioMeter_ != nullptr) {
        mAudioMeter_->setVisible(isShowAudioMeter_ && status != VIDEO_METER_STATUS_HIDDEN);
        if (status == VIDEO_METER_STATUS_SPEAKER_OFF || status == VIDEO_METER_STATUS_MIC_OFF) {
            mAudioMeter_->resetMeter();
        }
    }
    setAudioMeterIcon(status);
    setNeedsDisplay();
}

void VideoView::setAudioMeterIcon(int status) {
    const QString name = meterIconImageName(status);
    // This is compared before iconImage_ changes, so the layout runs only when the icon appears or
    // disappears. DEFAULT to ACTIVE keeps it shown and skips the layout; ACTIVE to HIDDEN removes
    // it and lays out again.
    const bool layoutChanges = iconShown() != (isShowAudioMeter_ && !name.isEmpty());
    iconImage_ = status;
    if (mAudioIcon_ != nullptr) {
        mAudioIcon_->setPixmap(resourcePixmap(name));
        setImageName(mAudioIcon_, name);
        mAudioIcon_->setVisible(iconShown());
    }
    if (layoutChanges) {
        layoutSubviews();
    }
}

void VideoView::setAudioMeterThreshold(int level) {
    audioMeterThreshold_ = level;
    if (mAudioMeter_ != nullptr) {
        mAudioMeter_->setStandardLevel(level);
    }
}

// --- frame accent -------------------------------------------------------------

void VideoView::setAccent(bool on) {
    if (frameAccented_ != on) {
        frameAccented_ = on;
        update();
    }
}

void VideoView::onExceedStandardLevel() {
    setAccent(true);
    startFrameAccentTimer();
}

void VideoView::onFallDownLevel(int32_t level) {
    // A fall that still ends at or above the threshold changes nothing.
    if (mAudioMeter_ != nullptr && level >= mAudioMeter_->standardLevel()) {
        return;
    }
    setAccent(false);
    // Silence returns the meter to its default status unless it is hidden.
    if (level == 0 && audioMeterStatus_ != VIDEO_METER_STATUS_HIDDEN) {
        changeAudioMeterStatus(VIDEO_METER_STATUS_DEFAULT);
    }
}

void VideoView::startFrameAccentTimer() {
    // Renewed with every crossing of the threshold.
    accentEnd_.start(std::chrono::milliseconds(kFrameAccentMs));
}

void VideoView::endFrameAccent() {
    // If the level is still over the threshold when the period ends, another period starts instead
    // of the accent turning off.
    if (mAudioMeter_ != nullptr && mAudioMeter_->isOverStandardLevel()) {
        startFrameAccentTimer();
    } else {
        setAccent(false);
    }
}

void VideoView::clearFrameAccent() {
    // The timer, meter and accent are all reset, so the frame stays off until the next crossing.
    stopFrameAccentTimer();
    if (mAudioMeter_ != nullptr) {
        mAudioMeter_->resetMeter();
    }
    setAccent(false);
}

// --- mouse ----------------------------------------------------------------------

void VideoView::mouseEntered() {
    mIsMouseOver_ = true;
    showOptionButton();
}

void VideoView::mouseExited() {
    mIsMouseOver_ = false;
    hideOptionButton();
}

void VideoView::enterEvent(QEnterEvent* event) {
    View::enterEvent(event);
    mouseEntered();
}

void VideoView::leaveEvent(QEvent* event) {
    View::leaveEvent(event);
    mouseExited();
}

void VideoView::mousePressEvent(QMouseEvent* event) {
    // A right press goes to the delegate before View handles the press.
    if (event->button() == Qt::RightButton) {
        if (VideoViewDelegate* delegate = delegate_.load()) {
            delegate->rightClickAction(event, this);
        }
    }
    View::mousePressEvent(event);
}

void VideoView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        if (VideoViewDelegate* delegate = delegate_.load()) {
            delegate->doubleClickAction(event, this);
        }
    }
    View::mouseDoubleClickEvent(event);
}

void VideoView::doubleClickActionFromDummyView(QMouseEvent* event) {
    // Events taken by a DummyView are reported to the delegate as coming from this tile.
    if (VideoViewDelegate* delegate = delegate_.load()) {
        delegate->doubleClickAction(event, this);
    }
}

void VideoView::rightClickActionFromDummyView(QMouseEvent* event) {
    if (VideoViewDelegate* delegate = delegate_.load()) {
        delegate->rightClickAction(event, this);
    }
}
