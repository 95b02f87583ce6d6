// Writing FLI and FLC animations in memory: the header, frames of chunks, and coders for every
// chunk kind (colours at 256 and 64 levels, black, byte runs, literal pictures, byte and word
// deltas); a whole animation with its ring frame from a list of pictures.
#pragma once

#include <cstdint>
#include <vector>

struct FlicChunk {
    uint16_t type = 0;
    std::vector<uint8_t> data;  // after the 6-byte chunk header
};
using FlicFrame = std::vector<FlicChunk>;

struct FlicAnimation {
    bool flc = true;      // false: FLI (speed in 1/70 s, frames right after the header)
    int width = 0, height = 0;
    uint32_t speed = 0;   // FLC: milliseconds per frame; FLI: 1/70 s
    int frameCount = -1;  // the header's count; -1: the frames given less the ring frame
    std::vector<FlicFrame> frames;  // the ring frame, when there is one, last
};

std::vector<uint8_t> EncodeFLIC(const FlicAnimation& fixture);

// Chunk coders. Pictures are width × height indices, top row first; colours 0xRRGGBB.
FlicChunk ColorChunk(const std::vector<uint32_t>& colors, bool levels64);
FlicChunk BlackChunk();
FlicChunk ByteRunChunk(const std::vector<uint8_t>& picture, int width, int height);
FlicChunk LiteralChunk(const std::vector<uint8_t>& picture);
// What turns `from` into `to`, as word (FLC) or byte (FLI) deltas.
FlicChunk DeltaFLCChunk(const std::vector<uint8_t>& from, const std::vector<uint8_t>& to, int width, int height);
FlicChunk DeltaFLIChunk(const std::vector<uint8_t>& from, const std::vector<uint8_t>& to, int width, int height);

// An animation of the given pictures: frame 0 the colours and a byte-run picture, then deltas,
// and the ring frame from the last picture back to the first.
std::vector<uint8_t> EncodeAnimation(bool flc, int width, int height, uint32_t speed, const std::vector<uint32_t>& colors,
                                     const std::vector<std::vector<uint8_t>>& pictures);
