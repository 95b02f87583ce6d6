/*
 * Draws pictures of many pixel layouts into bitmaps and carries the state each draw needs. An
 * image points at a target bitmap, which it counts but does not own; Build swaps in a fresh one,
 * lets ReadFrame fill it and puts the old target back. For true colours on a palette target,
 * DrawDitheredPart has to run before ColorConvertTable, which prepares the key table and error
 * rows that ConvertFormat then uses row by row until ReleaseConvertTable ends the draw. While
 * countInto is set, the same path tallies true colours instead of writing pixels.
 */
#include "image/image.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "bitmap/internal/search_rule.h"
#include "platform/internal/nearest_color.h"

// Shared by all images and read at each draw through Dithers; zero maps every true colour straight
// to its table entry.
int16_t jImage::DitherTrueColor = 1;

namespace {

// 32 is absent, so Build gives such a source an 8-bit bitmap even when the native form is asked
// for.
bool NativeDepth(int bits) {
    switch (bits) {
        case 1: case 4: case 8: case 16: case 24: return true;
        default: return false;
    }
}

// Widens five bits to eight by repeating the top three below, so 31 becomes 255 and 16 becomes
// 132. Higher bits of v are masked off, which lets callers pass a shifted word as it is.
unsigned Five(unsigned v) { return (v & 31) << 3 | (v & 31) >> 2; }

}  // namespace

jImage::jImage()
    : imageInfo(&header), frameInfo(&current), targetInfo(nullptr), target(nullptr), translateActive(0), header{},
      current{}, targetHolds(0), convertTable(nullptr), scratchSize{0, 0} {
    SetObjectID("IMAG");
    header.flags = jImageDefaultFlags;
    header.loops = -1;
    current.frame = -1;
}

// Gives back the single use this image has on the target, whatever targetHolds says; the bitmap
// itself is not deleted.
jImage::~jImage() {
    if (target) {
        target->useCount = int16_t(target->useCount - 1);
        target = targetInfo = nullptr;
    }
}

// Two counts are kept: the bitmap's useCount rises once per image, while targetHolds counts how
// often this image was given the same bitmap. Setting A twice and then null twice takes
// targetHolds through 1, 2, 1, 0, and A loses its use at the last step. Another bitmap drops all
// holds on the old one at once.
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

jBitmap* jImage::BuildBitmap(int native) { return Build(native, nullptr); }

jBitmap* jImage::BuildBitmapIn(const RGBQUAD* colors) { return Build(0, colors); }

// The caller owns the result; null means the header, the budget, the memory or the frame failed.
// Once drawing has begun, the former target and its holds are restored on success and failure
// alike.
jBitmap* jImage::Build(int native, const RGBQUAD* colors) {
    if (header.frames == 0 && !ReadHeader()) return nullptr;
    // A planar source has no bitmap of its own depth: its native form is the 8-bit one.
    // 5-6-5 words have no bitmap of their own either: bitmaps of 16 bits hold 5-5-5 ones.
    const bool ownDepth = current.planes == 1 && NativeDepth(current.bitCount) && NativeWords();
    const int depth = native && ownDepth ? current.bitCount : 8;
    // Depths below 8 are counted as a full byte per pixel, so a 4-bit row of 100 pixels counts as
    // 100 bytes. The product is taken in 64 bits and tested before anything is allocated.
    if (!WithinBudget(PictureBytes(int64_t(current.width) * ((depth + 7) / 8), current.height))) return nullptr;
    auto* built = new (std::nothrow) jBitmap(current.width, current.height, depth);
    if (!built) return nullptr;
    if (built->bits == built->stubPixel) {  // Build failed and has reported
        delete built;
        return nullptr;
    }
    // The colours must be in place before the draw, because true-colour pixels are matched against
    // the target's own table.
    built->SetColors(colors ? colors : current.palette, 0, 256);

    // Setting another bitmap replaces the target; the present one comes back with its holds.
    jBitmap* previous = target;
    // Saved first, since SetBitmap restarts the count at 1 for a new target.
    const int16_t previousHolds = targetHolds;
    SetBitmap(built);
    const int16_t wasTransparent = current.transparent;
    if (wasTransparent) SetTransparent(0);  // every pixel is copied, the transparent ones too
    const long drawn = ReadFrame(0, 0, nullptr);
    // Copied after the draw, because drawing can change current.transparentColor, as
    // TakeTransparentColor does.
    built->SetTransparentColor(current.transparentColor);
    built->SetTransparent(wasTransparent);
    if (wasTransparent) SetTransparent(1);
    // With no earlier target this is a release: the one hold on the built bitmap falls to zero and
    // the target is cleared. It has to precede the delete below, or the image would keep a pointer
    // to freed memory.
    SetBitmap(previous);
    if (previous) targetHolds = previousHolds;
    if (drawn < 0) {
        delete built;
        return nullptr;
    }
    return built;
}

