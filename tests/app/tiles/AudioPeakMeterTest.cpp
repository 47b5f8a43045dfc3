// The level meter: band geometry and colours, which bands a level lights, the
// hold and the band-by-band fall on the manual main-queue clock, and what the
// delegate hears.

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include "VideoTestSupport.h"
#include "platform/Dispatch.h"
#include "tiles/AudioPeakMeter.h"

using namespace std::chrono_literals;

namespace {

// Records every delegate call, so tests can compare the exact order of fall levels and the number
// of crossings.
struct RecordingMeterDelegate : AudioPeakMeterDelegate {
    void onExceedStandardLevel() override { ++exceeded; }
    void onFallDownLevel(int32_t level) override { falls.push_back(level); }
    int exceeded = 0;
    std::vector<int32_t> falls;
};

// Counts bands whose status is on. A rebuild can clear the band array while currentScale keeps its
// value, so this count and currentScale can differ.
int litCount(const AudioPeakMeter& meter) {
    int lit = 0;
    for (const AudioPeakMeterData& band : meter.bands()) {
        lit += band.status ? 1 : 0;
    }
    return lit;
}

// Pixels of the meter's picture that are not a shade of grey: lit bands.
int colouredPixels(AudioPeakMeter& meter) {
    // Grabs the widget's own rendering. Converting to ARGB32 gives pixelColor one fixed format
    // whatever the grab produced.
    const QImage shot = meter.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    int coloured = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // A pixel counts as coloured when its channels differ by more than 40, so greys of any
            // lightness, including out bands, add nothing.
            coloured += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 40;
        }
    return coloured;
}

class AudioPeakMeterTest : public ::testing::Test {
protected:
    AudioPeakMeterTest() { meter.setDelegate(&delegate); }
    // The destructor body runs before members are destroyed. The delegate, declared after the
    // meter, is destroyed before it, so clearing the pointer here keeps the meter from holding a
    // dangling delegate while it is torn down.
    ~AudioPeakMeterTest() override { meter.setDelegate(nullptr); }

    // Members are built in declaration order, so the application and the manual dispatcher exist
    // before the meter that draws and schedules its fall on them.
    QtApplicationFirst app;
    ScopedManualDispatcher dispatcher;
    // With no band count given this meter has ten bands, as the later checks on bands() show.
    AudioPeakMeter meter{QRectF(0, 0, 32, 18)};
    RecordingMeterDelegate delegate;
};

TEST(AudioPeakMeterGeometry, BandsAndGapsShareTheLengthEqually) {
    const struct {
        QRectF rect;
        int count;
        bool vertical;
        std::vector<QRectF> first;
    } cases[] = {
        {QRectF(0, 0, 32, 18),
         10,
         false,
         {QRectF(0, 0, 1.6, 18), QRectF(3.2, 0, 1.6, 18), QRectF(6.4, 0, 1.6, 18)}},
        {QRectF(0, 0, 8, 100), 10, true, {QRectF(0, 0, 8, 5), QRectF(0, 10, 8, 5), QRectF(0, 20, 8, 5)}},
        {QRectF(0, 0, 32, 18), 0, false, {}},
        {QRectF(0, 0, 32, 18), -3, true, {}},
    };
    // Band and gap each take length/(2*count). For 32 wide and ten bands that is 32/20 = 1.6, so
    // bands start every 3.2; for 100 high it is 5, every 10. A zero or negative count gives no
    // frames.
    for (const auto& c : cases) {
        const QVector<QRectF> frames = AudioPeakMeter::bandFrames(c.rect, c.count, c.vertical);
        ASSERT_EQ(frames.size(), std::max(c.count, 0));
        for (size_t i = 0; i < c.first.size(); ++i) {
            EXPECT_NEAR(frames[int(i)].x(), c.first[i].x(), 1e-9) << i;
            EXPECT_NEAR(frames[int(i)].y(), c.first[i].y(), 1e-9) << i;
            EXPECT_NEAR(frames[int(i)].width(), c.first[i].width(), 1e-9) << i;
            EXPECT_NEAR(frames[int(i)].height(), c.first[i].height(), 1e-9) << i;
        }
        if (c.count > 0) {
            // The last band ends one band width (height) before the end.
            const QRectF last = frames.last();
            if (c.vertical) {
                // The tenth vertical band starts at 90 and is 5 high, so it ends at 95, one band
                // short of 100.
                EXPECT_NEAR(last.y() + 2 * last.height(), c.rect.height(), 1e-9);
            } else {
                EXPECT_NEAR(last.x() + 2 * last.width(), c.rect.width(), 1e-9);
            }
        }
    }
}

