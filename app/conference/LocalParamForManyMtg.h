#pragma once

// The own video of a many-meeting room: the size and frame rate whose video
// cost (every participant receives every other one) plus the speakers' audio
// cost stays within the room's rate budget. The chosen values are
// process-wide and survive logins; the login controller asks for them from
// any thread and reads them right after, so they are kept in atomics.

#include <cstdint>
#include <memory>

#include "session/LoginManagerFeatures.h"

class LocalParamForManyMtg : public LoginLocalParamForManyMtg {
public:
    // A limit on the camera's size; `limited` false is none.
    struct CameraLimit {
        bool limited = false;
        double width = 0;
        double height = 0;
    };
    struct Candidate {
        double fps = 0;
        int32_t width = 0;
        int32_t height = 0;
    };

    // The first setting whose costs fit the budget (70000 when 0), or the
    // smallest when none fits. Costs are 64-bit: a room of some tens of
    // thousands would overflow a 32-bit product into a small, fitting cost.
    // `count` must not be negative.
    static Candidate chooseCandidate(int32_t speakers, int32_t roomSampling, int32_t maxRate, int32_t count);

    // Chooses and stores the setting for `count` participants; true when the
    // stored setting changed. A negative count clears it (and answers false).
    static bool changeLocalParam(int32_t maxParticipant, int32_t manyMtgSpeaker, int32_t roomSampling,
                                 int32_t manyMtgMaxRate, int32_t currentUserCount, const CameraLimit& limit);
    // The same with the camera limit of the camera settings.
    static bool changeLocalParamForCamera(int32_t maxParticipant, int32_t manyMtgSpeaker,
                                          int32_t roomSampling, int32_t manyMtgMaxRate,
                                          int32_t currentUserCount);

    static int32_t participantWidth();
    static int32_t participantHeight();
    static double participantFps();
    // Back to the values at start (0, 0, 0).
    static void resetStored();

    static std::unique_ptr<LoginLocalParamForManyMtg> make() {
        return std::make_unique<LocalParamForManyMtg>();
    }

    // LoginLocalParamForManyMtg
    bool changeLocalParam(int maxParticipant, int manyMtgSpeaker, int roomSampling, int manyMtgMaxRate,
                          int currentUserCount) override {
        return changeLocalParamForCamera(maxParticipant, manyMtgSpeaker, roomSampling, manyMtgMaxRate,
                                         currentUserCount);
    }
    int getManyMtgParticipantWidth() const override { return participantWidth(); }
    int getManyMtgParticipantHeight() const override { return participantHeight(); }
    double getManyMtgParticipantFps() const override { return participantFps(); }
};
