/*
 * Builds BMP, PCX and DCX files in memory and supplies the pictures, colour tables and targets
 * that results are compared with. A Picture is packed or run-length coded into rows, and the file
 * writers put headers, tables and those bytes together in file order. Layout fields mostly go into
 * the headers as given, so a caller can describe a file whose header disagrees with its data.
 * Noise, KeyColours and Keyed belong together: every true colour that Noise draws has an exact
 * entry in the KeyColours table, which Keyed then finds.
 */
#include "image_files.h"

#include <algorithm>
#include <cstring>

// Overwrites bytes that must already exist, since nothing here grows the vector. Higher bits are
// dropped, so a negative value cast to uint32_t comes out in two's complement: -3 is written as FD
// FF.
void PutLE16(Bytes& b, size_t at, uint32_t v) {
    b[at] = BYTE(v);
    b[at + 1] = BYTE(v >> 8);
}

void PutLE32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = BYTE(v >> (8 * i));
}

void AppendLE16(Bytes& b, uint32_t v) {
    b.push_back(BYTE(v));
    b.push_back(BYTE(v >> 8));
}

void AppendLE32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(BYTE(v >> (8 * i)));
}

Bytes MakeBMP(const BmpLayout& layout) {
    const bool core = layout.infoSize == 12;  // the OS/2 1.x header: 16-bit fields, 3-byte colours
    Bytes info(layout.infoSize, 0);
    if (core) {
        PutLE32(info, 0, 12);
        PutLE16(info, 4, uint32_t(layout.width));
        PutLE16(info, 6, uint32_t(layout.height));
        PutLE16(info, 8, 1);
        PutLE16(info, 10, uint32_t(layout.bits));
    } else {
    // The fields below reach up to byte 35 without a check, so any infoSize other than 12 must be
    // at least 36.
    PutLE32(info, 0, layout.infoSize);
    PutLE32(info, 4, uint32_t(layout.width));
    PutLE32(info, 8, uint32_t(layout.height));
    PutLE16(info, 12, 1);
    PutLE16(info, 14, uint32_t(layout.bits));
    PutLE32(info, 16, layout.compression);
    PutLE32(info, 20, layout.imageSize);
    PutLE32(info, 32, layout.colorsUsed);
    }
    Bytes after;  // masks after a 40-byte header
    for (size_t i = 0; i < layout.masks.size(); ++i) {
        // A header of 52 bytes has room for three masks, at bytes 40, 44 and 48. A fourth goes to
        // byte 52 and needs an infoSize of at least 56.
        if (layout.infoSize >= 52)
            PutLE32(info, 40 + 4 * i, layout.masks[i]);
        else
            AppendLE32(after, layout.masks[i]);
    }
    Bytes table;
    for (const RGBQUAD& c : layout.colors) {
        // The table is stored blue, green, red. The fourth byte is written as zero whatever the
        // RGBQUAD holds, and the 12-byte header's table has none.
        table.insert(table.end(), {c.rgbBlue, c.rgbGreen, c.rgbRed});
        if (!core) table.push_back(0);
    }

    // Room for the file header, filled in last because the total size and the pixel offset are not
    // known yet.
    Bytes file(14, 0);
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), after.begin(), after.end());
    file.insert(file.end(), table.begin(), table.end());
    // Taken before the pixels are appended, so the size so far is where they start: 14 + 40 + 4 *
    // 256 = 1078 for a 40-byte header with 256 colours. The signed 64-bit sum lets offsetShift be
    // negative.
    const uint32_t offset = uint32_t(int64_t(file.size()) + layout.offsetShift);
    file.insert(file.end(), layout.pixels.begin(), layout.pixels.end());
    file[0] = 'B';
    file[1] = 'M';
    PutLE32(file, 2, uint32_t(file.size()));
    PutLE32(file, 10, offset);
    return file;
}

