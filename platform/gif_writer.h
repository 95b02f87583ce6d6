/// \file
/// Writing GIF files in memory: still pictures and animations with global and local colour
/// tables, interlaced images, transparent indices, disposal methods, loop counts and comments,
/// their pixels LZW-coded as the format has it. The stage's recorder writes its animated GIFs
/// with it; tests and the demo's generators make their fixtures with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// One image of a GIF: its place on the logical screen, its indices and how it is shown.
struct GifFrame {
    ///@{
    /// The image's rectangle on the logical screen.
    int left = 0, top = 0, width = 0, height = 0;
    ///@}
    std::vector<uint8_t> pixels;        ///< width × height indices, top row first
    /// Empty, or for each pixel another index that shows it as well (itself where there is no
    /// choice, e.g. the transparent index for a pixel that did not change): the coder takes
    /// whichever makes the longer string.
    std::vector<uint8_t> alternatives;
    std::vector<uint32_t> localColors;  ///< 0xRRGGBB; empty: the frame uses the global table
    bool control = true;                ///< a graphic control extension comes first
    int delay = 0;                      ///< hundredths of a second
    int disposal = 0;                   ///< 0 none, 1 keep, 2 background, 3 previous
    int transparent = -1;               ///< the transparent index; -1: none
    bool interlaced = false;            ///< rows stored in the four interlace passes
};

/// A whole GIF file: the logical screen, its tables and its images.
struct GifPicture {
    ///@{
    /// The logical screen's size.
    int width = 0, height = 0;
    ///@}
    std::vector<uint32_t> globalColors;  ///< 0xRRGGBB; empty: no global table
    int background = 0;                  ///< the background colour's index
    int loops = -1;                      ///< a NETSCAPE2.0 loop count (0: for ever); -1: none
    std::string comment;                 ///< a comment extension before the first image when not empty
    std::vector<GifFrame> frames;        ///< the images in order
    bool trailer = true;                 ///< the file ends with the trailer byte
};

/// The file's bytes, GIF89a.
std::vector<uint8_t> EncodeGIF(const GifPicture& picture);
/// The header, logical screen, global table, loop and comment extensions of `picture` (its
/// frames and trailer are not written): the start of a file whose images follow one by one.
void AppendGIFHead(std::vector<uint8_t>& out, const GifPicture& picture);
/// One image (its control extension, descriptor, local table and coded pixels); `globalColors`
/// is the size of the global table its indices refer to when it has no local one.
void AppendGIFFrame(std::vector<uint8_t>& out, const GifFrame& frame, size_t globalColors);
/// The LZW code of `count` pixels below 2^minimumSize, packed least significant bit first,
/// starting with a clear code and ending with the end code (not yet cut into sub-blocks).
std::vector<uint8_t> EncodeLZW(const uint8_t* pixels, size_t count, int minimumSize);
/// The same, where pixel i may also be coded as `alternatives[i]` (null: no choice anywhere):
/// a string goes on with whichever of the two the table knows.
std::vector<uint8_t> EncodeLZW(const uint8_t* pixels, const uint8_t* alternatives, size_t count, int minimumSize);
/// Appends bytes as data sub-blocks of up to 255 bytes and the terminator.
void AppendSubBlocks(std::vector<uint8_t>& out, const std::vector<uint8_t>& data);
/// The rows of a frame in the order an interlaced image stores them.
std::vector<uint8_t> InterlaceRows(const std::vector<uint8_t>& pixels, int width, int height);
/// The least code size that holds the indices of a table of `colors` entries (at least 2).
int CodeSizeFor(size_t colors);