TEST(AudioPeakMeterGeometry, LitColoursGrowOpaqueTowardsTheTop) {
    // The lowest band is drawn at alpha 0.44, band 7 is still translucent, and bands 8 and 9 of
    // ten are fully opaque.
    EXPECT_NEAR(AudioPeakMeter::bandAlpha(0, 10), 0.44, 1e-6);
    EXPECT_LT(AudioPeakMeter::bandAlpha(7, 10), 1.0);
    EXPECT_DOUBLE_EQ(AudioPeakMeter::bandAlpha(8, 10), 1.0);
    EXPECT_DOUBLE_EQ(AudioPeakMeter::bandAlpha(9, 10), 1.0);
}

TEST_F(AudioPeakMeterTest, ALevelHoldsTwoSecondsThenFallsABandEveryTenthOfASecond) {
    // 57 on ten bands lights five, the lowest five.
    meter.setData(57);
    EXPECT_EQ(meter.currentScale(), 5);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(meter.bands()[i].status, i < 5) << i;
    }
    // The hold lasts two seconds. At 1999 ms nothing has fallen; at 2000 ms the top band goes out
    // and the delegate hears the new count, 4.
    dispatcher->advance(1999ms);
    EXPECT_TRUE(delegate.falls.empty());
    EXPECT_EQ(litCount(meter), 5);

    dispatcher->advance(1ms);
    EXPECT_EQ(delegate.falls, (std::vector<int32_t>{4}));
    EXPECT_FALSE(meter.bands()[4].status);
    EXPECT_TRUE(meter.bands()[3].status);

    // After the hold, one band falls every 100 ms. Once the count reaches 0 the timer stops, so
    // five more seconds bring no further report.
    dispatcher->advance(99ms);
    EXPECT_EQ(delegate.falls.size(), 1u);
    dispatcher->advance(1ms);
    EXPECT_EQ(delegate.falls, (std::vector<int32_t>{4, 3}));
    dispatcher->advance(300ms);
    EXPECT_EQ(delegate.falls, (std::vector<int32_t>{4, 3, 2, 1, 0}));
    EXPECT_EQ(litCount(meter), 0);
    EXPECT_FALSE(meter.isFallDownTimerRunning());
    dispatcher->advance(5000ms);
    EXPECT_EQ(delegate.falls.size(), 5u);
}

TEST_F(AudioPeakMeterTest, LevelZeroReportsTheFallOnceAfterTheHold) {
    // Level zero lights nothing, yet the end of the hold still reports 0, once only.
    meter.setData(0);
    EXPECT_EQ(litCount(meter), 0);
    dispatcher->advance(2000ms);
    EXPECT_EQ(delegate.falls, (std::vector<int32_t>{0}));
    dispatcher->advance(2000ms);
    EXPECT_EQ(delegate.falls.size(), 1u);
    EXPECT_EQ(delegate.exceeded, 0);
}

TEST_F(AudioPeakMeterTest, ReachingTheStandardLevelIsReportedFromBelowIt) {
    // The previous state counts in bands, the new one as a level.
    const struct {
        int standard;
        std::vector<int> levels;
        int exceeded;
    } cases[] = {
        {5, {9}, 1},                                   // no band lit, yet the level reaches 5
        {5, {4}, 0},      {15, {15, 80, 100, 15}, 4},  // ten bands are always below 15
        {3, {40, 50}, 1},                              // four bands lit: the second is not a new crossing
        {3, {20, 40}, 2},
    };
    for (const auto& c : cases) {
        // Each case uses a new meter and recorder, so no lit count or report carries over between
        // cases.
        AudioPeakMeter fresh(QRectF(0, 0, 32, 18));
        RecordingMeterDelegate heard;
        fresh.setDelegate(&heard);
        fresh.setStandardLevel(c.standard);
        for (int level : c.levels) {
            fresh.setData(level);
        }
        EXPECT_EQ(heard.exceeded, c.exceeded) << c.standard;
        fresh.setDelegate(nullptr);
    }
}

