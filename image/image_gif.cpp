#include "image/image_gif.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

#include "core/bytes.h"
#include "core/internal/block_bytes.h"
#include "platform/internal/nearest_color.h"

namespace {

// Sizes and rectangles are stored as int16_t, so a larger side would turn negative.
constexpr int maxSide = 32767;
// The canvas is a bitmap in memory: pictures of more than 64 megapixels are refused.
constexpr int64_t maxCanvas = int64_t(1) << 26;
// Codes grow to 12 bits at most, and 2^12 is 4096.
constexpr int maxCodes = 4096;
// Row order of interlaced frames, by pass. Ten rows arrive as 0, 8, then 4, then 2, 6, then 1, 3,
// 5, 7, 9.
constexpr int passStep[4] = {8, 8, 4, 2};
constexpr int passStart[4] = {0, 4, 2, 1};
// Bytes read past the gathered code data by the bit reader (they are zero).
constexpr size_t codePadding = 8;

// A colour table of `count` red, green, blue triples as RGBQUAD; the rest of the 256 black.
void ConvertColors(const unsigned char* rgb, int count, RGBQUAD* table) {
    std::memset(table, 0, 256 * sizeof(RGBQUAD));
    // RGBQUAD starts with blue, so the triple is turned round.
    for (int i = 0; i < count; ++i) table[i] = RGBQUAD{rgb[3 * i + 2], rgb[3 * i + 1], rgb[3 * i], 0};
}

// Allocates 256 entries once and hands out the same ones afterwards, so the pointer stays good
// until Close frees the memory. Null when memory fails.
RGBQUAD* NewTable(std::unique_ptr<RGBQUAD[]>& memory) {
    if (!memory) memory.reset(new (std::nothrow) RGBQUAD[256]());
    return memory.get();
}

}  // namespace

// The string table of the LZW code: entry e is the string of entry prefix[e] followed by
// suffix[e], length[e] pixels long. Every entry's prefix is an earlier entry, so a string is
// written back to front in exactly length[e] steps.
struct jImageGIF::CodeTables {
    uint16_t prefix[maxCodes];
    // A new entry is one pixel longer than an earlier one, so no string is longer than maxCodes
    // pixels. GIF_Decode's buffer size relies on that.
    uint16_t length[maxCodes];
    uint8_t suffix[maxCodes];
};

jImageGIF::jImageGIF()
    : screenWidth(0), screenHeight(0), screenFlags(0), background(0), aspect(0), separator(0), frameLeft(0), frameTop(0),
      frameWidth(0), frameHeight(0), frameFlags(0), globalColors(nullptr), globalCount(0), localColors(nullptr),
      localCount(0), firstBlock(0), badCodes(0), interlaced(0), lineCount(0), row(-8),
      pass(0), frameKey(-1), transparencyTaken(false), dataSize(0), lineSize(0),
      savedSize(0), mapped(false), colorMap{} {
    SetObjectID("IGIF");
    current.frame = 0;
}

jImageGIF::~jImageGIF() {
    if (isOpen) Close();
}

