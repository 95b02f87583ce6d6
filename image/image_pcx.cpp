#include "image/image_pcx.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/bytes.h"
#include "core/internal/block_bytes.h"

namespace {

constexpr int32_t maxSide = 32767;
// One run (two bytes) gives at most 63 bytes: the most rows a given amount of data can hold.
constexpr int64_t maxRunLength = 63;

// Depths and plane counts the reader draws.
bool KnownLayout(int bits, int planes) {
    return (bits == 1 && planes >= 1 && planes <= 4) || (bits == 4 && planes == 1) ||
           (bits == 8 && (planes == 1 || planes == 3 || planes == 4));
}

}  // namespace

jImagePCX::jImagePCX()
    : multiPage(0), paletteBlock(nullptr), pixelOffset(0), rowBytes(0), lineBytes(0), exhausted(false) {
    SetObjectID("IPCX");
}

int jImagePCX::ReadHeader() {
    // Read again, the header is where it was found (a page's header is positioned by its file).
    const long start = BeginHeader(header.frames != 0 && !multiPage, headerStart);
    if (start < 0) return 0;
    unsigned char h[HeaderSize];
    if (Read(h, sizeof h) != long(sizeof h)) return Refuse(jErrFileType, "PCX cut short in its header");
    const int64_t data = GetPosition(readPtr);
    if (h[0] != 10 || h[2] != 1) return Refuse(jErrFileType, "not a PCX file");

    const int bits = h[3];
    const int32_t width = int32_t(GetLE16(h + 8)) - GetLE16(h + 4) + 1;
    const int32_t height = int32_t(GetLE16(h + 10)) - GetLE16(h + 6) + 1;
    const int planes = h[65];
    const int32_t perLine = GetLE16(h + 66);
    if (width <= 0 || width > maxSide || height <= 0 || height > maxSide)
        return Refuse(jErrFileType, "PCX whose size is out of range");
    if (!KnownLayout(bits, planes))
        return Refuse(jErrFileType, "PCX of a layout other than 1 to 4 one-bit planes, 4 or 8 bits, or 8-bit colour planes");
    // A plane line must hold the picture's width; the runs must be able to fill the picture.
    if (int64_t(perLine) * 8 < int64_t(width) * bits) return Refuse(jErrFileType, "PCX whose lines are shorter than its width");
    const int64_t encoded = int64_t(planes) * perLine;
    const int64_t present = fileSize - data;
    if (present <= 0 || encoded * height > present * maxRunLength)
        return Refuse(jErrFileType, "PCX with less data than its picture needs");

    if (!(paletteBlock = PaletteTable())) return 0;
    for (int i = 0; i < 256; ++i) {
        const unsigned char* c = h + 16 + 3 * i;
        paletteBlock[i] = i < 16 ? RGBQUAD{c[2], c[1], c[0], 0} : RGBQUAD{0, 0, 0, 0};
    }
    ShowPalette(paletteBlock);

    pixelOffset = int32_t(data);
    lineBytes = perLine;
    rowBytes = int32_t(encoded);
    current.frame = 0;
    current.frameTime = 0;
    current.width = int16_t(width);
    current.height = int16_t(height);
    current.bitCount = int16_t(bits);
    current.planes = int16_t(planes);
    current.originX = current.originY = 0;
    current.changed = RECT{0, 0, int16_t(width), int16_t(height)};
    current.frameSize = int32_t(std::min<int64_t>(int64_t(height) * perLine, INT32_MAX));
    header.width = int16_t(width);
    header.height = int16_t(height);
    header.dataSize = int32_t(std::min<int64_t>(int64_t(height) * encoded, INT32_MAX));
    header.frames = 1;
    headerStart = int32_t(start);
    imageSource.Set("PCX", bits * planes, planes == 1 ? "RLE" : planes == 3 ? "RLE, 3 planes" : planes == 4 ? "RLE, 4 planes" : "RLE, planes");

    if (!multiPage) ReadEndPalette(fileSize);
    return 1;
}

