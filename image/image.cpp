#include "image/image.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

bool NativeDepth(int bits) {
    switch (bits) {
        case 1: case 4: case 8: case 16: case 24: return true;
        default: return false;
    }
}

// The 12-bit key of a colour: the top four bits of red, green and blue.
inline unsigned Key(unsigned red, unsigned green, unsigned blue) {
    return (red >> 4) << 8 | (green >> 4) << 4 | blue >> 4;
}

constexpr size_t keyTableSize = 4096;

// The level a key's entry is matched for: the middle of the sixteen levels its four bits stand
// for (the bottom would draw every picture 7.5 levels darker on average). The middle, 16v+7.5,
// is rounded towards the nearer end of the scale, so the bins of black and of white are matched
// for 7 and 248 alike and the rounding adds no bias either way.
constexpr BYTE BinMiddle(unsigned level) { return BYTE(level << 4 | (level < 8 ? 7 : 8)); }

// The last 12-bit key tables built, with what each was built from: the target's colours and
// the search setting. Images drawing true colour into the same palettes share them; each frame
// copies its table, so one rebuilt while a report is shown never changes under a frame being
// drawn.
struct KeyTable {
    bool valid = false;
    int16_t matchReserved = 0;
    int colors = 0;
    RGBQUAD table[256] = {};
    unsigned char keys[keyTableSize] = {};
};
struct KeyTables {
    KeyTable entry[4];
    int next = 0;  // the entry replaced next
};
KeyTables& LastKeyTables() {
    static KeyTables tables;
    return tables;
}

}  // namespace

jImage::jImage()
    : imageInfo(&header), frameInfo(&current), targetInfo(nullptr), target(nullptr), translateActive(0), header{},
      current{}, targetHolds(0), convertTable(nullptr), scratchSize{0, 0} {
    SetObjectID("IMAG");
    header.flags = jImageDefaultFlags;
    header.loops = -1;
    current.frame = -1;
}

jImage::~jImage() {
    if (target) {
        target->useCount = int16_t(target->useCount - 1);
        target = targetInfo = nullptr;
    }
}

int jImage::SetBitmap(jBitmap* bitmap) {
    if (bitmap) {
        if (bitmap == target) {
            targetHolds = int16_t(targetHolds + 1);
            return 1;
        }
        if (target) target->useCount = int16_t(target->useCount - 1);
        bitmap->useCount = int16_t(bitmap->useCount + 1);
        target = targetInfo = bitmap;
        targetHolds = 1;
        return 1;
    }
    if (target) {
        targetHolds = int16_t(targetHolds - 1);
        if (targetHolds <= 0) {
            target->useCount = int16_t(target->useCount - 1);
            target = targetInfo = nullptr;
            targetHolds = 0;
        }
    }
    return 1;
}

jBitmap* jImage::BuildBitmap(int native) {
    if (header.frames == 0 && !ReadHeader()) return nullptr;
    // A planar source has no bitmap of its own depth: its native form is the 8-bit one.
    // 5-6-5 words have no bitmap of their own either: bitmaps of 16 bits hold 5-5-5 ones.
    const bool ownDepth = current.planes == 1 && NativeDepth(current.bitCount) && NativeWords();
    const int depth = native && ownDepth ? current.bitCount : 8;
    if (!WithinBudget(PictureBytes(int64_t(current.width) * ((depth + 7) / 8), current.height))) return nullptr;
    auto* built = new (std::nothrow) jBitmap(current.width, current.height, depth);
    if (!built) return nullptr;
    if (built->bits == built->stubPixel) {  // Build failed and has reported
        delete built;
        return nullptr;
    }
    built->SetColors(current.palette, 0, 256);

    // Setting another bitmap replaces the target; the present one comes back with its holds.
    jBitmap* previous = target;
    const int16_t previousHolds = targetHolds;
    SetBitmap(built);
    const int16_t wasTransparent = current.transparent;
    if (wasTransparent) SetTransparent(0);  // every pixel is copied, the transparent ones too
    const long drawn = ReadFrame(0, 0, nullptr);
    built->SetTransparentColor(current.transparentColor);
    built->SetTransparent(wasTransparent);
    if (wasTransparent) SetTransparent(1);
    SetBitmap(previous);
    if (previous) targetHolds = previousHolds;
    if (drawn < 0) {
        delete built;
        return nullptr;
    }
    return built;
}

void jImage::SetFrameAdvance(int on) { current.frameAdvance = int16_t(on); }