int jImageGIF::ReadHeader() {
    if (!isOpen || header.frames != 0 || refused) return 0;
    unsigned char h[13];
    if (fileSize - GetPosition(readPtr) < long(sizeof h)) return Refused(jErrFileType);
    if (BeginHeader(false, 0) < 0) return Refused(jErrFileRead);
    if (Read(h, sizeof h) != long(sizeof h) || std::memcmp(h, "GIF", 3) != 0 ||
        (std::memcmp(h + 3, "87a", 3) != 0 && std::memcmp(h + 3, "89a", 3) != 0))
        return Refused(jErrFileType);
    screenWidth = GetLE16(h + 6);
    screenHeight = GetLE16(h + 8);
    screenFlags = h[10];
    background = h[11];
    aspect = h[12];
    // The canvas is a bitmap of the screen's size: an empty or huge screen is the file's fault,
    // and the message says which it is.
    if (screenWidth == 0 || screenHeight == 0 || screenWidth > maxSide || screenHeight > maxSide ||
        int64_t(screenWidth) * screenHeight > maxCanvas) {
        char why[120];
        std::snprintf(why, sizeof why, "GIF whose logical screen is %u x %u pixels (1 to %d a side, %lld pixels at most)",
                      unsigned(screenWidth), unsigned(screenHeight), maxSide, (long long)maxCanvas);
        return Refused(jErrFileType, why);
    }

    globalColors = nullptr;
    globalCount = 0;
    if (screenFlags & 0x80) {
        const int count = 2 << (screenFlags & 7);
        unsigned char rgb[768];
        if (Read(rgb, 3 * count) != 3 * count) return Refused(jErrFileType);
        globalColors = PaletteTable();
        if (!globalColors) return Refused(jErrOutOfMemory);
        ConvertColors(rgb, count, globalColors);
        globalCount = uint16_t(count);
        current.paletteChanged = 1;
    }
    firstBlock = int32_t(GetPosition(readPtr));
    imageSource.Set(h[4] == '7' ? "GIF87a" : "GIF89a", (screenFlags & 0x80) ? (screenFlags & 7) + 1 : 8, "LZW");

    header.dataSize = 0;
    header.width = int16_t(screenWidth);
    header.height = int16_t(screenHeight);
    frameLeft = frameTop = 0;
    frameWidth = screenWidth;
    frameHeight = screenHeight;
    frameFlags = 0;
    current.frame = -1;
    current.frameSize = 0;
    current.frameTime = 0;
    current.width = int16_t(screenWidth);
    current.height = int16_t(screenHeight);
    current.bitCount = 8;
    current.planes = 1;
    current.originX = current.originY = 0;
    current.changed = RECT{0, 0, int16_t(screenWidth), int16_t(screenHeight)};
    current.palette = globalColors;

    if (!NewCanvas(screenWidth, screenHeight)) return Refused(jErrBitmap);
    if (globalColors) canvas->SetColors(globalColors, 0, globalCount);

    if (!tables) tables.reset(new (std::nothrow) CodeTables);
    if (!tables) return Refused(jErrOutOfMemory);

    transparencyTaken = false;
    // Set only now that everything the frames need exists.
    header.frames = UnknownFrames;
    Rewind();
    current.frame = -1;
    seeking = 1;
    const int result = DecodeFrame();
    seeking = 0;
    if (result != 0) {
        // Reported, unless the file holds no image at all.
        if (result == 1) Error(jErrBadFrameHeader, fileName);
        refused = true;
        header.frames = 0;
        return 0;
    }
    current.frame = 0;
    return 1;
}

// Passes on DecodeNext's result: 0 a frame was drawn, 1 the animation is over, 2 the file ends
// inside a block, -1 an error. In the last three cases the frame count shrinks to what was
// decoded: with decodedFrame at 4, header.frames becomes 5.
int jImageGIF::DecodeFrame() {
    const int result = DecodeNext();
    if (result == 0) {
        ++decodedFrame;
        // The trailer (or the file's end) after the image and the extensions that may follow
        // it: the count is known now.
        if (TrailerFollows()) header.frames = decodedFrame + 1;
        TakeAutoColor();
        return 0;
    }
    // No further frame: the animation has as many frames as were decoded.
    header.frames = decodedFrame + 1;
    // The wanted frame falls back to the one on the canvas, so the next ReadFrame draws it again
    // instead of decoding past the end.
    current.frame = std::max<int32_t>(decodedFrame, 0);
    if (decodedFrame < 0) refused = true;  // without frame 0 there is nothing to show
    return result;
}

// Looks ahead without consuming anything: DecodeNext walks the same blocks again later. A graphic
// control extension (0xF9) stops the walk, as it announces another image.
bool jImageGIF::TrailerFollows() {
    const int64_t at = GetPosition(readPtr);
    bool trailer = false;
    {
        // The inner scope ends the life of `in` before SeekTo puts the file position back.
        BlockBytes in(*this);
        while (in.Need(2) && in.p[0] == 0x21 && in.p[1] != 0xF9) {
            in.p += 2;
            if (!GIF_SkipBlocks(in)) break;
        }
        // A file that simply stops counts as ended. With other bytes here the count stays open
        // until decoding runs into the end.
        trailer = !in.Need(1) || *in.p == 0x3B;
    }
    SeekTo(at);
    return trailer;
}

