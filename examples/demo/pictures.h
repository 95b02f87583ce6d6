// The demo's pictures, made here rather than shipped: 8-bit BMP and PCX files in memory.
#pragma once

#include <vector>

// A landscape of `width` × `height`: a sky that darkens upwards, a sun, rolling hills.
std::vector<unsigned char> MakeLandscapeBMP(int width, int height);
// A shaded ball on index 0 (black), which a sprite shows as transparent; its palette puts the
// ball's shades in entries 1 to 255.
std::vector<unsigned char> MakeBallBMP(int size);
// The same ball as an 8-bit PCX file with its 256-colour palette.
std::vector<unsigned char> MakeBallPCX(int size);
