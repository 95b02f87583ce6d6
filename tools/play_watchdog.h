// The last guard of an offscreen run: a scene whose time stops advancing (every frame due at
// once, for ever) would spin without end. After StillFrames frames in a row at one scene time
// the run is stopped, said in one line and failed.
#pragma once

class PlayWatchdog {
public:
    // Far more frames than any scene draws at one moment (a burst of notifications, a
    // transition's last step): only a scene that never lets time go on reaches it.
    static constexpr long StillFrames = 10000;

    explicit PlayWatchdog(long stillFrames = StillFrames) : limit(stillFrames) {}

    // Called once a frame with the scene time then; true once the run is to be stopped.
    bool Stuck(long sceneMs) {
        if (sceneMs != last) {
            last = sceneMs;
            still = 0;
            return false;
        }
        return ++still >= limit;
    }

private:
    long limit;
    long last = -1;
    long still = 0;
};