// Makes the next decoded image frame 0. The canvas is not cleared here; GIFImageDescriptor fills
// it when decodedFrame is negative. Pending control settings are dropped so that those of a later
// frame do not reach frame 0.
void jImageGIF::Rewind() {
    SeekTo(firstBlock);
    decodedFrame = -1;
    current.frame = 0;
    control = Control{};
    shown = Shown{};
}

// Returns the frame the next ReadFrame shows, or -1 when the file is not open or its header cannot
// be read.
long jImageGIF::SeekFrame(long frame, jSeekFlags how) {
    if (!isOpen) return -1;
    if (header.frames == 0 && !ReadHeader()) return -1;
    // Steps count from the frame on the canvas, not from current.frame. With 10 frames, 3 from the
    // end is frame 7, and both 0 and 1 from the end give frame 9, as the clamp stops at the last.
    // 64-bit sums keep large steps from overflowing.
    int64_t n = how == jSeekCurrent ? int64_t(decodedFrame) + frame : how == jSeekEnd ? int64_t(header.frames) - frame : frame;
    n = std::clamp<int64_t>(n, 0, header.frames - 1);
    // The wanted frame may still be undecoded here; ReadFrame then decodes it.
    if (n == current.frame) return long(n);
    // The canvas already holds the frame, as happens after frameAdvance has moved current.frame
    // on, so only the wish changes.
    if (n == decodedFrame) {
        current.frame = int32_t(n);
        return long(n);
    }
    // The canvas cannot be undone, so an earlier frame is reached by replaying from frame 0.
    if (n == 0 || n < decodedFrame) Rewind();

    // Every frame up to n is decoded in file order; the trailer or a failing frame may end the
    // animation sooner, and the last frame there is stays.
    seeking = 1;
    // Setting current.frame one ahead makes ReadFrame decode exactly one frame. A round that
    // leaves decodedFrame unchanged has met the end, which also stops a seek made while the count
    // is still unknown.
    while (decodedFrame < n) {
        current.frame = decodedFrame + 1;
        const int32_t before = decodedFrame;
        if (ReadFrame(0, 0, nullptr) < 0 || decodedFrame == before) break;
    }
    seeking = 0;
    current.frame = std::max<int32_t>(decodedFrame, 0);
    return current.frame;
}

// Decodes at most one frame, then draws the canvas if there is a target. Returns the frame the
// canvas holds, or -1.
long jImageGIF::ReadFrame(int x, int y, const RECT* clip) {
    if (!isOpen) return -1;
    if (header.frames == 0 && !ReadHeader()) return -1;
    // Left alone during a seek, so that a palette change in a skipped frame is still marked when
    // SeekFrame returns.
    if (!seeking) current.paletteChanged = 0;

    if (current.frame != decodedFrame) {
        const int result = DecodeFrame();
        // Results 1 and 2 fall through: the animation ended, and the last picture is drawn again.
        if (result < 0 || decodedFrame < 0) return -1;
    }
    // Asks for the following frame next time, stopping at the last one. The canvas still holds the
    // frame returned below.
    if (current.frameAdvance && !seeking) current.frame = std::min(current.frame + 1, header.frames - 1);
    if (seeking || !target) return decodedFrame;

    // A null clip draws the frame's changed part where the frame is placed.
    if (clip)
        DrawCanvas(x, y, clip->left, clip->top, clip->right, clip->bottom);
    else
        DrawCanvas(x, y, int64_t(x) + current.changed.left, int64_t(y) + current.changed.top,
                   int64_t(x) + current.changed.right, int64_t(y) + current.changed.bottom);
    return decodedFrame;
}

// Walks blocks up to and including the next image. Extensions on the way only change settings.
// Returns 0 for an image, 1 at the trailer or the end of the file, 2 when the file ends inside a
// block, -1 after a reported error.
int jImageGIF::DecodeNext() {
    BlockBytes in(*this);
    for (;;) {
        if (!in.Need(1)) return 1;  // the file ends without a trailer
        switch (*in.p) {
            case 0x21: {
                const int result = GIFExtensions(in);
                if (result == 1) {
                    Error(jErrBadFrameHeader, fileName);
                    return -1;
                }
                if (result == 2) {
                    ReportDamage(jErrFileRead);
                    return 2;
                }
                break;
            }
            case 0x2C: {
                const int result = GIFImageDescriptor(in);
                if (result != 0) return result;
                return 0;
            }
            case 0x3B: return 1;
            case 0x00: ++in.p; break;  // a stray terminator between blocks
            default:
                Error(jErrBadFrameHeader, fileName);
                return -1;
        }
    }
}

