/*
 * Builds the demo scene in memory as a list of named files, writing nothing to disk itself.
 * Pictures, film and sounds come from the generators as bytes, while the sprite scripts are put
 * together here as text and turned into bytes at the end. The scripts refer to their pictures and
 * sounds by file name, so a name changed in the list must be changed in the script text too.
 */
#include "scene_files.h"

#include <cmath>
#include <numbers>

#include "chime.h"
#include "pictures.h"
#include "support/writers/songs.h"

namespace {

std::vector<unsigned char> Bytes(const std::string& text) { return std::vector<unsigned char>(text.begin(), text.end()); }

// The ball: the GIF as the only frame, timed, so that its script runs a step every 40 ms, and
// two hops to the right and two back, for ever.
std::string BallScene() {
    std::string text =
        "// A ball that hops along the hills: the frame list is the GIF alone, its transparent\n"
        "// index letting the hills show round it; TIME paces the script's steps.\n"
        "FILE ball.gif\nTIME 40\nEND\n\n"
        "// The sprite's script: placed on the hills (a step of its own), then two hops right\n"
        "// and two back.\n"
        "POSX 40\nPOSY 320\nPOSZ 50\nENDCYCLE\n:1\n";
    // The rises add up to zero (42 up, then 42 down), so each hop lands at the height it left and
    // the endless loop never drifts.
    const int rises[] = {-12, -10, -8, -6, -4, -2, 2, 4, 6, 8, 10, 12};
    // Twelve steps of 12 pixels make a hop of 144: from x 40 the ball reaches 328 after two hops,
    // and the two with -12 bring it back to 40.
    for (int hop = 0; hop < 4; ++hop)
        for (int rise : rises) text += "MOVEX " + std::to_string(hop < 2 ? 12 : -12) + "\nMOVEY " + std::to_string(rise) + "\nENDCYCLE\n";
    return text + "GOTO 1\n";
}

// The pinwheel: every frame of the GIF, at its own frame times, turned by its script.
std::string PinwheelScene() {
    return "// A pinwheel in the sky: the frames of an animated GIF, each at its own time.\n"
           "FILE pinwheel.gif\nEND\n\n"
           "// Placed at the top left (a step of its own); then one frame on at every step.\n"
           "POSX 53\nPOSY 48\nPOSZ 60\nENDCYCLE\n:1\nADVANCEFRAME\nLOOP 1\n";
}

}  // namespace

std::string GullScene() {
    // The tile size comes from the constants that also size gull.bmp, so the cuts fall on the
    // frame borders.
    std::string text =
        "// A gull crossing the sky. The image script cuts the strip gull.bmp into its frames\n"
        "// (" + std::to_string(DemoGullWidth) + " x " + std::to_string(DemoGullHeight) +
        " each, its top-left colour transparent) of " + std::to_string(DemoGullFrameTime) + " ms each.\n"
        "FILE gull.bmp\nTIME " +
        std::to_string(DemoGullFrameTime) + "\nTILE " + std::to_string(DemoGullWidth) + ", " + std::to_string(DemoGullHeight) +
        "\nEND\n\n"
        "// The sprite's script: placed off the left edge (a step of its own), it calls and flies\n"
        "// eight swoops of 24 steps to the right, flapping at every step; flag bits 1, 2 and 4\n"
        "// count the swoops. Then round again.\n"
        "WAVEFILE gull.wav\nPOSZ 500\n:1\nPOSX -70\nPOSY 70\nCLEAR 7\nENDCYCLE\nSOUND 0\n:2\n";
    // One swoop: down and up again along a sine, 4 pixels to the right at every step.
    constexpr int steps = 24;
    int y = 0;
    for (int i = 1; i <= steps; ++i) {
        // The height itself is rounded and the script gets the difference from the last one, so
        // rounding errors cannot pile up: heights 4, 7, 10 give moves 4, 3, 3, and step 24 is back
        // at 0.
        const int next = int(std::lround(14 * std::sin(std::numbers::pi * i / (steps / 2.0))));
        text += "MOVEX 4\nMOVEY " + std::to_string(next - y) + "\nADVANCEFRAME\nENDCYCLE\n";
        y = next;
    }
    // The flags count in binary with a carry: a set bit is cleared and the next one tried, a clear
    // bit is set and ends the count. Seven swoops leave 1, 2 and 4 set; the eighth clears them all
    // and reaches GOTO 1. By then the gull has flown 8 × 96 = 768 pixels, from -70 to 698, beyond
    // the stage's 640.
    text +=
        "// One more swoop counted; after the eighth, start again from the left.\n"
        "IFNOT 1,10\nCLEAR 1\nIFNOT 2,11\nCLEAR 2\nIFNOT 4,12\nGOTO 1\n"
        ":10\nSET 1\nGOTO 2\n:11\nSET 2\nGOTO 2\n:12\nSET 4\nGOTO 2\n";
    return text;
}

std::vector<GeneratedFile> MakeSceneFiles() {
    return {
        {"landscape.bmp", MakeLandscapeBMP(DemoStageWidth, DemoStageHeight)},
        {"mountains.bmp", MakeMountainsBMP(DemoStageWidth, DemoStageHeight)},
        {"ball.gif", MakeBallGIF(40)},
        {"ball.lod", Bytes(BallScene())},
        {"gull.bmp", MakeGullStripBMP(DemoGullWidth, DemoGullHeight, DemoGullFrames)},
        {"gull.lod", Bytes(GullScene())},
        {"gull.wav", MakeCall()},
        {"pinwheel.gif", MakePinwheelGIF(56, 8)},
        {"pinwheel.lod", Bytes(PinwheelScene())},
        {"lantern.flc", MakeLanternFLC(44, 12)},
        {"windmill.avi", MakeWindmillAVI(64, 12)},
        {"chime.wav", MakeChime(660.0, 350)},
        {"tune.mid", MakeDemoTune()},
    };
}
