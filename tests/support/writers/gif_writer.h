// Writing GIF files in memory: still pictures and animations with local colour tables,
// interlaced images, transparent indices, disposal methods, loop counts and comments, their
// pixels LZW-coded as the format has it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GifFrame {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> pixels;       // width × height indices, top row first
    std::vector<uint32_t> localColors; // 0xRRGGBB; empty: the frame uses the global table
    bool control = true;               // a graphic control extension comes first
    int delay = 0;                     // hundredths of a second
    int disposal = 0;                  // 0 none, 1 keep, 2 background, 3 previous
    int transparent = -1;              // the transparent index; -1: none
    bool interlaced = false;
};

struct GifPicture {
    int width = 0, height = 0;
    std::vector<uint32_t> globalColors;  // 0xRRGGBB; empty: no global table
    int background = 0;
    int loops = -1;  // a NETSCAPE2.0 loop count; -1: none
    std::string comment;  // a comment extension before the first image when not empty
    std::vector<GifFrame> frames;
    bool trailer = true;
};

std::vector<uint8_t> EncodeGIF(const GifPicture& spec);
// The LZW code of `count` pixels below 2^minimumSize, packed least significant bit first,
// starting with a clear code and ending with the end code (not yet cut into sub-blocks).
std::vector<uint8_t> EncodeLZW(const uint8_t* pixels, size_t count, int minimumSize);
// Bytes as data sub-blocks of up to 255 bytes and the terminator.
void AppendSubBlocks(std::vector<uint8_t>& out, const std::vector<uint8_t>& data);
// The rows of a frame in the order an interlaced image stores them.
std::vector<uint8_t> InterlaceRows(const std::vector<uint8_t>& pixels, int width, int height);
// The least code size that holds the indices of a table of `colors` entries (at least 2).
int CodeSizeFor(size_t colors);
