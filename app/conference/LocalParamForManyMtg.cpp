/*
 * Picks the own video size and frame rate for a many-meeting room and keeps the last pick in three
 * process-wide atomics. chooseCandidate walks a cost table from the richest setting down. It
 * returns the first row whose video cost over every ordered pair of participants, plus the
 * speakers' audio cost, fits the rate budget. changeLocalParam stores that pick, narrowed to any
 * camera limit, and logs it only when the candidate differs from what is stored; the getters read
 * the stored values, which are 0 until the first change or after resetStored.
 */
#include "conference/LocalParamForManyMtg.h"

#include <atomic>
#include <cmath>

#include "media/CameraSettings.h"
#include "platform/StringFormat.h"
#include "services/LogFileManager.h"
#include "services/LogMessage.h"

namespace {

// One setting, with its cost per ordered pair of participants as a whole rate plus a fraction.
struct VideoRow {
    double fps;
    int32_t width;
    int32_t height;
    int64_t rate;
    double fraction;
};

// Tried in this order; the rows from 8 on cost a fraction more per pair.
constexpr VideoRow kVideoRows[] = {
    {15, 320, 240, 264, 0},  {10, 320, 240, 184, 0},    {10, 160, 128, 61, 0},   {5, 160, 128, 35, 0},
    {4, 160, 128, 29, 0},    {3, 160, 128, 24, 0},      {2, 160, 128, 19, 0},    {1, 160, 128, 14, 0},
    {0.5, 160, 128, 8, 0.5}, {0.33, 160, 128, 5, 0.61}, {0.33, 80, 64, 2, 0.31}, {0.25, 80, 64, 1, 0.75},
    {0.2, 80, 64, 1, 0.4},
};
// Rows before this index cost rate times pairs in integers; from here on the cost is (rate +
// fraction) times pairs in floating point, so row 8 costs 8.5 per pair.
constexpr int kFirstFractionRow = 8;

// Audio cost per speaker and receiver by the room's sampling code.
constexpr int64_t kWaveCost[][2] = {{0, 15}, {1, 20}, {2, 29}, {3, 40}, {4, 56}};

constexpr int32_t kDefaultMaxRate = 70000;

std::atomic<int32_t> gWidth{0};
std::atomic<int32_t> gHeight{0};
std::atomic<double> gFps{0};

}  // namespace

LocalParamForManyMtg::Candidate LocalParamForManyMtg::chooseCandidate(int32_t speakers, int32_t roomSampling,
                                                                      int32_t maxRate, int32_t count) {
    const int64_t budget = maxRate == 0 ? kDefaultMaxRate : maxRate;
    // No participants gives a fixed 1 fps at 160 x 128, without any cost check.
    if (count == 0) return {1, 160, 128};
    int64_t wave = 0;
    // An unknown sampling code leaves wave at 0, so audio then adds nothing.
    for (const auto& row : kWaveCost)
        if (row[0] == roomSampling) wave = row[1];
    const int64_t n = count;
    // Example: 4 participants, 1 speaker, code 2 gives audio = 1 * 3 * 29 = 87 and pairs = 12; row
    // 0 costs 264 * 12 = 3168, and 3255 fits 70000, so the result is 15 fps at 320 x 240.
    const int64_t audio = int64_t(speakers) * (n - 1) * wave;
    const int64_t pairs = n * (n - 1);
    for (int i = 0; i < int(std::size(kVideoRows)); ++i) {
        const VideoRow& row = kVideoRows[i];
        const uint64_t video = i < kFirstFractionRow
                                   ? uint64_t(row.rate * pairs)
                                   : uint64_t((double(row.rate) + row.fraction) * double(pairs));
        // The first fitting row wins; one participant has zero pairs and zero audio, so it always
        // takes row 0.
        if (video + uint64_t(audio) <= uint64_t(budget)) return {row.fps, row.width, row.height};
    }
    // Nothing fits: the poorest row is returned even though it exceeds the budget.
    const VideoRow& last = kVideoRows[std::size(kVideoRows) - 1];
    return {last.fps, last.width, last.height};
}

bool LocalParamForManyMtg::changeLocalParam(int32_t, int32_t manyMtgSpeaker, int32_t roomSampling,
                                            int32_t manyMtgMaxRate, int32_t currentUserCount,
                                            const CameraLimit& limit) {
    if (currentUserCount < 0) {
        resetStored();
        return false;
    }
    const Candidate c = chooseCandidate(manyMtgSpeaker, roomSampling, manyMtgMaxRate, currentUserCount);
    // An unchanged candidate returns false without storing or logging anything.
    if (c.width == gWidth.load() && c.height == gHeight.load() && c.fps == gFps.load()) return false;
    gFps = c.fps;
    // Only the size is narrowed, and only when the chosen width exceeds the limit's; the height is
    // raised by 4 for a width of 80 or by 8 for 160, so a 160 x 120 limit stores 160 x 128.
    if (limit.limited && c.width > limit.width) {
        double height = limit.height;
        if (limit.width == 80)
            height += 4;
        else if (limit.width == 160)
            height += 8;
        gWidth = int32_t(limit.width);
        gHeight = int32_t(height);
    } else {
        gWidth = c.width;
        gHeight = c.height;
    }
    LogFileManager::write(StringWithFormat(QString::fromUtf8(kLogMsgManyMtgVideoSet), int(gWidth.load()),
                                           int(gHeight.load()), int(gFps.load()), int(currentUserCount)),
                          2, false);
    return true;
}

bool LocalParamForManyMtg::changeLocalParamForCamera(int32_t maxParticipant, int32_t manyMtgSpeaker,
                                                     int32_t roomSampling, int32_t manyMtgMaxRate,
                                                     int32_t currentUserCount) {
    const CameraLimit limit{CameraSettings::isLimited(), CameraSettings::getLimitedWidth(),
                            CameraSettings::getLimitedHeight()};
    return changeLocalParam(maxParticipant, manyMtgSpeaker, roomSampling, manyMtgMaxRate, currentUserCount,
                            limit);
}

int32_t LocalParamForManyMtg::participantWidth() {
    return gWidth.load();
}
int32_t LocalParamForManyMtg::participantHeight() {
    return gHeight.load();
}
double LocalParamForManyMtg::participantFps() {
    return gFps.load();
}
void LocalParamForManyMtg::resetStored() {
    gWidth = 0;
    gHeight = 0;
    gFps = 0;
}
