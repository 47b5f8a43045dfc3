// The own video of a many-meeting room: the setting whose video and audio
// costs fit the room's budget, its storage and the camera limit.

#include <gtest/gtest.h>

#include "conference/LocalParamForManyMtg.h"

namespace {

using Limit = LocalParamForManyMtg::CameraLimit;

struct Expect {
    double fps;
    int width, height;
};

TEST(LocalParamForManyMtg, ChoosesTheFirstSettingWithinTheBudget) {
    const struct {
        int speakers, sampling, budget, count;
        Expect expect;
    } cases[] = {
        {5, 0, 70000, 1, {15, 320, 240}},      // no pairs, no cost
        {5, 0, 70000, 16, {15, 320, 240}},     // 63360 + 1125 = 64485
        {5, 0, 70000, 17, {10, 320, 240}},     // row 0: 71808 + 1200 is over
        {5, 0, 70000, 20, {10, 160, 128}},     // row 1: 69920 + 1425 is over
        {5, 0, 70000, 50, {3, 160, 128}},      // 58800 + 3675
        {5, 0, 70000, 100, {0.33, 160, 128}},  // fractions: 55539 + 7425
        {5, 0, 70000, 200, {0.2, 80, 64}},     // nothing fits: the last row
        {5, 4, 70000, 20, {10, 160, 128}},     // 32 kHz audio: 5320; row 1 costs 75240
        {5, 9, 70000, 20, {10, 320, 240}},     // an unknown sampling code costs no audio
        {5, 0, 0, 17, {10, 320, 240}},         // budget 0 means 70000
        {5, 0, 1, 0, {1, 160, 128}},           // nobody: 160 x 128 at 1 whatever the budget
        // 264 x 45276 x 45275 wraps to 38304 in 32 bits and would look like it fit.
        {0, 0, 70000, 45276, {0.2, 80, 64}},
        // 264 x 3000 x 2999 = 2375208000 is over a 2e9 budget, row 1's 1655448000 is not.
        {0, 0, 2000000000, 3000, {10, 320, 240}},
    };
    for (const auto& c : cases) {
        const auto got = LocalParamForManyMtg::chooseCandidate(c.speakers, c.sampling, c.budget, c.count);
        EXPECT_EQ(got.fps, c.expect.fps) << c.count << " sampling " << c.sampling;
        EXPECT_EQ(got.width, c.expect.width) << c.count << " sampling " << c.sampling;
        EXPECT_EQ(got.height, c.expect.height) << c.count << " sampling " << c.sampling;
    }
}

TEST(LocalParamForManyMtg, StoresTheSettingAndAnswersWhetherItChanged) {
    LocalParamForManyMtg::resetStored();
    EXPECT_TRUE(LocalParamForManyMtg::changeLocalParam(8, 5, 0, 70000, 17, {}));
    EXPECT_EQ(LocalParamForManyMtg::participantWidth(), 320);
    EXPECT_EQ(LocalParamForManyMtg::participantHeight(), 240);
    EXPECT_EQ(LocalParamForManyMtg::participantFps(), 10);
    // The same inputs, and other inputs with the same answer, change nothing.
    EXPECT_FALSE(LocalParamForManyMtg::changeLocalParam(8, 5, 0, 70000, 17, {}));
    EXPECT_FALSE(LocalParamForManyMtg::changeLocalParam(8, 5, 0, 70000, 18, {}));
    EXPECT_TRUE(LocalParamForManyMtg::changeLocalParam(8, 5, 0, 70000, 50, {}));
    EXPECT_EQ(LocalParamForManyMtg::participantFps(), 3);

    // A negative count clears the setting and answers false.
    EXPECT_FALSE(LocalParamForManyMtg::changeLocalParam(8, 5, 0, 70000, -1, {}));
    EXPECT_EQ(LocalParamForManyMtg::participantWidth(), 0);
    EXPECT_EQ(LocalParamForManyMtg::participantHeight(), 0);
    EXPECT_EQ(LocalParamForManyMtg::participantFps(), 0);

    // The port answers the stored values.
    EXPECT_TRUE(LocalParamForManyMtg::changeLocalParam(8, 5, 0, 70000, 0, {}));
    auto port = LocalParamForManyMtg::make();
    EXPECT_EQ(port->getManyMtgParticipantWidth(), 160);
    EXPECT_EQ(port->getManyMtgParticipantHeight(), 128);
    EXPECT_EQ(port->getManyMtgParticipantFps(), 1);
    LocalParamForManyMtg::resetStored();
}

TEST(LocalParamForManyMtg, ALimitedCameraKeepsItsWidthWithTheTileHeight) {
    const struct {
        Limit limit;
        int count;
        int width, height;
    } cases[] = {
        {{true, 160, 120}, 1, 160, 128},  // 320 x 240 limited to 160 x 120
        {{true, 80, 60}, 1, 80, 64},
        {{true, 240, 180}, 1, 240, 180},   // other widths keep the limit's height
        {{true, 160, 120}, 50, 160, 128},  // a candidate within the limit stays
        {{true, 80, 60}, 200, 80, 64},
        {{false, 80, 60}, 1, 320, 240},
    };
    for (const auto& c : cases) {
        LocalParamForManyMtg::resetStored();
        EXPECT_TRUE(LocalParamForManyMtg::changeLocalParam(8, 5, 0, 70000, c.count, c.limit));
        EXPECT_EQ(LocalParamForManyMtg::participantWidth(), c.width) << c.limit.width << " " << c.count;
        EXPECT_EQ(LocalParamForManyMtg::participantHeight(), c.height) << c.limit.width << " " << c.count;
    }
    // The stored (limited) size differs from the candidate, so the same call
    // changes the stored values again: the limit is applied after the comparison.
    LocalParamForManyMtg::resetStored();
    EXPECT_TRUE(LocalParamForManyMtg::changeLocalParam(8, 5, 0, 70000, 1, {true, 160, 120}));
    EXPECT_TRUE(LocalParamForManyMtg::changeLocalParam(8, 5, 0, 70000, 1, {true, 160, 120}));
    LocalParamForManyMtg::resetStored();
}

}  // namespace
