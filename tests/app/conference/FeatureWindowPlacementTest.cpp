// Where the feature windows open and the room values they are handed.
#include <gtest/gtest.h>

#include "conference/FeatureWindowPlacement.h"

namespace {

// The cases pin `listWindowHeight` per room size: 2, 5 and 10 give 224, 15 gives 324, and 11, 16,
// 1 and 0 give 424. So 11 and 16 are taller than 15, and a size of 0 or 1 gets the tallest height.
TEST(FeatureWindowPlacement, ListWindowHeightFollowsTheRoomSize) {
    struct Case {
        int maxParticipants;
        double height;
    };
    for (const Case c : {Case{2, 224}, Case{5, 224}, Case{10, 224}, Case{11, 424}, Case{15, 324},
                         Case{16, 424}, Case{1, 424}, Case{0, 424}}) {
        SCOPED_TRACE(c.maxParticipants);
        EXPECT_EQ(FeatureWindowPlacement::listWindowHeight(c.maxParticipants), c.height);
    }
    // With no remembered or saved frame, the list window is 200 wide and sits against the main
    // frame's right edge. The expected x goes through float, so it must match the computed value
    // at float precision, not the double 640.3. Its height is 324 (room size 15), and its y is
    // 1080 - 324 - 28 = 728: the top edge is 28 below the screen's top.
    EXPECT_EQ(FeatureWindowPlacement::listWindowRect({}, {}, QRectF(0, 0, 640.3, 480), 1080, 15),
              QRectF(float(640.3), 1080 - 324 - 28, 200, 324));
}

TEST(FeatureWindowPlacement, RememberedWinsOverSavedOverDefault) {
    // Pins the visible frame so the defaults below don't depend on the machine's screen. The
    // override is cleared again with an empty rect at the end of the test.
    FeatureWindowPlacement::setVisibleFrameForTesting(QRectF(0, 0, 1920, 1080));
    const QRectF remembered(100, 100, 500, 400), saved(200, 200, 300, 300);
    // A remembered frame wins over a saved one, and a saved one wins over the default, whatever
    // the default would be.
    EXPECT_EQ(FeatureWindowPlacement::textBoxRect(remembered, saved, 1080, 500), remembered);
    EXPECT_EQ(FeatureWindowPlacement::textBoxRect({}, saved, 1080, 500), saved);
    // The default text box is 465 by 380 at x 0, with y = 1080 - 500 - 380 = 200. Its top edge is
    // the given 500 below the screen's top, and with 900 instead of 500 that y would be -200.
    EXPECT_EQ(FeatureWindowPlacement::textBoxRect({}, {}, 1080, 500), QRectF(0, 1080 - 500 - 380, 465, 380));
    // The message window's default uses the same y rule as the text box (200 here) but sits at x
    // 330 and is 544 wide.
    EXPECT_EQ(FeatureWindowPlacement::messageRect({}, 1080, 500), QRectF(330, 1080 - 500 - 380, 544, 380));
    EXPECT_EQ(FeatureWindowPlacement::messageRect(remembered, 1080, 500), remembered);
    EXPECT_EQ(FeatureWindowPlacement::listWindowRect(remembered, saved, {}, 1080, 5), remembered);
    // A default below the screen's bottom is moved into it.
    EXPECT_EQ(FeatureWindowPlacement::textBoxRect({}, {}, 1080, 900).y(), 0);
    // The settings window's origin is the screen centre (960, 540) moved back by 222.75 on both
    // axes.
    EXPECT_EQ(FeatureWindowPlacement::settingsOrigin(1920, 1080), QPointF(960 - 222.75, 540 - 222.75));
    // The document window's default, too: below the top of the visible
    // frame (a panel, or the screen's top) by the title bar's height, so its
    // title bar is on the screen.
    for (const double top : {1080.0, 1050.0}) {
        // For a frame top of 1080 or 1050, the 800 by 600 document window's y is top - 28 - 600.
        // That is 452 or 422, so its title bar lands just under the frame's top.
        FeatureWindowPlacement::setVisibleFrameForTesting(QRectF(0, 0, 1920, top));
        EXPECT_EQ(FeatureWindowPlacement::docShareRect({}, {}, QRectF(100, 0, 640, 480), 1080),
                  QRectF(300, top - 28 - 600, 800, 600))
            << top;
    }
    FeatureWindowPlacement::setVisibleFrameForTesting(QRectF(0, 0, 1024, 500));
    // A 1024 by 500 visible frame is too low for 600. The window keeps its 800 width but shrinks
    // to 500 - 28 = 472 at y 0, and x 224 = 1024 - 800 puts its right edge on the frame's right
    // edge.
    EXPECT_EQ(FeatureWindowPlacement::docShareRect({}, {}, QRectF(100, 0, 640, 480), 768),
              QRectF(224, 0, 800, 472));
    // An empty rect drops the override, so later tests see the real visible frame.
    FeatureWindowPlacement::setVisibleFrameForTesting(QRectF());
}

// The area's top edge is 40 + 960 = 1000. A frame moves by the least amount that brings its edges
// inside, e.g. y 700 + 420 = 1120 comes down to 1000 - 420 = 580, and x 1200 comes left to 1400 -
// 465 = 935.
TEST(FeatureWindowPlacement, AWholeFrameIsMovedIntoTheWorkArea) {
    // Bottom-up: a work area of 1400 by 1000 above a 40-point panel.
    const QRectF area(0, 40, 1400, 960);
    struct Case {
        const char* what;
        QRectF frame, placed;
    };
    const Case cases[] = {
        {"inside stays", QRectF(100, 200, 500, 400), QRectF(100, 200, 500, 400)},
        {"below the bottom comes up", QRectF(0, -19, 599, 442), QRectF(0, 40, 599, 442)},
        {"above the top comes down", QRectF(10, 700, 300, 420), QRectF(10, 580, 300, 420)},
        {"right of the edge comes left", QRectF(1200, 100, 465, 380), QRectF(935, 100, 465, 380)},
        {"left of the edge comes right", QRectF(-50, 100, 465, 380), QRectF(0, 100, 465, 380)},
        {"too high keeps its title bar on the area", QRectF(0, -200, 400, 1100), QRectF(0, -100, 400, 1100)},
        {"too wide keeps its left edge", QRectF(300, 100, 1500, 300), QRectF(0, 100, 1500, 300)},
        {"exactly the area", QRectF(0, 40, 1400, 960), QRectF(0, 40, 1400, 960)},
    };
    // In the oversize cases, the 1100-high frame is placed with its top on the area's top (-100 +
    // 1100 = 1000), and the 1500-wide frame with its left edge on the area's left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FeatureWindowPlacement::keepInside(c.frame, area), c.placed);
    }
    // An empty work area leaves the frame where it is, even far off screen.
    EXPECT_EQ(FeatureWindowPlacement::keepInside(QRectF(5, -900, 10, 10), QRectF()), QRectF(5, -900, 10, 10));
}

