// Writers of small BMP, PCX and DCX files for the reader tests, and a few helpers around
// targets and notices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "image/image.h"

using Bytes = std::vector<unsigned char>;
// A picture as pixel values (palette indices, or 0xRRGGBB for true colour), top row first.
using Picture = std::vector<std::vector<uint32_t>>;

void PutLE16(Bytes& b, size_t at, uint32_t v);
void PutLE32(Bytes& b, size_t at, uint32_t v);
void AppendLE16(Bytes& b, uint32_t v);
void AppendLE32(Bytes& b, uint32_t v);

struct BmpLayout {
    int32_t width = 0;
    int32_t height = 0;  // negative: top-down rows
    int bits = 8;
    uint32_t compression = 0;
    uint32_t infoSize = 40;  // 12: the OS/2 1.x header
    std::vector<RGBQUAD> colors;  // the colour table as written
    uint32_t colorsUsed = 0;
    uint32_t imageSize = 0;
    std::vector<uint32_t> masks;  // written after a 40-byte header, or inside a longer one
    Bytes pixels;                 // pixel data exactly as in the file
    int64_t offsetShift = 0;      // added to the pixel-data offset field
};
Bytes MakeBMP(const BmpLayout& layout);
// Uncompressed rows of `picture` packed to `bits` and padded to four bytes, in file order.
// True colour values are written as 5-5-5 (or 5-6-5) words (16), blue, green, red (24), or
// those and a fourth byte (32).
Bytes PackRows(const Picture& picture, int bits, bool topDown, bool sixBitGreen = false);
// Rows of `picture` (true colours) as little-endian words of `bits` (16 or 32), bottom-up, with
// each colour where `masks` (red, green, blue) says, its top bits kept; a fourth mask (alpha)
// is filled.
Bytes MaskedRows(const Picture& picture, int bits, const std::vector<uint32_t>& masks);
// Run-length coded pixel data of `picture` (RLE8 or RLE4), the ordinary way: runs of equal
// pixels, literal stretches of three or more, a line end after every row, the picture's end.
Bytes EncodeRLE(const Picture& picture, int bits);
// A whole uncompressed BMP of `picture`.
Bytes SimpleBMP(const Picture& picture, int bits, const std::vector<RGBQUAD>& colors, bool topDown = false);

struct PcxLayout {
    int width = 0;
    int height = 0;
    int bits = 8;
    int planes = 1;
    int bytesPerLine = 0;  // 0: the least whole count, rounded up to even
    int xmin = 0;
    int ymin = 0;
    unsigned char manufacturer = 10;
    unsigned char encoding = 1;
    std::vector<RGBQUAD> headerColors;  // up to 16
    std::vector<RGBQUAD> endColors;     // 256, written after the 0x0C marker; empty: none
};
int BytesPerLine(const PcxLayout& layout);
// Encodes `picture`: for one plane the values are the pixels; for several 1-bit planes bit k of
// each value goes to plane k; for 8-bit colour planes 0xRRGGBB goes to red, green, blue planes.
Bytes MakePCX(const PcxLayout& layout, const Picture& picture);
// The header alone, for data written by hand.
Bytes PcxHeader(const PcxLayout& layout);
// Run-length codes one plane line the ordinary way.
void EncodeLine(Bytes& out, const unsigned char* line, size_t count);

// A DCX file of the given pages; `fullTable` writes all 1024 slots of the page table.
Bytes MakeDCX(const std::vector<Bytes>& pages, bool fullTable = true);

// A grey ramp of 256 colours, and a table of the given 0xRRGGBB colours.
std::vector<RGBQUAD> GreyColors(int count = 256);
std::vector<RGBQUAD> Colors(const std::vector<uint32_t>& rgb);
RGBQUAD Rgb(uint32_t rgb);

// Deterministic pixel values below 2^bits, or for more bits true colours from a small set
// that the key colours hold exactly.
Picture Noise(int width, int height, int bits, uint32_t seed = 1);
// Greys with the colours of Noise at entries 77 to 81, and the index a true colour should
// become in `target`: the entry of exactly its colour, else its closest colour at the key's
// precision (the middle of its 15-bit bin).
std::vector<RGBQUAD> KeyColours();
uint32_t Keyed(const jBitmap& target, uint32_t rgb);

// Pixels mapped one by one while it lives: a true colour shows as Keyed says, not dithered.
struct Undithered {
    Undithered() { jImage::DitherTrueColor = 0; }
    ~Undithered() { jImage::DitherTrueColor = 1; }
};

// An 8-bit target of the given size with every pixel set to `fill`.
struct Target {
    Target(int width, int height, BYTE fill = 0xEE, bool topDown = false);
    jBitmap bitmap;
    BYTE At(int x, int y) const { return bitmap.topRow[y * bitmap.rowStep + x]; }
    // The target's pixels as a picture.
    Picture Pixels() const;
};

// Opens `bytes` as a memory file of `image` (the bytes must outlive the image's use of them).
bool OpenMemory(jImage& image, Bytes& bytes);