void jImage::SetTransparent(int on) {
    current.transparent = int16_t(on);
    header.flags &= uint16_t(~jImageAutoTransparent);
}

void jImage::SetTransparentColor(unsigned long color) {
    current.transparentColor = uint32_t(color);
    current.transparent = 1;
    header.flags &= uint16_t(~(jImageAutoColor | jImageAutoTransparent));
}

int jImage::IsTransparentColor(const RECT*) { return 0; }

void jImage::SetTranslate(int on) { current.translate = int16_t(on); }

void jImage::PlayImageAudio() {}
void jImage::PauseImageAudio() {}
void jImage::StopImageAudio() {}

bool jImage::CountColors(jColorCounts& counts) {
    countInto = &counts;
    std::unique_ptr<jBitmap> drawn(BuildBitmap(0));
    countInto = nullptr;
    if (!drawn) return false;
    // Palette sources never reach the true-colour rows: their pixels count by entry.
    if (current.bitCount * current.planes <= 8) counts.AddBitmap(*drawn);
    return true;
}

namespace {
unsigned Five(unsigned v) { return (v & 31) << 3 | (v & 31) >> 2; }
}  // namespace

void jImage::CountRow(const unsigned char* src, int count, int planeBytes) {
    jColorCounts& counts = *countInto;
    switch (current.bitCount) {
        case 8:
            if (current.planes >= 3)
                for (int j = 0; j < count; ++j) counts.Add(src[j], src[planeBytes + j], src[2 * ptrdiff_t(planeBytes) + j]);
            return;
        case 16:
            if (maskedWords) break;
            for (int j = 0; j < count; ++j) {
                const unsigned word = unsigned(src[2 * j]) | unsigned(src[2 * j + 1]) << 8;
                counts.Add(Five(word >> 10), Five(word >> 5), Five(word));
            }
            return;
        case 24:
        case 32: {
            if (maskedWords) break;
            const int step = current.bitCount / 8;
            for (int j = 0; j < count; ++j) {
                const unsigned char* p = src + ptrdiff_t(step) * j;
                counts.Add(p[2], p[1], p[0]);
            }
            return;
        }
        default:
            return;
    }
    for (int j = 0; j < count; ++j) {
        const uint32_t word = WordAt(src, j);
        counts.Add(channels[0].Of(word), channels[1].Of(word), channels[2].Of(word));
    }
}