// Returns 0 when the extension is consumed through its terminator, 1 for an unknown label, 2 when
// the file ends inside it.
int jImageGIF::GIFExtensions(BlockBytes& in) {
    if (!in.Need(2)) return 2;
    const unsigned char label = in.p[1];
    in.p += 2;
    switch (label) {
        case 0xF9:
        case 0xFF: {
            if (!in.Need(1)) return 2;
            const int size = *in.p;
            if (!in.Need(1 + size)) return 2;
            // One byte gives the size, so 255 is enough. The copy keeps the sub-block at hand
            // after in.p has moved on.
            unsigned char first[255];
            std::memcpy(first, in.p + 1, size_t(size));
            in.p += 1 + size;
            // Skipping further would take the next block's bytes for sub-blocks.
            if (size == 0) return 0;  // the terminator came at once
            if (label == 0xF9) {
                GIF_Ctl_Ext(first, size);
                return GIF_SkipBlocks(in) ? 0 : 2;
            }
            GIF_App_Ext(in, first, size);
            return GIF_SkipBlocks(in) ? 0 : 2;
        }
        case 0x01:  // plain text and comments are not shown
        case 0xFE: return GIF_SkipBlocks(in) ? 0 : 2;
        default: return 1;
    }
}

void jImageGIF::GIF_Ctl_Ext(const unsigned char* data, int size) {
    if (size < 4) return;
    const unsigned flags = data[0];
    const unsigned delay = GetLE16(data + 1);
    control.time = delay > 1 ? int32_t(delay) * 10 : NoDelayTime;
    control.disposal = uint8_t((flags >> 2) & 7);
    control.transparentIndex = flags & 1 ? int16_t(data[3]) : int16_t(-1);
    // Frame 0's transparent index is the image's transparent colour. Later frames' indices only
    // mark the pixels that keep the picture below: made the image's colour, they would turn the
    // pixels of that index left by earlier frames transparent.
    if (decodedFrame < 0 && control.transparentIndex >= 0 && !transparencyTaken) {
        transparencyTaken = true;
        SetTransparentColor(unsigned(control.transparentIndex));
    }
}

void jImageGIF::GIF_App_Ext(BlockBytes& in, const unsigned char* id, int size) {
    if (size != 11 || std::memcmp(id, "NETSCAPE2.0", 11) != 0) return;
    // Sub-block 1 of the application data: the loop count.
    if (!in.Need(1)) return;
    const int n = *in.p;
    // Leaves the sub-block unconsumed, and GIF_SkipBlocks in the caller goes on from its length
    // byte.
    if (n < 3 || !in.Need(1 + n)) return;
    // Byte 1 is the sub-block's id, the next two the count. The limit keeps 65535 from becoming -1
    // in int16_t.
    if (in.p[1] == 1) header.loops = int16_t(std::min<unsigned>(GetLE16(in.p + 2), 32767));
    in.p += 1 + n;
}

// Must start at a length byte. Bytes 3, a, b, c, 0 are consumed whole and give true; false means
// that the file ended before the zero.
bool jImageGIF::GIF_SkipBlocks(BlockBytes& in) {
    for (;;) {
        if (!in.Need(1)) return false;
        const int n = *in.p++;
        if (n == 0) return true;
        if (!in.Need(n)) return false;
        in.p += n;
    }
}

// Enlarges a buffer to at least `wanted` bytes, or to double its size if that is more, and carries
// over the first `keep` bytes only. When memory fails it returns null and leaves the old buffer
// and size as they were. Earlier pointers into the buffer are void after it grows.
unsigned char* jImageGIF::Grow(std::unique_ptr<unsigned char[]>& buffer, size_t& size, size_t wanted, size_t keep) {
    if (wanted <= size) return buffer.get();
    const size_t grown = std::max(wanted, size * 2);
    std::unique_ptr<unsigned char[]> bigger(new (std::nothrow) unsigned char[grown]);
    if (!bigger) return nullptr;
    if (keep) std::memcpy(bigger.get(), buffer.get(), keep);
    buffer = std::move(bigger);
    size = grown;
    return buffer.get();
}

