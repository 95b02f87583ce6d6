#include "image/image_bmp.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/bytes.h"
#include "core/internal/block_bytes.h"

namespace {

constexpr int fileHeaderSize = 14;
constexpr int infoHeaderSize = 40;
constexpr int coreHeaderSize = 12;  // the OS/2 1.x header
constexpr int os2HeaderSize = 64;   // the OS/2 2.x header
constexpr int32_t maxSide = 32767;

// The information header and its longer forms (with masks, V4, V5, OS/2 2.x), whose first 40
// bytes mean the same.
bool KnownInfoSize(uint32_t size) {
    return size == 40 || size == 52 || size == 56 || size == 108 || size == 124 || size == os2HeaderSize;
}

// Set bits in one run.
bool Contiguous(uint32_t mask) {
    if (mask == 0) return true;
    while (!(mask & 1)) mask >>= 1;
    return (mask & (mask + 1)) == 0;
}

}  // namespace

jImageBMP::jImageBMP()
    : pixelOffset(0), rowBytes(0), compression(rgb), topDownRows(false) {
    SetObjectID("IBMP");
}

// The fields of the file and information headers that the reader uses.
struct jImageBMP::HeaderFields {
    long start = 0;              // file position of the file header
    uint32_t fileSizeField = 0;  // the file header's size field
    uint32_t pixelField = 0;     // offset of the pixel data from the file header
    uint32_t infoSize = 0;
    int32_t width = 0;
    int32_t height = 0;  // negative: top-down rows
    int bits = 0;
    uint32_t method = rgb;
    uint32_t imageSize = 0;
    uint32_t colorsUsed = 0;
    int entryBytes = 4;   // of the colour table: 3 after the OS/2 1.x header
    uint32_t masks[3] = {};  // red, green, blue of 16- and 32-bit words; 0: the depth's own

    int32_t Rows() const { return height < 0 ? -height : height; }
    int64_t LineBytes() const { return (int64_t(width) * bits + 31) / 32 * 4; }
    int64_t Pixels() const { return int64_t(start) + pixelField; }
};

int jImageBMP::ReadHeader() {
    HeaderFields h;
    h.start = BeginHeader(header.frames != 0, headerStart);
    if (h.start < 0) return 0;
    const char* why = nullptr;
    if (!ReadHeaderFields(h, why) || !AcceptLayout(h, why) || !DataInsideFile(h, why)) return Refuse(jErrFileType, why);
    if (!ReadColorTable(h)) return 0;
    TakeRecords(h);
    return 1;
}

bool jImageBMP::ReadHeaderFields(HeaderFields& h, const char*& why) {
    why = "not a BMP file";
    unsigned char fh[fileHeaderSize], ih[infoHeaderSize];
    const long got = Read(fh, sizeof fh);
    if (got < 2 || GetLE16(fh) != 0x4D42) return false;
    why = "BMP cut short in its header";
    if (got != long(sizeof fh)) return false;
    h.fileSizeField = GetLE32(fh + 2);
    h.pixelField = GetLE32(fh + 10);
    if (Read(ih, 4) != 4) return false;
    h.infoSize = GetLE32(ih);
    if (h.infoSize == coreHeaderSize) {
        // OS/2 1.x: 16-bit sizes, no compression, colour entries of blue, green, red.
        if (Read(ih + 4, coreHeaderSize - 4) != coreHeaderSize - 4) return false;
        h.width = GetLE16(ih + 4);
        h.height = GetLE16(ih + 6);
        h.bits = GetLE16(ih + 10);
        h.entryBytes = 3;
        return true;
    }
    if (!KnownInfoSize(h.infoSize)) {
        why = "BMP with a header of unknown size";
        return false;
    }
    if (Read(ih + 4, infoHeaderSize - 4) != infoHeaderSize - 4) return false;
    h.width = int32_t(GetLE32(ih + 4));
    h.height = int32_t(GetLE32(ih + 8));
    h.bits = GetLE16(ih + 14);
    h.method = GetLE32(ih + 16);
    h.imageSize = GetLE32(ih + 20);
    h.colorsUsed = GetLE32(ih + 32);
    return true;
}