TEST(FeatureWindowPlacement, RoomLimitsOutsideTheirRangeGiveTheDefault) {
    struct Case {
        const char* value;
        int uploadSize, recordMinutes;
    };
    // `DOCSHARE_MAX_SIZE` is accepted from 1 to 100 and `MODE_MAX_RECORD_TIME` from 1 to 1440.
    // Anything else, text or negative included, falls back to 5 and 300, so "101" is refused as a
    // size but kept as minutes.
    const Case cases[] = {{"0", 5, 300}, {"101", 5, 101},  {"text", 5, 300},  {"100", 100, 100},
                          {"1", 1, 1},   {"1441", 5, 300}, {"1440", 5, 1440}, {"-3", 5, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const QVariantMap config{{"DOCSHARE_MAX_SIZE", c.value}, {"MODE_MAX_RECORD_TIME", c.value}};
        EXPECT_EQ(FeatureWindowPlacement::docShareMaxUploadSize(config), c.uploadSize);
        EXPECT_EQ(FeatureWindowPlacement::recordingMaxTime(config), c.recordMinutes);
    }
    // A missing key gives the same defaults as a bad value.
    EXPECT_EQ(FeatureWindowPlacement::docShareMaxUploadSize({}), 5);
    EXPECT_EQ(FeatureWindowPlacement::recordingMaxTime({}), 300);
}

}  // namespace