void jImage::SetFrameAdvance(int on) { current.frameAdvance = int16_t(on); }

// An explicit choice, on or off, ends the automatic one by clearing its flag.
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

// Runs an ordinary 8-bit build with countInto set, so ConvertFormat hands true-colour rows to the
// counter. The pointer is cleared right after the build, before any return, because later draws
// would otherwise count instead of drawing. When this returns false, counts may already hold some
// rows.
bool jImage::CountColors(jColorCounts& counts) {
    countInto = &counts;
    std::unique_ptr<jBitmap> drawn(BuildBitmap(0));
    countInto = nullptr;
    if (!drawn) return false;
    // Palette sources never reach the true-colour rows: their pixels count by entry.
    if (current.bitCount * current.planes <= 8) counts.AddBitmap(*drawn);
    return true;
}

// 8-bit red, green and blue planes (a fourth, alpha, is not shown), 16-bit 5-5-5 words, blue,
// green, red bytes with a fourth byte that is not looked at, and words of other masks.
template <class Visit>
bool jImage::EachColor(const unsigned char* src, int count, int planeBytes, Visit visit) const {
    const int bits = current.bitCount;
    // Tested before the switch, which would read 16-bit words as 5-5-5 and 32-bit ones as plain
    // blue, green, red bytes.
    if (maskedWords && (bits == 16 || bits == 32)) {
        for (int j = 0; j < count; ++j) {
            const uint32_t word = WordAt(src, j);
            visit(j, channels[0].Of(word), channels[1].Of(word), channels[2].Of(word));
        }
        return true;
    }
    switch (bits) {
        case 8: {
            // Fewer than three planes give no colour; visit is not called, and callers that ignore
            // the result leave their output as it was.
            if (current.planes < 3) return false;
            const unsigned char* green = src + planeBytes;
            const unsigned char* blue = src + 2 * ptrdiff_t(planeBytes);
            for (int j = 0; j < count; ++j) visit(j, src[j], green[j], blue[j]);
            return true;
        }
        case 16:
            for (int j = 0; j < count; ++j) {
                const unsigned word = unsigned(src[2 * j]) | unsigned(src[2 * j + 1]) << 8;
                visit(j, Five(word >> 10), Five(word >> 5), Five(word));
            }
            return true;
        case 24:
        case 32: {
            const ptrdiff_t step = bits / 8;
            for (int j = 0; j < count; ++j) {
                const unsigned char* p = src + step * j;
                visit(j, p[2], p[1], p[0]);
            }
            return true;
        }
        default:
            return false;
    }
}

// Needs countInto set; ConvertFormat checks that before calling.
void jImage::CountRow(const unsigned char* src, int count, int planeBytes) {
    jColorCounts& counts = *countInto;
    EachColor(src, count, planeBytes,
              [&](int, unsigned r, unsigned g, unsigned b) { counts.Add(r, g, b); });
}