bool jImageBMP::AcceptLayout(HeaderFields& h, const char*& why) {
    why = "BMP whose size is out of range";
    if (h.width <= 0 || h.width > maxSide || h.height == 0 || h.height < -maxSide || h.height > maxSide) return false;
    why = "BMP of a depth other than 1, 4, 8, 16, 24 or 32 bits";
    if (h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 16 && h.bits != 24 && h.bits != 32) return false;
    if (h.infoSize == coreHeaderSize && h.bits != 16 && h.bits != 32) return true;
    why = "OS/2 BMP of 16 or 32 bits";
    if (h.infoSize == coreHeaderSize) return false;
    if (h.infoSize == os2HeaderSize && (h.method == 3 || h.method == 4)) {
        // The OS/2 2.x meanings of these two values.
        why = h.method == 3 ? "OS/2 BMP coded with Huffman 1D" : "OS/2 BMP with 24-bit runs";
        return false;
    }
    switch (h.method) {
        case rgb: return true;  // 16 bits: 5-5-5; 32 bits: blue, green, red and an unused byte
        case rle8:
        case rle4:
            // Run-length pictures are stored bottom-up, one depth per method.
            why = h.height < 0 ? "top-down run-length BMP" : "run-length BMP of the wrong depth";
            return h.height > 0 && h.bits == (h.method == rle8 ? 8 : 4);
        case bitFields:
        case alphaBitFields: {
            // The masks follow the 40-byte header, or are its next fields in the longer forms.
            // An alpha mask is not looked at: the pictures are opaque.
            unsigned char masks[12];
            why = "BMP with bit fields of neither 16 nor 32 bits";
            if (h.bits != 16 && h.bits != 32) return false;
            why = "BMP whose bit fields are cut short";
            if (Read(masks, sizeof masks) != long(sizeof masks)) return false;
            for (int c = 0; c < 3; ++c) h.masks[c] = GetLE32(masks + 4 * c);
            why = "BMP whose bit fields are not contiguous";
            if (!Contiguous(h.masks[0]) || !Contiguous(h.masks[1]) || !Contiguous(h.masks[2])) return false;
            why = "BMP whose bit fields hold no colour";
            if ((h.masks[0] | h.masks[1] | h.masks[2]) == 0) return false;
            why = "16-bit BMP with bit fields beyond its 16 bits";
            return h.bits == 32 || ((h.masks[0] | h.masks[1] | h.masks[2]) >> 16) == 0;
        }
        case 4: why = "BMP holding a JPEG picture"; return false;
        case 5: why = "BMP holding a PNG picture"; return false;
        default: why = "BMP compressed in an unknown way"; return false;
    }
}

bool jImageBMP::DataInsideFile(const HeaderFields& h, const char*& why) const {
    // Every offset and size is checked against the file before anything is read through it.
    const bool runs = h.method == rle8 || h.method == rle4;
    const int64_t dataEnd =
        runs ? h.Pixels() + 2 : h.Pixels() + h.LineBytes() * (h.Rows() - 1) + (int64_t(h.width) * h.bits + 7) / 8;
    why = "BMP whose pixel data ends before the picture does";
    return dataEnd <= fileSize;
}

bool jImageBMP::ReadColorTable(const HeaderFields& h) {
    // 256 entries at most; entries the file does not hold (before the pixel data and the end of
    // the file) stay black.
    const int colors = h.bits > 8 ? 0 : h.colorsUsed == 0 ? 1 << h.bits : int(std::min<uint32_t>(h.colorsUsed, 256));
    if (colors == 0) {
        ShowPalette(nullptr);
        return true;
    }
    RGBQUAD* palette = PaletteTable();
    if (!palette) return false;
    const int64_t tableAt =
        int64_t(h.start) + fileHeaderSize + h.infoSize +
        (h.infoSize == 40 && h.method == bitFields ? 12 : h.infoSize == 40 && h.method == alphaBitFields ? 16 : 0);
    const int e = h.entryBytes;
    int64_t entries = std::min<int64_t>(colors, std::max<int64_t>(0, (fileSize - tableAt) / e));
    if (h.Pixels() >= tableAt) entries = std::min(entries, (h.Pixels() - tableAt) / e);
    unsigned char table[256 * 4];
    long got = 0;
    if (entries > 0 && Seek(long(tableAt), jSeekStart) >= 0) got = std::max(0L, Read(table, long(entries * e)));
    const long read = got / e;
    for (long i = 0; i < 256; ++i)
        palette[i] = i < read ? RGBQUAD{table[e * i], table[e * i + 1], table[e * i + 2], 0} : RGBQUAD{0, 0, 0, 0};
    ShowPalette(palette);
    return true;
}

