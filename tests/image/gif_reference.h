// GIF animations as an independent decoder (giflib) sees them, composed frame by frame the way
// a browser shows them, and compared with what jImageGIF's canvas holds for each frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/image_gif.h"

// One image of a GIF file: where it lies, its pixels and the colours they stand for.
struct GifLayer {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> pixels;  // top row first, de-interlaced
    std::vector<uint32_t> colors;  // 0xRRGGBB of the table the image uses
    int transparent = -1;
    int disposal = 0;
    int delay = 0;  // hundredths of a second
};

struct GifMovie {
    int width = 0, height = 0;
    int loops = -1;  // the NETSCAPE2.0 count; -1 without one
    std::vector<GifLayer> layers;
};

// Decodes the file with giflib's DGifSlurp; false when giflib refuses it.
bool DecodeWithGiflib(const std::vector<uint8_t>& file, GifMovie& movie);

// The screen after each frame: 0xRRGGBB, or Empty where nothing has been drawn (or a disposal
// cleared it). Transparent pixels keep what lies below; disposal happens before the next frame.
constexpr int64_t Empty = -1;
std::vector<std::vector<int64_t>> Compose(const GifMovie& movie);

// Decodes every frame with jImageGIF (in order) and compares it with `screens`: a colour where
// the screen has one, the empty index where it is empty. Stops at the first mismatching frame.
void ExpectFramesMatch(std::vector<uint8_t> file, const std::vector<std::vector<int64_t>>& screens);
// The canvas of the image's current frame drawn into a screen-sized target, as colours (Empty
// for the image's transparent colour when the image is transparent).
std::vector<int64_t> Shown(jImageGIF& image);