Bytes PackRows(const Picture& picture, int bits, bool topDown, bool sixBitGreen) {
    const size_t height = picture.size();
    const size_t width = height ? picture[0].size() : 0;
    // Rounds the row up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 =
    // 4 units, so 16 bytes.
    const size_t stride = (width * size_t(bits) + 31) / 32 * 4;
    Bytes out(stride * height, 0);
    for (size_t r = 0; r < height; ++r) {
        const size_t fileRow = topDown ? r : height - 1 - r;
        unsigned char* line = out.data() + fileRow * stride;
        for (size_t c = 0; c < width; ++c) {
            const uint32_t v = picture[r][c];
            switch (bits) {
                // The leftmost pixel takes the highest bit, so pixel 9 is bit 6 of byte 1. The OR
                // here and in the 4-bit case relies on the buffer starting out zeroed.
                case 1: line[c / 8] |= BYTE((v & 1) << (7 - c % 8)); break;
                case 4: line[c / 2] |= BYTE((v & 15) << (c % 2 ? 0 : 4)); break;
                case 8: line[c] = BYTE(v); break;
                case 16: {
                    // Each shift keeps a component's top bits. Green 0xF0 becomes 60 in six bits,
                    // giving the word 0x0780, or 30 in five bits, giving 0x03C0.
                    const uint32_t word = sixBitGreen ? ((v >> 19) & 31) << 11 | ((v >> 10) & 63) << 5 | ((v >> 3) & 31)
                                                      : ((v >> 19) & 31) << 10 | ((v >> 11) & 31) << 5 | ((v >> 3) & 31);
                    line[2 * c] = BYTE(word);
                    line[2 * c + 1] = BYTE(word >> 8);
                    break;
                }
                case 24:
                    line[3 * c] = BYTE(v);
                    line[3 * c + 1] = BYTE(v >> 8);
                    line[3 * c + 2] = BYTE(v >> 16);
                    break;
                case 32:  // the fourth byte carries something that must not be shown
                    line[4 * c] = BYTE(v);
                    line[4 * c + 1] = BYTE(v >> 8);
                    line[4 * c + 2] = BYTE(v >> 16);
                    line[4 * c + 3] = BYTE(0x5A);
                    break;
                default: break;
            }
        }
    }
    return out;
}

// Needs at least one row and at least three masks. The set bits of a mask must be adjacent,
// because only the first group of them is measured.
Bytes MaskedRows(const Picture& picture, int bits, const std::vector<uint32_t>& masks) {
    const size_t width = picture[0].size(), stride = (width * size_t(bits) + 31) / 32 * 4;
    Bytes out(stride * picture.size(), 0);
    for (size_t r = 0; r < picture.size(); ++r)
        for (size_t c = 0; c < width; ++c) {
            uint32_t word = masks.size() > 3 ? masks[3] : 0;
            for (int k = 0; k < 3; ++k) {
                const uint32_t mask = masks[size_t(k)];
                // A zero mask has no lowest set bit, so the search below would have nothing to
                // stop it.
                if (!mask) continue;
                // low is the mask's lowest bit and n its width: 0x07E0 gives 5 and 6. A level of
                // 0xF0 is then shifted right by 2 to 60 and placed at bit 5, which is 0x0780.
                // Masks wider than eight bits shift the level up instead.
                int low = 0, n = 0;
                while (!(mask >> low & 1)) ++low;
                while (low + n < 32 && (mask >> (low + n) & 1)) ++n;
                const uint32_t level = picture[r][c] >> (16 - 8 * k) & 0xFF;
                word |= (n >= 8 ? level << (n - 8) : level >> (8 - n)) << low;
            }
            unsigned char* p = out.data() + (picture.size() - 1 - r) * stride + c * size_t(bits / 8);
            for (int i = 0; i < bits / 8; ++i) p[i] = BYTE(word >> (8 * i));
        }
    return out;
}