void jImagePCX::ReadEndPalette(int64_t end) {
    const int depth = current.bitCount * current.planes;
    const int64_t at = end - PaletteSize;
    // Pictures of 4 bits or less take their colours from the header; their last bytes are
    // pixels that may by chance look like the marker.
    if (depth >= 8 && at >= pixelOffset && end <= fileSize) {
        unsigned char tail[PaletteSize];
        if (Seek(long(at), jSeekStart) >= 0 && Read(tail, PaletteSize) == PaletteSize && tail[0] == 0x0C) {
            for (int i = 0; i < 256; ++i) {
                const unsigned char* c = tail + 1 + 3 * i;
                paletteBlock[i] = RGBQUAD{c[2], c[1], c[0], 0};
            }
            ShowPalette(paletteBlock);
            return;
        }
    }
    if (depth > 8) ShowPalette(nullptr);  // a true-colour picture
}

void jImagePCX::DecodeRow(BlockBytes& in, unsigned char* row, long count) {
    long i = 0;
    if (!exhausted) {
        while (i < count) {
            if (in.end - in.p < 2 && !in.Need(2)) {
                // At most one byte is left: a last literal, or the end of the data.
                if (in.end - in.p < 1 || *in.p >= 0xC0) break;
                if (row) row[i] = *in.p;
                ++in.p;
                ++i;
                continue;
            }
            // Every byte before `last` has its successor in the block, so a run has its value.
            unsigned char* p = in.p;
            unsigned char* const last = in.end - 1;
            if (row) {
                while (i < count && p < last) {
                    const unsigned b = *p++;
                    if (b < 0xC0) {
                        row[i++] = static_cast<unsigned char>(b);
                        continue;
                    }
                    // A run is stored as one fixed piece: the row has room past its end.
                    std::memset(row + i, *p++, size_t(RunRoom));
                    i += std::min<long>(b & 0x3F, count - i);
                }
            } else {
                while (i < count && p < last) {
                    const unsigned b = *p++;
                    if (b < 0xC0) {
                        ++i;
                        continue;
                    }
                    ++p;
                    i += std::min<long>(b & 0x3F, count - i);
                }
            }
            in.p = p;
        }
        if (i == count) return;
        exhausted = true;
        ReportDamage(jErrFileRead);
    }
    if (row) std::memset(row + i, 0, size_t(count - i));
}

long jImagePCX::ReadFrame(int x, int y, const RECT* clip) {
    Visible v;
    if (const int go = BeginFrame(x, y, clip, v); go <= 0) return go;
    const int bits = current.bitCount;
    const bool direct = targetInfo->bitCount == bits && current.planes == 1;
    unsigned char* row = Scratch(0, size_t(rowBytes) + RunRoom);
    unsigned char* indices = direct ? nullptr : Scratch(1, size_t(current.width));
    if (!row || (!direct && !indices)) return -1;
    if (Seek(pixelOffset, jSeekStart) < 0) return -1;
    if (!direct) ColorConvertTable();

    exhausted = false;
    const int count = v.c1 - v.c0;
    BlockBytes in(*this);
    for (int r = 0; r < v.r1; ++r) {
        if (r < v.r0) {
            DecodeRow(in, nullptr, rowBytes);  // rows above the visible part are decoded and dropped
            continue;
        }
        if (exhausted) {
            std::memset(row, 0, size_t(rowBytes));
        } else {
            DecodeRow(in, row, rowBytes);
        }
        if (direct) {
            CopyPixels(row, v.c0, TargetRow(y + r), x + v.c0, count, bits);
        } else {
            ConvertFormat(row, indices, current.width, lineBytes);
            std::memcpy(TargetPixel(x + v.c0, y + r), indices + v.c0, size_t(count));
        }
        if (r == v.r0) TakeTransparentColor(x + v.c0, y + v.r0);
    }
    in.Sync();
    ReleaseConvertTable();
    return 0;
}

long jImagePCX::SeekFrame(long, jSeekFlags) { return SeekPicture(pixelOffset); }