// Puts the word together byte by byte, low byte first, so src needs no alignment. Depths other
// than 16 read four bytes per pixel.
uint32_t jImage::WordAt(const unsigned char* src, int j) const {
    if (current.bitCount == 16) return uint32_t(src[2 * j]) | uint32_t(src[2 * j + 1]) << 8;
    const unsigned char* p = src + 4 * ptrdiff_t(j);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Call after current.bitCount is known, as it decides the default masks. All-zero masks or the
// defaults keep the plain path; 16-bit F800, 07E0, 001F differ from 7C00, 03E0, 001F and switch to
// masked words.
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
        // Counts the lowest unbroken run of set bits; bits above a gap are ignored. The test
        // against 32 comes first, so the shift stays below the word's width.
        int bits = 0;
        while (low + bits < 32 && (mask >> (low + bits) & 1)) ++bits;
        // Of a wider colour the top 8 bits are used.
        const int dropped = std::max(0, bits - 8);
        bits -= dropped;
        // A ten-bit mask 3FF00000 has low 20 and drops 2, giving shift 22 and mask 3FC00000. No
        // channel keeps more than 8 bits, so v stays below 256.
        ch.shift = low + dropped;
        ch.mask = ((1u << bits) - 1) << ch.shift;
        // Fewer bits are widened by repeating them below themselves, so their top level is 255.
        for (unsigned v = 0; v < (1u << bits); ++v) {
            // For 5 bits and v 16, two rounds give 16 * 32 + 16 = 528, ten bits long; shifting
            // right by 2 leaves 132, the same level Five gives.
            unsigned level = 0;
            for (int filled = 0; filled < 8; filled += bits) level = level << bits | v;
            ch.level[v] = BYTE(level >> (((8 + bits - 1) / bits) * bits - 8));
        }
    }
}

bool jImage::NativeWords() const { return !maskedWords; }