void jImageBMP::TakeRecords(const HeaderFields& h) {
    const int32_t rows = h.Rows();
    compression = h.method;
    topDownRows = h.height < 0;
    rowBytes = int32_t(h.LineBytes());
    pixelOffset = int32_t(h.Pixels());

    current.frame = 0;
    current.frameTime = 0;
    current.width = int16_t(h.width);
    current.height = int16_t(rows);
    current.bitCount = int16_t(h.bits);
    current.planes = 1;
    SetWordMasks(h.masks[0], h.masks[1], h.masks[2]);
    current.originX = current.originY = 0;
    current.changed = RECT{0, 0, int16_t(h.width), int16_t(rows)};
    current.frameSize = int32_t(std::min<int64_t>(h.imageSize ? h.imageSize : h.LineBytes() * rows, INT32_MAX));

    header.width = int16_t(h.width);
    header.height = int16_t(rows);
    header.dataSize = int32_t(h.fileSizeField * 4u);
    header.frames = 1;
    headerStart = int32_t(h.start);
    const char* const codings[] = {h.bits <= 8 ? "palette" : "RGB", "RLE8", "RLE4", "bit fields"};
    const bool os2 = h.infoSize == coreHeaderSize || h.infoSize == os2HeaderSize;
    const uint32_t coding = h.method == alphaBitFields ? bitFields : h.method < 4 ? h.method : 0;
    imageSource.Set(os2 ? "OS/2 BMP" : "BMP", h.bits, codings[coding]);
}

long jImageBMP::ReadFrame(int x, int y, const RECT* clip) {
    Visible v;
    if (const int go = BeginFrame(x, y, clip, v); go <= 0) return go;
    if (compression == rle8 || compression == rle4)
        DrawRLE(x, y, v);
    else
        DrawRows(x, y, v);
    TakeTransparentColor(x + v.c0, y + v.r0);
    return 0;
}

void jImageBMP::DrawRows(int x, int y, const Visible& v) {
    const int bits = current.bitCount;
    const int count = v.c1 - v.c0;
    const long firstByte = long(int64_t(v.c0) * bits / 8);
    const long bytes = long((int64_t(v.c1) * bits + 7) / 8) - firstByte;
    const int phase = bits < 8 ? v.c0 - int(firstByte * 8 / bits) : 0;  // pixels before c0 in the first byte
    const bool direct = targetInfo->bitCount == bits;
    // Rows are used in place in the file's block; the buffer takes those that cross its end.
    unsigned char* buffer = Scratch(0, size_t(bytes));
    unsigned char* indices = nullptr;
    if (!buffer) return;
    if (!direct) {
        if (phase && !(indices = Scratch(1, size_t(count + phase)))) return;
        ColorConvertTable();
    }

    // File rows in file order: the visible picture rows from the bottom up, or top-down.
    const int height = current.height;
    const int first = topDownRows ? v.r0 : height - v.r1;
    const int last = topDownRows ? v.r1 - 1 : height - 1 - v.r0;
    for (int fileRow = first; fileRow <= last; ++fileRow) {
        const int r = topDownRows ? fileRow : height - 1 - fileRow;
        const int64_t at = int64_t(pixelOffset) + int64_t(fileRow) * rowBytes + firstByte;
        unsigned char* inBlock = BlockSpan(*this, at, bytes);
        const unsigned char* src = inBlock;
        if (inBlock) {
            readPtr = inBlock + bytes;
        } else {
            if (Seek(long(at), jSeekStart) < 0) break;
            const long got = std::max(0L, Read(buffer, bytes));
            if (got < bytes) {
                std::memset(buffer + got, 0, size_t(bytes - got));
                ReportDamage(jErrFileRead);
            }
            src = buffer;
        }
        if (direct) {
            if (bits >= 8)
                std::memcpy(TargetPixel(x + v.c0, y + r), src, size_t(bytes));
            else
                CopyPixels(src, phase, TargetRow(y + r), x + v.c0, count, bits);
        } else if (phase) {
            ConvertFormat(src, indices, count + phase, rowBytes);
            std::memcpy(TargetPixel(x + v.c0, y + r), indices + phase, size_t(count));
        } else {
            ConvertFormat(src, TargetPixel(x + v.c0, y + r), count, rowBytes);
        }
    }
    position = int32_t(GetPosition(readPtr));
    ReleaseConvertTable();
}

