// The demo's pictures, made here rather than shipped: 8-bit BMP and PCX files and GIF and FLC
// animations in memory.
#pragma once

#include <vector>

// A landscape of `width` × `height`: a sky that darkens upwards, a sun, rolling hills.
std::vector<unsigned char> MakeLandscapeBMP(int width, int height);
// Mountains under a night sky with a moon, of `width` × `height`, in the same colours.
std::vector<unsigned char> MakeMountainsBMP(int width, int height);
#include <cstdint>

// Every demo picture has the same palette (sky 0-79, the scene's colours 80-95, water 96-127,
// hills 128-223, warm shades 224-255), so all of them can be on the stage at once. The stage
// shows all 256 entries as given, 0 and 255 included. The scene's colours are those of its
// coloured tiles, so that each finds its own entry. The water entries hold one swell of blues:
// turned round, they make the landscape's river flow without a pixel redrawn.
constexpr int DemoSceneColourFirst = 80;
constexpr int DemoSceneColourCount = 12;
constexpr uint32_t DemoSceneColours[DemoSceneColourCount] = {  // 0xRRGGBB
    0xE63C32, 0xFAAA28, 0xF0E646, 0x5AC850, 0x3CBEBE, 0x4678E6,
    0x965ADC, 0xE664BE, 0xFAFAFA, 0x8C8C8C, 0x78461E, 0x146E3C};
constexpr int DemoWaterFirst = 96;
constexpr int DemoWaterCount = 32;

// A shaded ball in a bevelled frame.
std::vector<unsigned char> MakeBallBMP(int size);
// The same ball as an 8-bit PCX file with its 256-colour palette.
std::vector<unsigned char> MakeBallPCX(int size);
// The ball without its frame, as a GIF whose transparent index (0) is everything round it.
std::vector<unsigned char> MakeBallGIF(int size);
// A windmill whose sails turn once round a quarter in `frames` frames (so the film loops
// seamlessly), as an AVI file of uncompressed 8-bit frames in the same palette, with a sound
// track of 8-bit 11025 Hz PCM, a hum that swells as each sail passes. Index 0 is the
// background, for showing it transparent.
std::vector<unsigned char> MakeWindmillAVI(int size, int frames);
// A pinwheel turning on a transparent background (index 0, as the disposal clears each turn):
// an endlessly looping GIF of `frames` frames, `size` pixels square.
std::vector<unsigned char> MakePinwheelGIF(int size, int frames);
// A lantern whose light runs round it: an FLC of `frames` word-delta frames and its ring frame,
// `size` pixels square; index 0 is where it shows nothing.
std::vector<unsigned char> MakeLanternFLC(int size, int frames);
// A gull flapping its wings once round in `frames` frames of `width` × `height`, side by side in
// one strip picture (a BMP, frame 0 at the left), for cutting into tiles; index 0 (its top-left
// pixel) is everything round the bird.
std::vector<unsigned char> MakeGullStripBMP(int width, int height, int frames);