TEST_F(AudioPeakMeterTest, OverTheStandardLevelCountsLitBands) {
    meter.setStandardLevel(15);
    meter.setData(100);
    // 100 lights all ten bands, but the lit count is compared with 15, which ten never reaches.
    EXPECT_FALSE(meter.isOverStandardLevel());  // ten bands never reach 15

    meter.setStandardLevel(3);
    meter.setData(40);
    EXPECT_TRUE(meter.isOverStandardLevel());
    // 40 lights four. The first fall at 2000 ms leaves 3, still at the standard; the next at 2100
    // ms leaves 2, below it.
    dispatcher->advance(2000ms);  // 3 left
    EXPECT_TRUE(meter.isOverStandardLevel());
    dispatcher->advance(100ms);  // 2 left
    EXPECT_FALSE(meter.isOverStandardLevel());
}

TEST_F(AudioPeakMeterTest, ANewLevelDuringTheFallHoldsAgain) {
    meter.setData(80);
    // 80 lights eight; falls at 2000, 2100 and 2200 ms leave five.
    dispatcher->advance(2200ms);  // 8 -> 7 -> 6 -> 5
    EXPECT_EQ(meter.currentScale(), 5);
    // A new level restarts the hold from this call: the next fall comes 2000 ms later and reports
    // 2, counting down from the three just lit.
    meter.setData(30);
    EXPECT_EQ(litCount(meter), 3);
    const size_t heard = delegate.falls.size();
    dispatcher->advance(1999ms);
    EXPECT_EQ(delegate.falls.size(), heard);
    dispatcher->advance(1ms);
    EXPECT_EQ(delegate.falls.back(), 2);
}

TEST_F(AudioPeakMeterTest, LevelsManyTimesASecondKeepOneTimerAndTheHoldCountsFromTheLast) {
    // Levels come every 20 ms for four seconds, after a reset now and then.
    for (int i = 0; i < 200; ++i) {
        // Resets at i = 25, 75, 125 and 175 stop the fall timer midway; the next level must start
        // it again.
        if (i % 50 == 25) meter.resetMeter();
        meter.setData(40 + i % 50);
        dispatcher->advance(20ms);
        // At most one task is queued at any time: each new level restarts the single hold timer
        // instead of adding another.
        ASSERT_LE(dispatcher->pendingCount(), 1u) << i;
    }
    EXPECT_TRUE(delegate.falls.empty());
    // The hold counts from this last level, so the first fall comes exactly 2000 ms later.
    meter.setData(50);
    dispatcher->advance(1999ms);
    EXPECT_TRUE(delegate.falls.empty());
    EXPECT_EQ(litCount(meter), 5);
    dispatcher->advance(1ms);
    EXPECT_EQ(delegate.falls, (std::vector<int32_t>{4}));
    dispatcher->advance(400ms);
    EXPECT_EQ(delegate.falls, (std::vector<int32_t>{4, 3, 2, 1, 0}));
    // Out: no timer is left behind.
    dispatcher->advance(5000ms);
    // After the fall reaches zero nothing stays queued on the dispatcher.
    EXPECT_EQ(dispatcher->pendingCount(), 0u);
}

TEST_F(AudioPeakMeterTest, ResetPutsEveryBandOutWithoutTellingTheDelegate) {
    // 90 lights nine, and 2100 ms brings two falls, leaving seven.
    meter.setData(90);
    dispatcher->advance(2100ms);
    const size_t heard = delegate.falls.size();
    // Reset sets the count to 0, puts out the bands and stops the timer. The delegate hears
    // nothing, then or later.
    meter.resetMeter();
    EXPECT_EQ(meter.currentScale(), 0);
    EXPECT_EQ(litCount(meter), 0);
    EXPECT_FALSE(meter.isFallDownTimerRunning());
    dispatcher->advance(5000ms);
    EXPECT_EQ(delegate.falls.size(), heard);
}

