/*
 * Lights a row or column of bands to each incoming level, holds them, then puts them out one at a
 * time, all driven by the single deadline step_. setData turns a level into a lit count, marks the
 * bands and restarts the hold; each fallDownMeter call lowers the count by one, reports it to the
 * delegate and schedules the next step until nothing is lit. rebuildBands rebuilds the rectangles
 * from bandFrames and bandAlpha whenever the size, scale, direction or colour changes. paintEvent
 * flips the bottom-up frames into widget coordinates.
 */
#include "tiles/AudioPeakMeter.h"

#include <QPainter>
#include <algorithm>
#include <chrono>

#include "platform/Dispatch.h"

namespace {
const QColor kUnlitColor(211, 211, 211);

// Integer division, for example 10 bands over 0..100 gives 10 units per band, while 200 bands over
// 0..100, or a scale of 0, gives 0.
int32_t unitsPerBand(int32_t scale, int32_t maxRange, int32_t minRange) {
    return scale > 0 ? (maxRange - minRange) / scale : 0;
}
}  // namespace

AudioPeakMeter::AudioPeakMeter(const QRectF& frame, QWidget* parent)
    : AudioPeakMeter(frame, 10, 100, 0, parent) {}

AudioPeakMeter::AudioPeakMeter(const QRectF& frame, int32_t scale, int32_t maxRange, int32_t minRange,
                               QWidget* parent)
    : View(frame, parent),
      mMeterScaleCnt_(scale),
      mMeterMaxRange_(maxRange),
      mMeterMinRange_(minRange),
      mOneScaleValue_(unitsPerBand(scale, maxRange, minRange)) {
    rebuildBands();
}

AudioPeakMeter::~AudioPeakMeter() {
    stopFallDownTimer();
}

// Only the rect's size is used, since frames always start at 0. Each band fills half of its slot
// and the gap fills the other half: width 100 with 5 bands gives w 10 and bands at x 0, 20, 40, 60
// and 80.
QVector<QRectF> AudioPeakMeter::bandFrames(const QRectF& rect, int32_t count, bool vertical) {
    QVector<QRectF> frames;
    if (count < 1) {
        return frames;
    }
    frames.reserve(count);
    if (vertical) {
        const double h = rect.height() / (2.0 * count);
        for (int32_t i = 0; i < count; ++i) {
            frames.append(QRectF(0, 2.0 * i * h, rect.width(), h));
        }
    } else {
        const double w = rect.width() / (2.0 * count);
        for (int32_t i = 0; i < count; ++i) {
            frames.append(QRectF(2.0 * i * w, 0, w, rect.height()));
        }
    }
    return frames;
}

// With 10 bands, band 0 gets about 0.44, band 8 about 1.0, and band 9 is capped at 1, so higher
// bands are more opaque.
double AudioPeakMeter::bandAlpha(int32_t index, int32_t count) {
    const double alpha = (index + 2) * (double(0.7f) / count) + double(0.3f);
    return std::min(alpha, 1.0);
}

void AudioPeakMeter::setData(int32_t level) {
    stopFallDownTimer();
    // A meter without units per band (more bands than levels) lights nothing
    // rather than dividing by zero.
    const int32_t lit = mOneScaleValue_ > 0 ? level / mOneScaleValue_ : 0;
    for (int32_t i = 0; i < mMeterBands_.size(); ++i) {
        mMeterBands_[i].status = i < lit;
    }
    // This is worked out before mCurrentScale_ is overwritten, so it sees the count lit by the
    // previous level.
    const bool exceeds = mCurrentScale_ < standardLevel_ && level >= standardLevel_;
    mCurrentScale_ = lit;
    updateAllMeter();
    // Each new level moves the 2 s hold's end, so the fall only starts once levels stop arriving.
    startFallDownTimer(kHoldMs);
    if (exceeds && delegate_ != nullptr) {
        delegate_->onExceedStandardLevel();
    }
}

void AudioPeakMeter::resetMeter() {
    stopFallDownTimer();
    mCurrentScale_ = 0;
    for (AudioPeakMeterData& band : mMeterBands_) {
        band.status = false;
    }
    updateAllMeter();
}

void AudioPeakMeter::setMeterScale(int32_t scale, int32_t maxRange, int32_t minRange) {
    mMeterScaleCnt_ = scale;
    mMeterMaxRange_ = maxRange;
    mMeterMinRange_ = minRange;
    mOneScaleValue_ = unitsPerBand(scale, maxRange, minRange);
    // The units per band change at once but the bands are rebuilt at a later main-queue step. A
    // setData in between counts with the new units against the old bands, and its loop stays
    // within the bands that exist.
    mainQueue().async(this, [this] {
        rebuildBands();
        update();
    });
}

void AudioPeakMeter::setIsVertical(bool on) {
    isVertical_ = on;
    rebuildBands();
    update();
}

void AudioPeakMeter::setAudioMeterColor(const QColor& color) {
    audioMeterColor_ = color;
    rebuildBands();
    update();
}

void AudioPeakMeter::rebuildBands() {
    // Recorded so resizeEvent and paintEvent can skip a rebuild when the size has not changed.
    bandsSize_ = size();
    const QVector<QRectF> frames = bandFrames(bounds(), mMeterScaleCnt_, isVertical_);
    mMeterBands_.clear();
    mMeterBands_.reserve(frames.size());
    for (int32_t i = 0; i < frames.size(); ++i) {
        AudioPeakMeterData band;
        band.frame = frames[i];
        band.status = false;  // the count stays: the next level lights them again
        band.accentColor = audioMeterColor_;
        band.accentColor.setAlphaF(float(bandAlpha(i, mMeterScaleCnt_)));
        mMeterBands_.append(band);
    }
}

void AudioPeakMeter::updateAllMeter() {
    update();
}

// With a count of 3, band 2 goes out, the count becomes 2 and the next step follows in 100 ms. At
// count 1, band 0 goes out and no timer is started. The delegate hears every call, and a hold
// ending with nothing lit reports 0.
void AudioPeakMeter::fallDownMeter() {
    stopFallDownTimer();
    if (mCurrentScale_ > 0) {
        const int32_t before = mCurrentScale_;
        // After a rebuild with fewer bands the count can exceed the band count, and then only the
        // count drops.
        if (before - 1 < mMeterBands_.size()) {
            mMeterBands_[before - 1].status = false;
        }
        mCurrentScale_ = before - 1;
        update();
        if (before > 1) {
            startFallDownTimer(kFallStepMs);
        }
    }
    if (delegate_ != nullptr) {
        delegate_->onFallDownLevel(mCurrentScale_);
    }
}

void AudioPeakMeter::resizeEvent(QResizeEvent* event) {
    View::resizeEvent(event);
    // The first resize of a meter shown at the size it was made with is no
    // new size.
    if (bandsSize_ != size()) rebuildBands();
}

void AudioPeakMeter::paintEvent(QPaintEvent*) {
    // This catches a size change that came without a resize event.
    if (bandsSize_ != size()) {
        rebuildBands();
    }
    QPainter painter(this);
    const double flip = height();
    for (const AudioPeakMeterData& band : mMeterBands_) {
        const QRectF r = band.frame;
        // Band y counts from the bottom, so in a meter 40 high a band at y 0 with height 4 is
        // drawn at y 36.
        painter.fillRect(QRectF(r.x(), flip - r.y() - r.height(), r.width(), r.height()),
                         band.status ? band.accentColor : kUnlitColor);
    }
}
