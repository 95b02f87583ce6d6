// The offscreen run's last guard: it trips only on scene time that stands still, frame after
// frame, and any step of time starts the count again.
#include <gtest/gtest.h>

#include "tools/play_watchdog.h"

TEST(PlayWatchdog, TripsOnlyAfterItsFramesAtOneSceneTimeAndAnyStepStartsAgain) {
    struct Case {
        const char* what;
        std::vector<long> times;  // scene time at each frame
        int trips;                // the frame (0-based) it trips at; -1: never
    };
    const std::vector<Case> cases = {
        {"time that moves every frame", {0, 10, 20, 30, 40, 50, 60}, -1},
        {"the first frame alone", {0}, -1},
        {"three frames at one time, one short of the limit", {5, 5, 5, 5}, -1},
        {"four frames at one time after the first", {5, 5, 5, 5, 5}, 4},
        {"a step of one millisecond starts the count again", {5, 5, 5, 5, 6, 6, 6, 6, 7}, -1},
        {"stuck after moving", {0, 20, 40, 40, 40, 40, 40}, 6},
    };
    for (const Case& c : cases) {
        PlayWatchdog dog(4);
        int tripped = -1;
        for (size_t i = 0; i < c.times.size() && tripped < 0; ++i)
            if (dog.Stuck(c.times[i])) tripped = int(i);
        EXPECT_EQ(tripped, c.trips) << c.what;
    }
}

TEST(PlayWatchdog, TheDefaultLimitIsFarBeyondWhatAMomentOfASceneTakes) {
    PlayWatchdog dog;
    long frame = 0;
    while (!dog.Stuck(1234) && frame < 1'000'000) ++frame;
    EXPECT_EQ(frame, PlayWatchdog::StillFrames) << "the default trips after StillFrames frames past the first";
    EXPECT_GE(PlayWatchdog::StillFrames, 1000) << "a burst of notifications must not trip it";
}