Bytes EncodeRLE(const Picture& picture, int bits) {
    Bytes out;
    const bool four = bits == 4;
    // Counts down without the unsigned index passing zero, so the bottom row is coded first. An
    // empty picture gives no bytes at all, not even an end code.
    for (size_t k = picture.size(); k-- > 0;) {
        const std::vector<uint32_t>& row = picture[k];
        size_t i = 0;
        while (i < row.size()) {
            size_t run = 1;
            while (i + run < row.size() && run < 255 && row[i + run] == row[i]) ++run;
            // After a zero byte the counts 0, 1 and 2 are escape codes, so a literal stretch needs
            // three pixels. A tail of one or two pixels is therefore written as runs even when its
            // pixels differ: 5 6 becomes 01 05 01 06.
            if (run >= 3 || row.size() - i < 3) {
                out.push_back(BYTE(run));
                // RLE4 alternates between the two halves of the byte, so an even run needs the
                // same index in both. Indices must be below 16 here.
                out.push_back(four ? BYTE(row[i] << 4 | row[i]) : BYTE(row[i]));
                i += run;
                continue;
            }
            // A literal stretch up to the next run of three.
            size_t n = 0;
            while (i + n < row.size() && n < 255) {
                if (i + n + 2 < row.size() && row[i + n] == row[i + n + 1] && row[i + n] == row[i + n + 2]) break;
                ++n;
            }
            // A run of three may begin after one or two pixels, too soon for a literal stretch, so
            // the stretch takes in part of that run. The row 1 2 2 2 in RLE8 becomes 00 03 01 02
            // 02 00, then 01 02. At least three pixels are left here, as shorter tails were
            // handled above.
            if (n < 3) n = std::min<size_t>(3, row.size() - i);
            out.push_back(0);
            out.push_back(BYTE(n));
            size_t bytes = 0;
            for (size_t j = 0; j < n; j += four ? 2 : 1, ++bytes) {
                if (four)
                    out.push_back(BYTE(row[i + j] << 4 | (j + 1 < n ? row[i + j + 1] : 0)));
                else
                    out.push_back(BYTE(row[i + j]));
            }
            // Literal data must fill whole 16-bit units, or a reader would look for the next code
            // one byte off. Five RLE4 pixels take three bytes and one of padding.
            if (bytes & 1) out.push_back(0);
            i += n;
        }
        out.push_back(0);
        // Row 0 is coded last, so its line end is replaced by the end of the picture, 00 01.
        out.push_back(k == 0 ? 1 : 0);
    }
    return out;
}

Bytes SimpleBMP(const Picture& picture, int bits, const std::vector<RGBQUAD>& colors, bool topDown) {
    BmpLayout layout;
    layout.width = int32_t(picture[0].size());
    // The sign must agree with the row order PackRows is given below, or the picture would come
    // out upside down.
    layout.height = topDown ? -int32_t(picture.size()) : int32_t(picture.size());
    layout.bits = bits;
    layout.colors = colors;
    layout.colorsUsed = uint32_t(colors.size());
    layout.pixels = PackRows(picture, bits, topDown);
    return MakeBMP(layout);
}

// The length of one plane's line. Five 8-bit pixels need 5 bytes and get 6. A value set in the
// layout is returned unchanged, and MakePCX sizes its line buffer by it, so there it must cover
// the width.
int BytesPerLine(const PcxLayout& layout) {
    if (layout.bytesPerLine) return layout.bytesPerLine;
    const int least = (layout.width * layout.bits + 7) / 8;
    return (least + 1) & ~1;
}

Bytes PcxHeader(const PcxLayout& layout) {
    Bytes h(128, 0);
    h[0] = layout.manufacturer;
    h[1] = 5;
    h[2] = layout.encoding;
    h[3] = BYTE(layout.bits);
    PutLE16(h, 4, uint32_t(layout.xmin));
    PutLE16(h, 6, uint32_t(layout.ymin));
    // The right and bottom edges are inclusive: a width of 5 at xmin 10 gives 14.
    PutLE16(h, 8, uint32_t(layout.xmin + layout.width - 1));
    PutLE16(h, 10, uint32_t(layout.ymin + layout.height - 1));
    for (size_t i = 0; i < layout.headerColors.size() && i < 16; ++i) {
        h[16 + 3 * i] = layout.headerColors[i].rgbRed;
        h[17 + 3 * i] = layout.headerColors[i].rgbGreen;
        h[18 + 3 * i] = layout.headerColors[i].rgbBlue;
    }
    h[65] = BYTE(layout.planes);
    PutLE16(h, 66, uint32_t(BytesPerLine(layout)));
    return h;
}