uint32_t jImage::WordAt(const unsigned char* src, int j) const {
    if (current.bitCount == 16) return uint32_t(src[2 * j]) | uint32_t(src[2 * j + 1]) << 8;
    const unsigned char* p = src + 4 * ptrdiff_t(j);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void jImage::SetWordMasks(uint32_t red, uint32_t green, uint32_t blue) {
    const bool sixteen = current.bitCount == 16;
    const uint32_t own[3] = {sixteen ? 0x7C00u : 0xFF0000u, sixteen ? 0x03E0u : 0xFF00u, sixteen ? 0x001Fu : 0xFFu};
    const uint32_t given[3] = {red, green, blue};
    maskedWords = !(red == 0 && green == 0 && blue == 0) && !(red == own[0] && green == own[1] && blue == own[2]);
    if (!maskedWords) return;
    for (int c = 0; c < 3; ++c) {
        WordChannel& ch = channels[c];
        ch = WordChannel{};
        uint32_t mask = given[c];
        if (mask == 0) continue;
        int low = 0;
        while (!(mask >> low & 1)) ++low;
        int bits = 0;
        while (low + bits < 32 && (mask >> (low + bits) & 1)) ++bits;
        // Of a wider colour the top 8 bits are used.
        const int dropped = std::max(0, bits - 8);
        bits -= dropped;
        ch.shift = low + dropped;
        ch.mask = ((1u << bits) - 1) << ch.shift;
        // Fewer bits are widened by repeating them below themselves, so their top level is 255.
        for (unsigned v = 0; v < (1u << bits); ++v) {
            unsigned level = 0;
            for (int filled = 0; filled < 8; filled += bits) level = level << bits | v;
            ch.level[v] = BYTE(level >> (((8 + bits - 1) / bits) * bits - 8));
        }
    }
}

bool jImage::NativeWords() const { return !maskedWords; }

void jImage::ConvertFormat(const unsigned char* src, unsigned char* dst, int count, int planeBytes) {
    if (!src || !dst || count <= 0) return;
    if (countInto) CountRow(src, count, planeBytes);
    const unsigned char* table = convertTable;
    switch (current.bitCount) {
        case 1: {
            const int planes = std::clamp<int>(current.planes, 0, 8);
            if (planes == 1) {
                for (int j = 0; j < count; ++j) dst[j] = (src[j >> 3] >> (7 - (j & 7))) & 1;
                return;
            }
            for (int j = 0; j < count; ++j) {
                const unsigned char* byte = src + (j >> 3);
                const unsigned mask = 0x80u >> (j & 7);
                unsigned index = 0;
                for (int k = 0; k < planes; ++k)
                    if (byte[ptrdiff_t(k) * planeBytes] & mask) index |= 1u << k;
                dst[j] = static_cast<unsigned char>(index);
            }
            return;
        }
        case 4:
            for (int j = 0; j < count; ++j) dst[j] = j & 1 ? src[j >> 1] & 0x0F : src[j >> 1] >> 4;
            return;
        case 8:
            if (current.planes == 1) {
                std::memcpy(dst, src, size_t(count));
            } else if (current.planes >= 3) {
                // Red, green and blue lines; a fourth plane (alpha) is not shown.
                const unsigned char* red = src;
                const unsigned char* green = src + planeBytes;
                const unsigned char* blue = src + 2 * ptrdiff_t(planeBytes);
                if (!table) break;
                for (int j = 0; j < count; ++j) dst[j] = table[Key(red[j], green[j], blue[j])];
                return;
            }
            return;
        case 16:
            if (!table) break;
            if (maskedWords) {
                MaskedRow(src, dst, count, table);
                return;
            }
            for (int j = 0; j < count; ++j) {
                const unsigned word = unsigned(src[2 * j]) | unsigned(src[2 * j + 1]) << 8;
                // Five bits per component; the key takes the top four of each.
                dst[j] = table[((word >> 11) & 0x0F) << 8 | ((word >> 6) & 0x0F) << 4 | ((word >> 1) & 0x0F)];
            }
            return;
        case 24:
        case 32: {
            if (!table) break;
            if (maskedWords && current.bitCount == 32) {
                MaskedRow(src, dst, count, table);
                return;
            }
            const ptrdiff_t step = current.bitCount / 8;  // a fourth byte is not looked at
            for (int j = 0; j < count; ++j) {
                const unsigned char* p = src + step * j;
                dst[j] = table[Key(p[2], p[1], p[0])];
            }
            return;
        }
        default:
            return;
    }
    std::memset(dst, 0, size_t(count));  // a colour source without its table: index 0
}

void jImage::MaskedRow(const unsigned char* src, unsigned char* dst, int count, const unsigned char* table) const {
    for (int j = 0; j < count; ++j) {
        const uint32_t word = WordAt(src, j);
        dst[j] = table[Key(channels[0].Of(word), channels[1].Of(word), channels[2].Of(word))];
    }
}

void jImage::ColorConvertTable() {
    convertTable = nullptr;
    if (!targetInfo) return;
    const int source = current.bitCount * current.planes;
    const int dest = targetInfo->bitCount * targetInfo->planes;
    const bool toDeeper = source <= 8 && dest > 8;
    const bool toPalette = source > 8 && dest <= 8;
    if (!toDeeper && !toPalette) return;
    if (!convertMemory) {
        convertMemory.reset(new (std::nothrow) unsigned char[keyTableSize]);
        if (!convertMemory) {
            Error(jErrOutOfMemory, fileName);
            return;
        }
    }
    unsigned char* table = convertMemory.get();

    if (toDeeper) {
        for (int i = 0; i < 256; ++i) {
            uint16_t word = 0;
            if (current.palette) {
                const RGBQUAD& c = current.palette[i];
                word = uint16_t((c.rgbRed >> 3) << 11 | (c.rgbGreen >> 2) << 5 | c.rgbBlue >> 3);
            }
            std::memcpy(table + 2 * i, &word, sizeof word);
        }
        convertTable = table;
        return;
    }

    // The 4096 searches depend only on the target's colours and the search setting.
    const int colors = targetInfo->colorTable && targetInfo->bitCount <= 8 ? 1 << targetInfo->bitCount : 0;
    KeyTables& tables = LastKeyTables();
    KeyTable* found = nullptr;
    for (KeyTable& t : tables.entry)
        if (t.valid && t.colors == colors && t.matchReserved == jBitmap::MatchReserved &&
            (colors == 0 || std::memcmp(t.table, targetInfo->colorTable, size_t(colors) * sizeof(RGBQUAD)) == 0))
            found = &t;
    if (!found) {
        found = &tables.entry[tables.next];
        tables.next = (tables.next + 1) % 4;
        for (unsigned k = 0; k < keyTableSize; ++k) {
            const RGBQUAD color{BinMiddle(k & 0x0F), BinMiddle(k >> 4 & 0x0F), BinMiddle(k >> 8 & 0x0F), 0};
            found->keys[k] = static_cast<unsigned char>(targetInfo->FindClosestRGB(&color));
        }
        found->valid = true;
        found->colors = colors;
        found->matchReserved = jBitmap::MatchReserved;
        if (colors) std::memcpy(found->table, targetInfo->colorTable, size_t(colors) * sizeof(RGBQUAD));
    }
    std::memcpy(table, found->keys, keyTableSize);
    convertTable = table;
}

bool jImage::VisiblePart(int x, int y, const RECT* clip, Visible& v) const {
    if (!targetInfo) return false;
    int64_t left = 0, top = 0, right = targetInfo->width, bottom = targetInfo->height;
    if (clip) {
        left = std::max<int64_t>(clip->left, 0);
        top = std::max<int64_t>(clip->top, 0);
        right = std::min<int64_t>(clip->right, right);
        bottom = std::min<int64_t>(clip->bottom, bottom);
    }
    const int64_t c0 = std::max<int64_t>(0, left - x), c1 = std::min<int64_t>(right - x, current.width);
    const int64_t r0 = std::max<int64_t>(0, top - y), r1 = std::min<int64_t>(bottom - y, current.height);
    if (c0 >= c1 || r0 >= r1) return false;
    v = Visible{int(c0), int(c1), int(r0), int(r1)};
    return true;
}

bool jImage::TargetAccepts() {
    if (targetInfo->bitCount == 8 && targetInfo->planes == 1) return true;
    // 16-bit targets hold 5-5-5 words.
    if (targetInfo->bitCount == current.bitCount && current.planes == 1 && targetInfo->planes == 1 && NativeWords()) return true;
    Error(jErrBitmap, fileName);  // indices of a converted row would not fit its pixels
    return false;
}

void jImage::CopyPixels(const unsigned char* src, int from, unsigned char* dst, int to, int count, int bits) {
    if (count <= 0) return;
    if (bits >= 8) {
        const size_t bytes = size_t(bits >> 3);
        std::memcpy(dst + size_t(to) * bytes, src + size_t(from) * bytes, size_t(count) * bytes);
        return;
    }
    const int perByte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    for (int i = 0; i < count; ++i) {
        const int s = from + i, d = to + i;
        const unsigned value = (src[s / perByte] >> ((perByte - 1 - s % perByte) * bits)) & mask;
        const int shift = (perByte - 1 - d % perByte) * bits;
        unsigned char& out = dst[d / perByte];
        out = static_cast<unsigned char>((out & ~(mask << shift)) | value << shift);
    }
}

void jImage::PutIndices(const unsigned char* indices, BYTE* row, int to, int count) const {
    const int bits = targetInfo->bitCount;
    if (bits == 8) {
        std::memcpy(row + to, indices, size_t(count));
        return;
    }
    const int perByte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    for (int i = 0; i < count; ++i) {
        const int d = to + i;
        const int shift = (perByte - 1 - d % perByte) * bits;
        BYTE& out = row[d / perByte];
        out = static_cast<BYTE>((out & ~(mask << shift)) | (indices[i] & mask) << shift);
    }
}

void jImage::TakeTransparentColor(int col, int row) {
    const BYTE* rowStart = TargetRow(row);
    const BYTE* p = TargetPixel(col, row);
    const ptrdiff_t room = std::min<ptrdiff_t>(4, targetInfo->stride - (p - rowStart));
    uint32_t value = 0;
    for (ptrdiff_t i = 0; i < room; ++i) value |= uint32_t(p[i]) << (8 * i);
    current.transparentColor = value;
}

unsigned char* jImage::Scratch(int slot, size_t size) {
    if (scratchSize[slot] < size) {
        scratch[slot].reset(new (std::nothrow) unsigned char[size]);
        scratchSize[slot] = scratch[slot] ? size : 0;
        if (!scratch[slot]) {
            Error(jErrOutOfMemory, fileName);
            return nullptr;
        }
    }
    return scratch[slot].get();
}