// Turns one source row into one index byte per pixel. Palette sources are just unpacked; deeper
// ones go through keyTable, so ColorConvertTable must have run for the present target. Null
// pointers and counts of zero or less do nothing.
void jImage::ConvertFormat(const unsigned char* src, unsigned char* dst, int count, int planeBytes) {
    if (!src || !dst || count <= 0) return;
    if (countInto && current.bitCount * current.planes > 8) {
        CountRow(src, count, planeBytes);  // only counted: the frame is drawn later in its own colours
        return;
    }
    switch (current.bitCount) {
        case 1: {
            // At most eight planes are read, since each supplies one bit of a one-byte index; with
            // none, every index is 0.
            const int planes = std::clamp<int>(current.planes, 0, 8);
            if (planes == 1) {
                for (int j = 0; j < count; ++j) dst[j] = (src[j >> 3] >> (7 - (j & 7))) & 1;
                return;
            }
            for (int j = 0; j < count; ++j) {
                const unsigned char* byte = src + (j >> 3);
                const unsigned mask = 0x80u >> (j & 7);
                unsigned index = 0;
                // Plane k supplies bit k: a pixel set in planes 0 and 2 alone gets index 5.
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
                return;
            }
            if (current.planes < 3) return;
            break;
        case 16:
        case 24:
        case 32:
            break;
        default:
            return;
    }
    if (!keyTable) {
        std::memset(dst, 0, size_t(count));  // a colour source without its table: index 0
        return;
    }
    // A row wider than the error buffers takes the plain lookup, and so does every row after a
    // failed allocation, which leaves ditherWidth at 0.
    if (ditherThisDraw && count <= ditherWidth) {
        DitherRow(src, dst, count, planeBytes);
        return;
    }
    const nearest::KeyTable& keys = *keyTable;
    EachColor(src, count, planeBytes,
              [&](int j, unsigned r, unsigned g, unsigned b) { dst[j] = keys.Lookup(r, g, b); });
}

// Must be called once per row in drawing order, since ditherRow picks both the direction and the
// buffers. Colours are unpacked first because odd rows are walked from right to left, while
// EachColor goes left to right.
void jImage::DitherRow(const unsigned char* src, unsigned char* dst, int count, int planeBytes) {
    unsigned char* colors = ditherColors.get();
    EachColor(src, count, planeBytes, [&](int j, unsigned r, unsigned g, unsigned b) {
        colors[3 * j] = static_cast<unsigned char>(r);
        colors[3 * j + 1] = static_cast<unsigned char>(g);
        colors[3 * j + 2] = static_cast<unsigned char>(b);
    });
    // Floyd-Steinberg in alternate directions: the error of each pixel goes 7/16 to the next one
    // along the row, 3/16, 5/16 and 1/16 to the three below. Errors are kept in sixteenths, one
    // spare pixel at each end of both rows.
    const int span = (ditherWidth + 2) * 3;
    // The two halves trade places each row: what row 0 collected as below is what row 1 reads as
    // here.
    int32_t* here = ditherErrors.get() + (ditherRow & 1) * span;
    int32_t* below = ditherErrors.get() + ((ditherRow + 1) & 1) * span;
    // This half still holds the errors the previous row used up; left in, they would be added a
    // second time.
    std::fill(below, below + span, 0);
    const bool leftward = ditherRow & 1;
    const int step = leftward ? -1 : 1;
    const nearest::KeyTable& keys = *keyTable;
    for (int n = 0; n < count; ++n) {
        const int j = leftward ? count - 1 - n : n;
        int32_t* e = here + (j + 1) * 3;
        int32_t* b = below + (j + 1) * 3;
        int value[3];
        // Adding 8 before the shift rounds sixteenths to the nearest whole: an error of -10 passes
        // -70 along the row, which becomes -4. The clamp keeps the sum a valid byte level for the
        // lookup.
        for (int c = 0; c < 3; ++c) value[c] = std::clamp(int(colors[3 * j + c]) + ((e[c] + 8) >> 4), 0, 255);
        const uint8_t index = keys.Lookup(unsigned(value[0]), unsigned(value[1]), unsigned(value[2]));
        dst[j] = index;
        const RGBQUAD& shown = keys.Color(index);
        const int error[3] = {value[0] - shown.rgbRed, value[1] - shown.rgbGreen, value[2] - shown.rgbBlue};
        for (int c = 0; c < 3; ++c) {
            // The sign of step mirrors the pattern on leftward rows, so 7/16 goes to the pixel not
            // yet drawn. The four weights add up to 16, so the whole error is passed on.
            e[3 * step + c] += error[c] * 7;
            b[-3 * step + c] += error[c] * 3;
            b[c] += error[c] * 5;
            b[3 * step + c] += error[c];
        }
    }
    ++ditherRow;
}

// True means the part is already drawn; false leaves the drawing to the caller. Error diffusion
// depends on the pixels drawn before, so a part drawn alone would not match the full picture and
// is copied from a cached whole frame instead. A wholly visible frame is dithered directly, with
// ditherThisDraw as the signal to ColorConvertTable.
bool jImage::DrawDitheredPart(int x, int y, const Visible& v) {
    ditherThisDraw = false;
    if (!Dithers()) return false;
    if (v.c0 == 0 && v.r0 == 0 && v.c1 == current.width && v.r1 == current.height) {
        ditherThisDraw = true;
        return false;
    }
    return DrawDithered(x, y, v);
}

bool jImage::Dithers() const {
    return DitherTrueColor && !countInto && !current.palette && current.bitCount * current.planes > 8 && targetInfo &&
           targetInfo->bitCount == 8 && targetInfo->planes == 1 && targetInfo->colorTable;
}

// Relies on Dithers having accepted the target: 8 bits, one plane, with a colour table. False
// means the cache could not be made and nothing was copied.
bool jImage::DrawDithered(int x, int y, const Visible& v) {
    const bool valid = ditherCache && ditherCacheFrame == current.frame && ditherCacheMatch == jBitmap::MatchReserved &&
                       std::memcmp(ditherCacheColors, targetInfo->colorTable, sizeof ditherCacheColors) == 0;
    if (!valid) {
        // Dropped before rebuilding, so a failure part way leaves no cache and the next call
        // starts afresh.
        ditherCache.reset();
        // The whole frame twice, over 0 and over 1: the pixels a reader leaves alone (a PNG's
        // see-through ones) are those that differ, and stay untouched in the target too.
        std::unique_ptr<jBitmap> made[2];
        for (int pass = 0; pass < 2; ++pass) {
            made[pass].reset(new (std::nothrow) jBitmap(current.width, -current.height, 8));
            if (!made[pass] || made[pass]->bits == made[pass]->stubPixel) return false;
            std::memset(made[pass]->bits, pass, size_t(made[pass]->stride) * size_t(current.height));
            made[pass]->SetColors(targetInfo->colorTable, 0, 256);
            jBitmap* previous = target;
            const int16_t previousHolds = targetHolds;
            SetBitmap(made[pass].get());
            const long drawn = ReadFrame(0, 0, nullptr);
            // The caller's target has to be back before the next pass, which reads its colour
            // table through targetInfo.
            SetBitmap(previous);
            if (previous) targetHolds = previousHolds;
            made[pass]->useCount = 0;
            if (drawn < 0) return false;
        }
        const size_t size = size_t(made[0]->stride) * size_t(current.height);
        ditherDrawn.reset(new (std::nothrow) unsigned char[size]);
        if (!ditherDrawn) return false;
        // A pixel drawn as 37 is 37 in both passes and is marked 1; one left alone shows 0 and 1
        // and is marked 0.
        for (size_t i = 0; i < size; ++i) ditherDrawn[i] = made[0]->bits[i] == made[1]->bits[i];
        std::memcpy(ditherCacheColors, targetInfo->colorTable, sizeof ditherCacheColors);
        ditherCache = std::move(made[0]);
        ditherCacheFrame = current.frame;
        ditherCacheMatch = jBitmap::MatchReserved;
    }
    for (int r = v.r0; r < v.r1; ++r) {
        const BYTE* from = ditherCache->topRow + ptrdiff_t(r) * ditherCache->rowStep;
        // Row r is taken at r strides from the start of the pixels, so the map relies on the
        // top-first row order that the negative height asks for.
        const unsigned char* drawn = ditherDrawn.get() + ptrdiff_t(r) * ditherCache->stride;
        // With x at -10, c0 is at least 10, so the first byte written is still inside the row.
        BYTE* to = TargetRow(y + r) + x;
        for (int c = v.c0; c < v.c1; ++c)
            if (drawn[c]) to[c] = from[c];
    }
    TakeTransparentColor(x + v.c0, y + v.r0);
    return true;
}

// Compares total depths, bits times planes. Up to 8 bits onto a deeper target makes a table of 256
// words; more than 8 onto 8 or fewer fetches keyTable; other pairs need no conversion.
void jImage::ColorConvertTable() {
    convertTable = nullptr;
    if (!targetInfo) return;
    const int source = current.bitCount * current.planes;
    const int dest = targetInfo->bitCount * targetInfo->planes;
    const bool toDeeper = source <= 8 && dest > 8;
    const bool toPalette = source > 8 && dest <= 8;
    if (!toDeeper && !toPalette) return;
    if (toDeeper) {
        if (!convertMemory) {
            convertMemory.reset(new (std::nothrow) unsigned char[512]);
            if (!convertMemory) {
                Error(jErrOutOfMemory, fileName);
                return;
            }
        }
        unsigned char* table = convertMemory.get();
        for (int i = 0; i < 256; ++i) {
            uint16_t word = 0;
            // Words are packed 5-6-5, so pure red becomes F800; without a palette every entry is
            // 0.
            if (current.palette) {
                const RGBQUAD& c = current.palette[i];
                word = uint16_t((c.rgbRed >> 3) << 11 | (c.rgbGreen >> 2) << 5 | c.rgbBlue >> 3);
            }
            std::memcpy(table + 2 * i, &word, sizeof word);
        }
        convertTable = table;
        return;
    }

    // Counted only: nothing is drawn, and no table is needed.
    if (countInto) return;
    const int colors = targetInfo->colorTable && targetInfo->bitCount <= 8 ? 1 << targetInfo->bitCount : 0;
    keyTable = nearest::KeysFor(targetInfo->colorTable, colors, jSearchRule(colors, false));
    if (!keyTable) {
        Error(jErrOutOfMemory, fileName);
        return;
    }
    // Each draw starts at row 0, going rightward. The two passes of DrawDithered depend on this to
    // dither alike, as their results are compared byte by byte.
    ditherRow = 0;
    if (!ditherThisDraw) return;
    // The error rows of a dithered draw, for the frame's width.
    if (ditherWidth < current.width) {
        // Zeroed before the old buffers go, so a failed allocation cannot leave a width that
        // promises room.
        ditherWidth = 0;
        const size_t width = size_t(std::max<int>(current.width, 1));
        ditherErrors.reset(new (std::nothrow) int32_t[(width + 2) * 3 * 2]);
        ditherColors.reset(new (std::nothrow) unsigned char[width * 3]);
        if (!ditherErrors || !ditherColors) return;  // drawn undithered
        ditherWidth = int(width);
    }
    // Clears both rows; DitherRow clears just the lower one, so errors from an earlier draw would
    // otherwise leak into the first row.
    std::fill(ditherErrors.get(), ditherErrors.get() + size_t(ditherWidth + 2) * 3 * 2, 0);
}

// Ends one draw. convertMemory and the dither buffers stay for the next, and dithering has to be
// asked for again.
void jImage::ReleaseConvertTable() {
    convertTable = nullptr;
    keyTable.reset();
    ditherThisDraw = false;
}

// Gives the frame's columns and rows that land inside both target and clip, ends excluded. A frame
// 100 wide at x -10 on a target 50 wide shows columns 10 to 59. The sums are 64-bit so extreme
// positions cannot overflow; v is left alone when nothing shows.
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

// Needs a target to be set, as targetInfo is read without a test.
bool jImage::TargetAccepts() {
    if (targetInfo->bitCount == 8 && targetInfo->planes == 1) return true;
    // 16-bit targets hold 5-5-5 words.
    if (targetInfo->bitCount == current.bitCount && current.planes == 1 && targetInfo->planes == 1 && NativeWords()) return true;
    Error(jErrBitmap, fileName);  // indices of a converted row would not fit its pixels
    return false;
}

// Below 8 bits the leftmost pixel sits in the top bits and its neighbours in the byte are
// preserved. At 4 bits, pixel 3 comes from the low half of byte 1, and pixel 0 goes to the high
// half of byte 0. Source and destination must not overlap.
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

// Meant for targets of at most 8 bits and a count that is not negative. Below 8 bits an index is
// cut to fit: 1F is stored as F in a 4-bit pixel.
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

// Reads up to four bytes from the pixel on, low byte first, stopping at the row's stride: a pixel
// six bytes into an eight-byte row yields two.
void jImage::TakeTransparentColor(int col, int row) {
    const BYTE* rowStart = TargetRow(row);
    const BYTE* p = TargetPixel(col, row);
    const ptrdiff_t room = std::min<ptrdiff_t>(4, targetInfo->stride - (p - rowStart));
    uint32_t value = 0;
    for (ptrdiff_t i = 0; i < room; ++i) value |= uint32_t(p[i]) << (8 * i);
    current.transparentColor = value;
}

// Each slot grows but does not shrink, and growing discards its contents, so earlier pointers to
// that slot become invalid. After a failure the size is 0 and the next request tries again. Asking
// an unused slot for zero bytes returns null without an error.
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