void EncodeLine(Bytes& out, const unsigned char* line, size_t count) {
    size_t i = 0;
    while (i < count) {
        size_t n = 1;
        while (i + n < count && n < 63 && line[i + n] == line[i]) ++n;
        // The two top bits mark a count, which leaves six bits for it and limits a run to 63. A
        // single byte of 0xC0 or more would be taken for a count, so it gets a count of one: C5
        // becomes C1 C5, while a lone 20 stays as it is.
        if (n > 1 || line[i] >= 0xC0) {
            out.push_back(BYTE(0xC0 | n));
        }
        out.push_back(line[i]);
        i += n;
    }
}

Bytes MakePCX(const PcxLayout& layout, const Picture& picture) {
    Bytes out = PcxHeader(layout);
    const int perLine = BytesPerLine(layout);
    for (int r = 0; r < layout.height; ++r) {
        for (int plane = 0; plane < layout.planes; ++plane) {
            // Each plane line is coded separately, so no run crosses into the next one. Bytes past
            // the picture's width stay zero and are coded too.
            Bytes line(size_t(perLine), 0);
            for (int c = 0; c < layout.width; ++c) {
                const uint32_t v = picture[size_t(r)][size_t(c)];
                if (layout.bits == 8 && layout.planes >= 3) {
                    const int shift = plane == 0 ? 16 : plane == 1 ? 8 : plane == 2 ? 0 : 24;
                    line[size_t(c)] = BYTE(v >> shift);
                } else if (layout.bits == 8) {
                    line[size_t(c)] = BYTE(v);
                } else if (layout.bits == 4) {
                    line[size_t(c / 2)] |= BYTE((v & 15) << (c % 2 ? 0 : 4));
                } else if (layout.bits == 1) {
                    // With several planes the index is spread over them: value 5 sets the pixel's
                    // bit in planes 0 and 2.
                    const uint32_t bit = layout.planes == 1 ? v & 1 : (v >> plane) & 1;
                    line[size_t(c / 8)] |= BYTE(bit << (7 - c % 8));
                }
            }
            EncodeLine(out, line.data(), line.size());
        }
    }
    if (!layout.endColors.empty()) {
        out.push_back(0x0C);
        for (size_t i = 0; i < 256; ++i) {
            // Missing entries are filled with black so that the table is 768 bytes long and its
            // marker stands 769 bytes before the end of the file.
            const RGBQUAD c = i < layout.endColors.size() ? layout.endColors[i] : RGBQUAD{0, 0, 0, 0};
            out.insert(out.end(), {c.rgbRed, c.rgbGreen, c.rgbBlue});
        }
    }
    return out;
}

Bytes MakeDCX(const std::vector<Bytes>& pages, bool fullTable) {
    // The short table has one slot for each page and a zero slot that ends the list.
    const size_t slots = fullTable ? 1024 : pages.size() + 1;
    Bytes out;
    AppendLE32(out, 987654321u);
    // The first page follows the id and the table: two pages with a short table start at 4 + 4 * 3
    // = 16. Each later offset adds the size of the page before it.
    size_t at = 4 + 4 * slots;
    for (size_t i = 0; i < slots; ++i) {
        AppendLE32(out, i < pages.size() ? uint32_t(at) : 0);
        if (i < pages.size()) at += pages[i].size();
    }
    for (const Bytes& page : pages) out.insert(out.end(), page.begin(), page.end());
    return out;
}