// Whatever rebuilds the bands (a new size, direction, colour or scale) puts
// them all out; the lit count stays, so the fall still counts down from it and
// tells the delegate, and the next level lights the new bands.
TEST_F(AudioPeakMeterTest, RebuiltBandsAreOutWhileTheCountAndItsFallGoOn) {
    struct Case {
        const char* what;
        std::function<void(AudioPeakMeter&, ManualDispatcher&)> rebuild;
        int bands;
    };
    const std::vector<Case> cases = {
        {"resize", [](AudioPeakMeter& m, ManualDispatcher&) { m.resize(64, 20); }, 10},
        {"vertical", [](AudioPeakMeter& m, ManualDispatcher&) { m.setIsVertical(true); }, 10},
        {"colour", [](AudioPeakMeter& m, ManualDispatcher&) { m.setAudioMeterColor(Qt::green); }, 10},
        {"scale",
         [](AudioPeakMeter& m, ManualDispatcher& d) {
             // setMeterScale only queues the rebuild on the main queue, so runPending is needed
             // before the twenty new bands exist.
             m.setMeterScale(20, 100, 0);
             d.runPending();
         },
         20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AudioPeakMeter m(QRectF(0, 0, 32, 18));
        RecordingMeterDelegate heard;
        m.setDelegate(&heard);
        m.setStandardLevel(3);
        m.show();
        // 60 lights six bands, above the standard of 3.
        m.setData(60);
        ASSERT_EQ(litCount(m), 6);
        c.rebuild(m, *dispatcher);
        ASSERT_EQ(m.bands().size(), c.bands);
        EXPECT_EQ(litCount(m), 0);
        // The count survives the rebuild: isOverStandardLevel stays true and the fall after the
        // hold reports 5, though no band is lit.
        EXPECT_EQ(m.currentScale(), 6);
        EXPECT_TRUE(m.isOverStandardLevel());
        EXPECT_EQ(colouredPixels(m), 0) << "every band is drawn out";

        dispatcher->advance(2000ms);
        EXPECT_EQ(heard.falls, std::vector<int32_t>{5});
        EXPECT_EQ(litCount(m), 0);
        m.setData(100);
        // Level 100 lights every band of the new set, 10 or 20.
        EXPECT_EQ(litCount(m), c.bands);
        EXPECT_GT(colouredPixels(m), 0);
        m.setDelegate(nullptr);
    }
}

TEST_F(AudioPeakMeterTest, MoreBandsThanLevelsLightNothingInsteadOfDividingByZero) {
    // Twenty bands over a range of ten leave less than one level per band; the meter then lights
    // nothing.
    AudioPeakMeter fine(QRectF(0, 0, 32, 18), 20, 10, 0);
    fine.setData(10);
    EXPECT_EQ(fine.currentScale(), 0);
    EXPECT_EQ(litCount(fine), 0);
}

TEST_F(AudioPeakMeterTest, WithoutADelegateTheFallRunsQuietly) {
    // Without a delegate the fall still runs to zero within 3000 ms (2000 ms hold, three steps of
    // 100 ms), and the fixture's recorder hears nothing.
    meter.setDelegate(nullptr);
    meter.setStandardLevel(1);
    meter.setData(30);
    dispatcher->advance(3000ms);
    EXPECT_EQ(meter.currentScale(), 0);
    EXPECT_TRUE(delegate.falls.empty());
    EXPECT_EQ(delegate.exceeded, 0);
}

TEST_F(AudioPeakMeterTest, LitBandsArePaintedInTheMeterColour) {
    meter.setData(50);
    const QImage shot = meter.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // Band 0 (lit) at x 0..1.6, band 9 (out) at x 28.8..30.4.
    const QColor lit = shot.pixelColor(0, 9);
    const QColor out = shot.pixelColor(29, 9);
    EXPECT_GT(lit.red(), 200);
    EXPECT_LT(lit.green(), 160);
    // Out bands are filled with one grey of equal channels, which colouredPixels treats as
    // uncoloured.
    EXPECT_EQ(out, QColor(211, 211, 211));
}

}  // namespace

namespace {

TEST_F(AudioPeakMeterTest, ANewScaleRebuildsTheBandsOnTheMainQueue) {
    // The rebuild waits on the main queue, so the meter keeps its ten bands until runPending.
    meter.setMeterScale(5, 100, 0);
    EXPECT_EQ(meter.bands().size(), 10);  // not yet
    dispatcher->runPending();
    ASSERT_EQ(meter.bands().size(), 5);
    // Five bands over 32 give band and gap 32/10 = 3.2 each, so band 1 starts at 6.4.
    EXPECT_NEAR(meter.bands()[1].frame.x(), 6.4, 1e-9);
    // A range of 100 over five bands is 20 per band, so 45 lights two bands.
    meter.setData(45);  // 20 per band
    EXPECT_EQ(litCount(meter), 2);
}

}  // namespace