// Joins the image's sub-blocks into one run of bytes, because codes cross sub-block borders.
// Returns the byte count, or -1 when memory fails; `ended` tells that the file stopped before the
// terminator.
long jImageGIF::GatherData(BlockBytes& in, bool& ended) {
    size_t n = 0;
    ended = false;
    // Also makes sure there is room for the padding when the image has no data at all.
    if (!Grow(dataMemory, dataSize, 65536, 0)) return -1;
    for (;;) {
        if (!in.Need(1)) {
            ended = true;
            break;
        }
        size_t length = *in.p;
        if (length == 0) {
            ++in.p;
            break;
        }
        bool last = false;
        if (!in.Need(long(1 + length))) {  // the file ends inside this sub-block
            // Takes what is left after the length byte: a length of 200 with 51 bytes remaining,
            // its own included, gives 50.
            length = size_t(std::max<ptrdiff_t>(in.end - in.p - 1, 0));
            last = true;
        }
        // Counting the padding in each round leaves room for the memset after the loop.
        if (!Grow(dataMemory, dataSize, n + length + codePadding, n)) return -1;
        std::memcpy(dataMemory.get() + n, in.p + 1, length);
        n += length;
        in.p += 1 + length;
        if (last) {
            in.p = in.end;
            ended = true;
            break;
        }
    }
    // The bit reader loads eight bytes at a time, so near the end of the data it reads into these.
    std::memset(dataMemory.get() + n, 0, codePadding);
    return long(n);
}

// The frame's rectangle cut to the screen. On a screen 100 wide, left 90 and width 20 give 90 to
// 100, while left 120 gives 100 to 100, an empty area. Frame fields go up to 65535, so the cut
// also makes the int16_t casts fit.
RECT jImageGIF::FrameArea() const {
    const int left = std::min<int>(frameLeft, screenWidth), top = std::min<int>(frameTop, screenHeight);
    const int right = std::min<int>(frameLeft + frameWidth, screenWidth);
    const int bottom = std::min<int>(frameTop + frameHeight, screenHeight);
    return RECT{int16_t(left), int16_t(top), int16_t(right), int16_t(bottom)};
}

// The index that stands for an empty pixel: the transparent colour if the image has one, else the
// header's background.
uint8_t jImageGIF::EmptyIndex() const {
    return current.transparent ? uint8_t(current.transparentColor) : background;
}

// Acts on the previous frame's area and disposal, so it has to run before `shown` takes those of
// the new frame. Other disposal values leave the picture as it is.
void jImageGIF::Dispose() {
    const RECT& a = shown.area;
    const int w = a.right - a.left, h = a.bottom - a.top;
    if (w > 0 && h > 0) {
        if (shown.disposal == disposeBackground) {
            canvas->Fill(EmptyIndex(), &a, 1);
        } else if (shown.disposal == disposePrevious && savedMemory && savedSize >= size_t(w) * size_t(h)) {
            for (int r = 0; r < h; ++r)
                std::memcpy(canvas->topRow + ptrdiff_t(a.top + r) * canvas->rowStep + a.left,
                            savedMemory.get() + size_t(r) * size_t(w), size_t(w));
        }
    }
    shown = Shown{};
}

