// Pictures as independent decoders see them (libavcodec, and Pillow where it is installed), and
// the measures the cross-checks compare ours with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image_files.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

// One picture: 0xRRGGBB and alpha per pixel, top row first, and the palette index when it
// decodes to indices.
struct Decoded {
    int width = 0, height = 0;
    bool paletted = false;
    std::vector<uint32_t> rgb;
    std::vector<uint8_t> alpha;
    std::vector<int> index;

    // Pixels whose alpha is below one half shown over black, the way a reader drawing them as
    // its transparent colour shows them on a black stage.
    std::vector<uint32_t> OverBlack() const;
};

// The first picture libavcodec's decoder `id` gives for the whole file; false when it gives none.
bool DecodeWithAvcodec(AVCodecID id, const unsigned char* data, size_t size, Decoded& out);
// The first `most` frames libavcodec gives for the file, read through libavformat (an
// animation's frames as its decoder composes them); empty when it reads none.
std::vector<Decoded> DecodeFramesWithAvcodec(const std::string& path, size_t most);
// The picture as Pillow gives it (converted to RGBA); false when Pillow is missing or refuses.
bool DecodeWithPillow(const std::string& path, Decoded& out);

// Mean absolute difference per channel (0 to 255) of two pictures of equal size.
double MeanError(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b);

// Frame `frame` of the file as a frame list shows it (a true-colour picture in colours of its
// own), as 0xRRGGBB; with `blackTransparent` (for pictures with transparency of their own),
// pixels of the frame's transparent colour are black. Empty when the list holds no such frame.
std::vector<uint32_t> ShownByFrameList(const std::string& path, bool blackTransparent = false, int frame = 0);

bool Shell(const std::string& command);
Bytes ReadAll(const std::string& path);
