// Writers of small AVI files for the video tests: the RIFF layout with one video stream and
// any number of PCM sound streams, interleaved or apart, with or without "rec " lists and an
// index; and a Microsoft RLE coder for the frames (ffmpeg has no encoder for it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

using Bytes = std::vector<unsigned char>;
using Indices = std::vector<BYTE>;  // one frame's palette indices, top row first

struct AviSound {
    int channels = 1;
    uint32_t rate = 11025;
    int bits = 8;
    uint16_t priority = 0;
    std::vector<Bytes> chunks;  // one per frame at most; the rest follow the last frame
};

struct AviFile {
    int width = 0;
    int height = 0;
    uint32_t microSecPerFrame = 100000;
    std::string handler = "MRLE";  // four characters
    uint32_t compression = 1;      // BI_RLE8
    int bits = 8;
    std::vector<RGBQUAD> colors;
    std::vector<Bytes> frames;
    std::vector<bool> keys;  // empty: every frame a key frame
    std::vector<AviSound> sounds;
    bool interleave = true;   // each frame's sound chunk goes before it; else all sound after
    bool recLists = false;    // each sound chunk and frame grouped in a "rec " list
    bool index = true;
    uint32_t suggestedBufferSize = 0;
    int64_t totalFrames = -1;  // stored in the main header; -1: the number of frames
};
Bytes MakeAVI(const AviFile& fixture);

// One frame coded as Microsoft RLE8: runs and literals, bottom row first. With `previous`,
// rows equal to it are left out (a line end alone) and the frame is a difference frame.
Bytes EncodeMSRLE(const Indices& frame, int width, int height, const Indices* previous = nullptr);

// Frames of a little scene: stripes that scroll, and a square that moves across them.
std::vector<Indices> MovingScene(int width, int height, int count, int colors = 200);

// The position of the first chunk or list `id` in `file` (its header), searched from `from`.
size_t FindFourCC(const Bytes& file, const char* id, size_t from = 0);