void jImageGIF::TakeColors(bool local, bool replace) {
    const RGBQUAD* table = local ? localColors : globalColors;
    const int count = local ? localCount : globalCount;
    mapped = false;
    if (!table) return;  // no colours of its own: the canvas keeps those it has
    if (replace) {
        if (local || current.palette != globalColors) {
            current.palette = local ? localColors : globalColors;
            current.paletteChanged = 1;
            canvas->SetColors(table, 0, count);
        }
        return;
    }
    RGBQUAD* shown = canvas->colorTable;
    if (std::memcmp(table, shown, size_t(count) * sizeof(RGBQUAD)) == 0) return;

    // The entries that pixels on the canvas use keep their colours; each colour of the frame's
    // table takes an entry of the same colour, else a free entry, else the nearest colour.
    bool used[256] = {};
    for (int y = 0; y < screenHeight; ++y) {
        const BYTE* p = canvas->topRow + ptrdiff_t(y) * canvas->rowStep;
        for (int x = 0; x < screenWidth; ++x) used[p[x]] = true;
    }
    const int reserved = current.transparent ? int(current.transparentColor & 0xFF) : -1;
    if (reserved >= 0) used[reserved] = true;
    RGBQUAD composed[256];
    std::memcpy(composed, shown, sizeof composed);
    int free = 0;
    std::optional<nearest::Table> nearer;
    auto same = [](const RGBQUAD& a, const RGBQUAD& b) {
        return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue;
    };
    for (int j = 0; j < count; ++j) {
        const RGBQUAD& c = table[j];
        int found = -1;
        for (int i = 0; i < 256 && found < 0; ++i)
            if (i != reserved && same(composed[i], c)) found = i;
        if (found >= 0) used[found] = true;  // so that no later colour takes it
        if (found < 0) {
            while (free < 256 && used[free]) ++free;
            if (free < 256) {
                found = free;
                composed[free] = RGBQUAD{c.rgbBlue, c.rgbGreen, c.rgbRed, 0};
                used[free++] = true;
            }
        }
        if (found < 0) {
            // With no entry left free the composed colours stay as they are for the rest.
            if (!nearer) {
                nearest::Rule rule;
                rule.skip = reserved;
                nearer.emplace(composed, 256, rule);
            }
            found = nearer->Find(c);
        }
        colorMap[j] = uint8_t(found);
    }
    for (int j = count; j < 256; ++j) colorMap[j] = colorMap[0];
    if (!NewTable(composedMemory)) {
        Error(jErrOutOfMemory, fileName);
        return;
    }
    std::memcpy(composedMemory.get(), composed, sizeof composed);
    current.palette = composedMemory.get();
    current.paletteChanged = 1;
    canvas->SetColors(composed, 0, 256);
    mapped = true;
}

int jImageGIF::GIFImageDescriptor(BlockBytes& in) {
    if (!in.Need(10)) {
        ReportDamage(jErrFileRead);
        return 2;
    }
    separator = in.p[0];
    frameLeft = GetLE16(in.p + 1);
    frameTop = GetLE16(in.p + 3);
    frameWidth = GetLE16(in.p + 5);
    frameHeight = GetLE16(in.p + 7);
    frameFlags = in.p[9];
    in.p += 10;
    const bool local = frameFlags & 0x80;
    if (local) {
        const int count = 2 << (frameFlags & 7);
        if (!in.Need(3 * count)) {
            ReportDamage(jErrFileRead);
            return 2;
        }
        localColors = NewTable(localMemory);
        if (!localColors) {
            Error(jErrOutOfMemory, fileName);
            return -1;
        }
        ConvertColors(in.p, count, localColors);
        localCount = uint16_t(count);
        in.p += 3 * count;
    }
    interlaced = (frameFlags & 0x40) ? 1 : 0;
    if (!in.Need(1)) {
        ReportDamage(jErrFileRead);
        return 2;
    }
    const int minimumSize = *in.p++;
    // The first code is one bit wider than the minimum size and codes are at most 12 bits.
    if (minimumSize < 2 || minimumSize > 11) {
        Error(jErrBadChunkType, fileName);
        return -1;
    }
    bool ended = false;
    const long size = GatherData(in, ended);
    if (size < 0) {
        Error(jErrOutOfMemory, fileName);
        return -1;
    }
    const RECT area = FrameArea();
    const int areaWidth = area.right - area.left, areaHeight = area.bottom - area.top;
    if (control.disposal == disposePrevious && areaWidth > 0 && areaHeight > 0 &&
        !Grow(savedMemory, savedSize, size_t(areaWidth) * size_t(areaHeight), 0)) {
        Error(jErrOutOfMemory, fileName);
        return -1;
    }

    // From here on the frame is drawn.
    if (decodedFrame < 0) {
        // Frame 0 starts from an empty screen, and is drawn whole: its transparent pixels keep
        // the transparent index.
        frameKey = -1;
        TakeColors(local, true);
        const RECT all{0, 0, int16_t(screenWidth), int16_t(screenHeight)};
        canvas->Fill(EmptyIndex(), &all, 1);
    } else {
        Dispose();
        frameKey = control.transparentIndex;
        // A frame that replaces every pixel brings its colours as they are; one that leaves
        // pixels of earlier frames (or puts them back later) adds its colours to theirs.
        const bool whole = area.left == 0 && area.top == 0 && area.right == screenWidth && area.bottom == screenHeight;
        TakeColors(local, whole && frameKey < 0 && control.disposal != disposePrevious);
    }
    shown.area = area;
    shown.disposal = control.disposal;
    current.frameTime = control.time;
    if (shown.disposal == disposePrevious && areaWidth > 0)  // (an area without columns has no rows to keep)
        for (int r = 0; r < areaHeight; ++r)
            std::memcpy(savedMemory.get() + size_t(r) * size_t(areaWidth),
                        canvas->topRow + ptrdiff_t(area.top + r) * canvas->rowStep + area.left, size_t(areaWidth));
    control = Control{};

    GIF_Decode(dataMemory.get(), size, minimumSize);
    if (ended) ReportDamage(jErrFileRead);
    return 0;
}

