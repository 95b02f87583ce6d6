// The command line of quarrow-play.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PlayOptions {
    bool headless = false;
    bool virtualTime = false;
    bool realTime = false;  // --real-time: offscreen too, the scene runs on the real clock
    bool outline = false;
    bool help = false;
    bool hold = false;
    bool verbose = false;  // one line for every file opened
    bool quiet = false;    // no progress line, no report of the files written
    long frames = -1;  // -1: until the window closes
    long seconds = -1;  // --seconds, in milliseconds of scene time; -1: not given
    int fps = 0;        // --fps: snapshots (and film frames) this often a second of scene time; 0: every
                        // frame (films: 30)
    int width = 640;
    int height = 480;
    bool sizeGiven = false;  // else a first picture sets the window size
    int dirtyCapacity = 256;
    int scale = 1;           // --scale: the window's first factor; 0: the largest the screen holds
    bool fractional = false; // --fractional: any factor that fills the window
    bool fullscreen = false; // --fullscreen
    int snapshotScale = 1;   // --snapshot-scale: snapshots this many times as large
    std::string snapshot;  // a file name, or a printf pattern with one %d for every frame
    std::string script;    // a sprite script that drives an invisible actor
    std::string audioOut;  // where the mixed sound goes (offscreen: quarrow-play.wav)
    int loops = 1;         // passes of every sound file; 0: for ever
    int transitionType = -1;  // --transition: from the first picture to the second; -1 none
    int transitionPath = 0;   // its path bits; 0: drawn at random
    int duration = 1000;      // --duration of the transition in milliseconds
    uint32_t background = 0;  // --background: the stage's colour where no picture is, 0xRRGGBB
    // --video-out, --gif-out, --avi-out in the order given.
    struct Film {
        enum Kind { Video, Gif, Avi } kind;
        std::string name;
    };
    std::vector<Film> films;
    int videoWidth = 0;   // --video-size; 0 x 0: the window's
    int videoHeight = 0;
    int quality = -1;     // --quality: the encoders' rate factor; -1: their default
    std::vector<std::string> files;
    // Where each file's sprite goes (--at X,Y before it); unplaced ones cascade from the corner.
    struct Placement {
        bool placed = false;
        int x = 0;
        int y = 0;
    };
    std::vector<Placement> placements;  // one per file
};

// An offscreen run of a scene that never ends by itself stops after this much scene time.
constexpr long EndlessSceneLimit = 10000;

bool ParsePlayOptions(int argc, char** argv, PlayOptions& options, std::string& problem);
const char* PlayUsage();
void SetNoticeBackendToStderr();