// RLE8 and RLE4: pairs (count, value) are runs; (0, 0) ends a row, (0, 1) the picture, (0, 2, dx,
// dy) moves right and up; (0, n) is followed by n literal pixels padded to an even byte count.
// Pixels the data skips, or never reaches, are index 0. Runs and moves are cut at the end of
// the row (common writers code the row's padding too) and nothing is written past the picture;
// only data that ends before the picture is reported.
void jImageBMP::DrawRLE(int x, int y, const Visible& v) {
    const int width = current.width, height = current.height;
    // Short runs and literals are stored in fixed 32-byte pieces: the row has room past its end,
    // and what lands beyond a run is overwritten by the next one or cleared when the row ends.
    constexpr int piece = 32;
    unsigned char* row = Scratch(1, size_t(width) + piece);
    if (!row || Seek(pixelOffset, jSeekStart) < 0) return;
    const bool four = compression == rle4;
    const int firstRow = height - v.r1, lastRow = height - 1 - v.r0;  // file rows shown
    int fileRow = 0, col = 0;

    // Completes file row `fileRow`, draws it when it is shown; false when no shown row is left.
    // Rows below the shown ones cost nothing beyond their data.
    auto finishRow = [&]() {
        if (fileRow >= firstRow) {
            if (col < v.c1) std::memset(row + col, 0, size_t(v.c1 - col));
            PutIndices(row + v.c0, TargetRow(y + height - 1 - fileRow), x + v.c0, v.c1 - v.c0);
        }
        ++fileRow;
        col = 0;
        return fileRow <= lastRow;
    };

    BlockBytes in(*this);
    bool more = true;
    while (more) {
        if (!in.Need(2)) {
            ReportDamage(jErrFileRead);
            break;
        }
        const unsigned a = in.p[0], b = in.p[1];
        in.p += 2;
        if (a) {
            const int n = std::min<int>(int(a), width - col);
            if (four) {
                const unsigned char pair[2] = {static_cast<unsigned char>(b >> 4), static_cast<unsigned char>(b & 0x0F)};
                for (int i = 0; i < n; ++i) row[col + i] = pair[i & 1];
            } else {
                if (n <= piece)
                    std::memset(row + col, int(b), size_t(piece));
                else
                    std::memset(row + col, int(b), size_t(n));
            }
            col += n;
            continue;
        }
        if (b == 0) {
            more = finishRow();
        } else if (b == 1) {
            break;
        } else if (b == 2) {
            if (!in.Need(2)) {
                ReportDamage(jErrFileRead);
                break;
            }
            int to = col + in.p[0];
            int down = in.p[1];
            in.p += 2;
            to = std::min(to, width);
            for (; down > 0 && more; --down) more = finishRow();
            if (!more) break;
            std::memset(row + col, 0, size_t(std::max(0, to - col)));
            col = std::max(col, to);
        } else {
            const int literal = int(b);
            const long bytes = four ? (literal + 1) / 2 : literal;
            if (!in.Need(bytes + (bytes & 1))) {
                ReportDamage(jErrFileRead);
                break;
            }
            const int n = std::min(literal, width - col);
            if (four) {
                for (int i = 0; i < n; ++i) row[col + i] = i & 1 ? in.p[i >> 1] & 0x0F : in.p[i >> 1] >> 4;
            } else if (n <= piece && in.end - in.p >= piece) {
                std::memcpy(row + col, in.p, size_t(piece));
            } else {
                std::memcpy(row + col, in.p, size_t(n));
            }
            col += n;
            in.p += bytes + (bytes & 1);
        }
    }
    // Rows the data did not reach hold index 0.
    while (fileRow <= lastRow) finishRow();
}

long jImageBMP::SeekFrame(long, jSeekFlags) { return SeekPicture(pixelOffset); }