// How many decoded rows it takes until every visible row is drawn, so that GIF_Decode can stop
// early. Zero when nothing of the frame is on the screen.
int jImageGIF::LinesNeeded() const {
    const int visible = std::min<int>(frameHeight, int(screenHeight) - frameTop);
    if (visible <= 0 || frameWidth == 0 || frameLeft >= screenWidth) return 0;
    if (!interlaced) return visible;
    // The last visible row's place in the order of the passes.
    int index = 0, last = 0;
    for (int p = 0; p < 4; ++p)
        for (int r = passStart[p]; r < frameHeight; r += passStep[p]) {
            ++index;
            // With 10 rows of which 0 to 3 are visible, the order 0, 8, 4, 2, 6, 1, 3 puts row 3
            // seventh, so 7 rows are needed.
            if (r < visible) last = index;
        }
    return last;
}

// Writes the next decoded row to its place on the canvas. `count` is less than the frame's width
// only for a last, incomplete row.
void jImageGIF::GIF_OutLine(const unsigned char* line, int count) {
    // Rows off the screen are counted too, as LinesNeeded counts them.
    int r = lineCount++;
    if (interlaced) {
        r = row + passStep[pass];
        // Passes without a row are skipped: in a frame of height 2, row 0 is followed by 8, 4 and
        // 2, all outside, and then by row 1 of the last pass.
        while (r >= frameHeight && pass < 3) {
            ++pass;
            r = passStart[pass];
        }
        row = r;
    }
    if (r >= frameHeight || frameTop + r >= screenHeight) return;
    const int n = std::min(count, int(screenWidth) - frameLeft);
    if (n <= 0) return;
    BYTE* dst = canvas->topRow + ptrdiff_t(frameTop + r) * canvas->rowStep + frameLeft;
    if (mapped) {
        const int key = frameKey;
        // The key is compared with the frame's own index, before mapping; a frameKey of -1 matches
        // no pixel.
        for (int i = 0; i < n; ++i) dst[i] = line[i] == key ? dst[i] : colorMap[line[i]];
        return;
    }
    if (frameKey < 0) {
        std::memcpy(dst, line, size_t(n));
        return;
    }
    const unsigned char key = static_cast<unsigned char>(frameKey);
    for (int i = 0; i < n; ++i) dst[i] = line[i] == key ? dst[i] : line[i];
}