RGBQUAD Rgb(uint32_t rgb) { return RGBQUAD{BYTE(rgb), BYTE(rgb >> 8), BYTE(rgb >> 16), 0}; }

std::vector<RGBQUAD> GreyColors(int count) {
    std::vector<RGBQUAD> out;
    for (int i = 0; i < count; ++i) {
        // Spreads the levels evenly from 0 to 255: 16 colours are 17 apart, and 256 make each
        // level equal to its index. A single colour is black, which avoids dividing by zero.
        const BYTE v = BYTE(count > 1 ? i * 255 / (count - 1) : 0);
        out.push_back(RGBQUAD{v, v, v, 0});
    }
    return out;
}

std::vector<RGBQUAD> Colors(const std::vector<uint32_t>& rgb) {
    std::vector<RGBQUAD> out;
    for (uint32_t v : rgb) out.push_back(Rgb(v));
    return out;
}

Target::Target(int width, int height, BYTE fill, bool topDown) : bitmap(width, topDown ? -height : height, 8) {
    // Going through topRow and rowStep fills either row order with the same loop. Only the visible
    // width is set, not any padding.
    for (int y = 0; y < bitmap.height; ++y) std::memset(bitmap.topRow + y * bitmap.rowStep, fill, size_t(bitmap.width));
}

Picture Target::Pixels() const {
    Picture out(size_t(bitmap.height), std::vector<uint32_t>(size_t(bitmap.width)));
    for (int y = 0; y < bitmap.height; ++y)
        for (int x = 0; x < bitmap.width; ++x) out[size_t(y)][size_t(x)] = At(x, y);
    return out;
}

bool OpenMemory(jImage& image, Bytes& bytes) { return image.Open(bytes.data(), long(bytes.size())) == 1; }

Picture Noise(int width, int height, int bits, uint32_t seed) {
    static const uint32_t colours[] = {0xF00000, 0x00F000, 0x0000F0, 0x000000, 0xFFFFFF, 0x808080, 0x30A0F0, 0xF0F000};
    Picture p(static_cast<size_t>(height), std::vector<uint32_t>(static_cast<size_t>(width)));
    uint32_t s = seed;
    for (auto& row : p)
        for (auto& v : row) {
            // The unsigned product wraps, so a seed gives the same picture every time. The upper
            // half is used because the low bits of such a generator repeat after short periods.
            s = s * 1103515245u + 12345u;
            const uint32_t r = s >> 16;
            v = bits > 8 ? colours[r % 8] : r % (1u << bits);
        }
    return p;
}

uint32_t Keyed(const jBitmap& target, uint32_t rgb) {
    const RGBQUAD exact = Rgb(rgb);
    // An exact match wins before any rounding, and the lowest index wins among equal entries.
    for (int i = 0; i < 256; ++i) {
        const RGBQUAD& c = target.colorTable[i];
        if (c.rgbRed == exact.rgbRed && c.rgbGreen == exact.rgbGreen && c.rgbBlue == exact.rgbBlue) return uint32_t(i);
    }
    // Each component stands for the middle of its eight levels, rounded towards its end.
    auto middle = [](uint32_t v) { return (v & 0xF8) | (v < 0x80 ? 3u : 4u); };
    // For example 0xFF8010 is looked up as 0xFC8413.
    const RGBQUAD c = Rgb(middle(rgb >> 16 & 0xFF) << 16 | middle(rgb >> 8 & 0xFF) << 8 | middle(rgb & 0xFF));
    return uint32_t(target.FindClosestRGB(&c));
}

std::vector<RGBQUAD> KeyColours() {
    // The ramp already holds the black, white and 0x808080 that Noise uses. The other five replace
    // greys 77 to 81, which no longer have exact entries.
    std::vector<RGBQUAD> c = GreyColors();
    c[77] = Rgb(0xF00000);
    c[78] = Rgb(0x00F000);
    c[79] = Rgb(0x0000F0);
    c[80] = Rgb(0x30A0F0);
    c[81] = Rgb(0xF0F000);
    return c;
}