// Expands the LZW codes into a buffer and hands each full row to GIF_OutLine. Data that ends or
// breaks before the needed rows are out is reported as damage, and the rows drawn so far stay.
void jImageGIF::GIF_Decode(const unsigned char* data, long size, int minimumSize) {
    lineCount = 0;
    // One step of pass 0 before the frame, so that the first row lands on -8 + 8 = 0.
    row = -8;
    pass = 0;
    badCodes = 0;
    const int needed = LinesNeeded();
    if (needed <= 0) return;

    const size_t width = frameWidth;
    // After a move to the front less than one row is left over, so width plus the longest string
    // always fits. The last term keeps such moves rare: width 320 gives 320 + 4096 + 65536 = 69952
    // bytes.
    const size_t room = width + maxCodes + std::max<size_t>(width, 65536);
    unsigned char* buffer = Grow(lineMemory, lineSize, room, 0);
    if (!buffer) {
        Error(jErrOutOfMemory, fileName);
        return;
    }
    CodeTables& t = *tables;
    const unsigned clear = 1u << minimumSize, endCode = clear + 1, firstFree = clear + 2;
    for (unsigned i = 0; i < clear; ++i) {
        t.suffix[i] = static_cast<uint8_t>(i);
        t.length[i] = 1;
    }
    int codeSize = minimumSize + 1;
    // `limit` is the first code too big for codeSize bits. A minimum size of 8 gives clear 256,
    // end 257, first free 258, 9-bit codes and limit 512.
    unsigned next = firstFree, limit = 1u << codeSize;
    int prev = -1;
    const uint64_t totalBits = uint64_t(size) * 8;
    uint64_t bitPos = 0;
    size_t pos = 0, start = 0;
    bool complete = false;

    for (;;) {
        if (bitPos + unsigned(codeSize) > totalBits) break;  // the data ends without an end code
        uint64_t word;
        // Eight bytes always cover a code, which needs at most 7 + 12 = 19 bits from the byte
        // where it starts. At bit 13 the load begins at byte 1 and shifts by 5.
        std::memcpy(&word, data + (bitPos >> 3), sizeof word);
        const unsigned code = unsigned(word >> (bitPos & 7)) & ((1u << codeSize) - 1);
        bitPos += unsigned(codeSize);
        if (code == clear) {
            codeSize = minimumSize + 1;
            limit = 1u << codeSize;
            next = firstFree;
            // The first code after a clear has no predecessor and therefore adds no entry.
            prev = -1;
            continue;
        }
        if (code == endCode) break;

        unsigned length, from;
        if (code < clear || (code >= firstFree && code < next)) {
            length = t.length[code];
            from = code;
        } else if (code == next && prev >= 0) {
            length = t.length[prev] + 1u;  // the previous string and its own first pixel
            from = unsigned(prev);
        } else {
            ++badCodes;  // a code the table does not hold yet: the rest of the data is damaged
            break;
        }
        if (pos + length > room) {
            std::memmove(buffer, buffer + start, pos - start);
            pos -= start;
            start = 0;
        }
        unsigned char* out = buffer + pos;
        unsigned k = from;
        const unsigned written = from == code ? length : length - 1;
        // Follows the prefixes from the last pixel back to the first; the length ends the walk.
        for (unsigned i = written; i-- > 0;) {
            out[i] = t.suffix[k];
            k = t.prefix[k];
        }
        if (written != length) out[length - 1] = out[0];
        // The new entry is the previous string plus the first pixel of this one. A full table
        // takes no more entries until a clear code.
        if (prev >= 0 && next < unsigned(maxCodes)) {
            t.prefix[next] = uint16_t(prev);
            t.suffix[next] = out[0];
            t.length[next] = uint16_t(t.length[prev] + 1);
            // Codes widen as soon as the next entry needs another bit, at 512 from 9 to 10 bits,
            // and stay at 12 from then on.
            if (++next == limit && codeSize < 12) {
                ++codeSize;
                limit <<= 1;
            }
        }
        prev = int(code);
        pos += length;
        while (pos - start >= width) {
            GIF_OutLine(buffer + start, int(width));
            start += width;
            if (lineCount >= needed) break;
        }
        if (lineCount >= needed) {
            // The remaining codes can be left unread, as GatherData has already moved the file
            // past them.
            complete = true;
            break;
        }
    }
    if (complete) return;
    // The pixels of a begun row are still shown.
    if (pos > start) GIF_OutLine(buffer + start, int(pos - start));
    ReportDamage(jErrFileRead);
}

// Frees the canvas and the colour tables, clears the pointers into them, and resets the state so
// that the next use reads a header afresh. The code, row and saved-pixel buffers are kept for
// reuse.
void jImageGIF::Close() {
    paletteMemory.reset();
    localMemory.reset();
    composedMemory.reset();
    mapped = false;
    globalColors = localColors = nullptr;
    globalCount = localCount = 0;
    current.palette = nullptr;
    canvas.reset();
    if (isOpen) jFile::Close();
    header.frames = 0;
    decodedFrame = -1;
    current.frame = 0;
    seeking = 0;
    refused = false;
    transparencyTaken = false;
    control = Control{};
    shown = Shown{};
}
