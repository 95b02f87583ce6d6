/*
 * Plays FLI and FLC animations by applying each frame's changes to one 8-bit canvas and copying
 * that canvas to the target. The header step checks the file, makes the canvas and applies frame 0
 * through ReadFrame; after that ReadFrame and SeekFrame lead to ApplyFrame, which hands each chunk
 * to its decoder. `current.frame` is the frame wanted and `decodedFrame` the one held; when they
 * differ, the file must stand at the frame to apply next. A delta fits only the picture before it,
 * so frames are applied in order, and going back takes the ring frame or a fresh start from black.
 */
#include "image/image_flic.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/bytes.h"
#include "core/internal/block_bytes.h"

namespace {

// The largest int16_t, the type in which the header, the current frame and the changed rectangle
// keep sizes.
constexpr int maxSide = 32767;
// The canvas is a bitmap in memory: animations of more than 64 megapixels are refused.
constexpr int64_t maxCanvas = int64_t(1) << 26;

}  // namespace

// A read cursor over one chunk. U8, S8 and U16 do not check anything themselves: a decoder must
// ask Has or Left first and must never move `p` past `end`, because the difference is turned into
// an unsigned size.
struct jImageFLIC::Chunk {
    const unsigned char* p;
    const unsigned char* end;
    bool Has(size_t n) const { return size_t(end - p) >= n; }
    size_t Left() const { return size_t(end - p); }
    unsigned U8() { return *p++; }
    int S8() { return int(static_cast<int8_t>(*p++)); }
    unsigned U16() {
        const unsigned v = GetLE16(p);
        p += 2;
        return v;
    }
};

jImageFLIC::jImageFLIC()
    : flicHeader{}, firstFrame(0), secondFrame(0), width(0), height(0),
      cutShort(false), chunkReported(false), frameMemorySize(0) {
    SetObjectID("IFLC");
    current.transparent = 0;
    current.frame = 0;
}

jImageFLIC::~jImageFLIC() {
    if (isOpen) Close();
}

int jImageFLIC::ReadHeader() {
    // A frame count other than 0 marks the header as read, and `refused` keeps a rejected file
    // from being parsed and reported again on every draw.
    if (!isOpen || header.frames != 0 || refused) return 0;
    const int64_t start = GetPosition(readPtr);
    if (fileSize - start < HeaderSize || BeginHeader(false, 0) < 0 || Read(flicHeader, HeaderSize) != HeaderSize) {
        Refuse(jErrFileType, "FLIC cut short in its header");
        Close();
        return 0;
    }
    const unsigned magic = GetLE16(flicHeader + 4);
    const unsigned count = GetLE16(flicHeader + 6);
    const int w = GetLE16(flicHeader + 8), h = GetLE16(flicHeader + 10);
    const int depth = GetLE16(flicHeader + 12);
    const uint32_t speed = GetLE32(flicHeader + 16);
    const uint32_t offset = GetLE32(flicHeader + 80);
    // Pictures of 8 bits (FLI files may leave the depth 0); a count of 0 leaves nothing to show,
    // and would read as "header not read".
    const bool known = (magic == magicFLI || magic == magicFLC) && (depth == 8 || depth == 0) && count > 0 && w > 0 && h > 0;
    // Both limits count: 8192 × 8192 is exactly maxCanvas and passes, 8192 × 8193 does not, though
    // each side is well below maxSide.
    const bool fits = w <= maxSide && h <= maxSide && int64_t(w) * h <= maxCanvas;  // as a canvas
    if (!known || !fits) {
        Refuse(known ? jErrBitmap : jErrFileType,
               known ? "FLIC larger than a picture may be"
               : magic != magicFLI && magic != magicFLC ? "not a FLI or FLC file"
               : depth != 8 && depth != 0 ? "FLIC of another depth than 8 bits"
                                          : "FLIC without frames or of no size");
        Close();
        return 0;
    }
    // Only an FLC can name the place of its first frame; with an offset of 0, and in an FLI, the
    // frames start right behind the header.
    const int64_t first = magic == magicFLC && offset != 0 ? int64_t(offset) : start + HeaderSize;
    if (first + FrameHeaderSize > fileSize) {
        Refuse(jErrFileType, "FLIC whose first frame lies beyond its end");
        Close();
        return 0;
    }
    firstFrame = int32_t(first);
    SeekTo(firstFrame);
    unsigned char fh[FrameHeaderSize];
    if (Read(fh, FrameHeaderSize) != FrameHeaderSize) return Refused(jErrFileRead);
    // Remembered for the ring frame: once it has brought back picture 0, playing goes on from
    // here. The sum is limited to the file size, so a wild frame size cannot overflow the field.
    secondFrame = int32_t(std::min<int64_t>(first + GetLE32(fh), fileSize));
    // Back to the start of the frame, since ApplyFrame reads the frame header itself.
    SeekTo(firstFrame);

    width = w;
    height = h;
    header.dataSize = int32_t(GetLE32(flicHeader));
    header.width = int16_t(w);
    header.height = int16_t(h);
    header.flags |= jImageDelta;
    // The ring frame is there to play the animation again and again.
    header.loops = 0;
    current.frame = 0;
    current.frameSize = 0;
    // FLI counts in 1/70 s, FLC in milliseconds.
    int64_t time = magic == magicFLI ? int64_t(speed) * 100 / 7 : int64_t(speed);
    if (time == 0) time = 50;
    current.frameTime = int32_t(std::min<int64_t>(time, INT32_MAX));
    current.width = int16_t(w);
    current.height = int16_t(h);
    current.bitCount = 8;
    current.planes = 1;
    current.originX = current.originY = 0;
    current.changed = RECT{0, 0, int16_t(w), int16_t(h)};

    if (!NewCanvas(w, h)) return Refused(jErrBitmap);
    // The palette points into the canvas and does not own anything, so Close clears it when the
    // canvas goes.
    current.palette = canvas->colorTable;

    cutShort = chunkReported = false;
    decodedFrame = -1;
    // Set only now that the canvas exists.
    header.frames = int32_t(count);
    imageSource.Set(magic == magicFLI ? "FLI" : "FLC", 8, "delta frames");
    // Decodes frame 0 without drawing: `current.frame` is 0 and `decodedFrame` -1, so ReadFrame
    // applies it. If that fails, ReadFrame has already reported why, and the file is only marked
    // as refused here.
    seeking = 1;
    ReadFrame(0, 0, nullptr);
    seeking = 0;
    if (decodedFrame != 0) {
        refused = true;
        header.frames = 0;
        return 0;
    }
    current.frame = 0;
    return 1;
}

// Looks ahead only: the position is put back, so ApplyFrame can read the same header afterwards.
// Nothing is reported, which lets SeekFrame ask whether a ring frame exists.
bool jImageFLIC::FrameFollows() {
    const int64_t at = GetPosition(readPtr);
    if (at + FrameHeaderSize > fileSize) return false;
    unsigned char fh[FrameHeaderSize];
    const bool read = Read(fh, FrameHeaderSize) == FrameHeaderSize;
    SeekTo(at);
    return read && GetLE16(fh + 4) == magicFrame && GetLE32(fh) >= uint32_t(FrameHeaderSize);
}

int jImageFLIC::ApplyFrame() {
    // An inside-out rectangle stands for "nothing changed", and the first Widen replaces it whole:
    // on 320 × 200 it is {320, 200, 0, 0}, and Widen(10, 5, 20, 6) turns it into {10, 5, 20, 6}.
    current.changed = RECT{int16_t(width), int16_t(height), 0, 0};
    const int64_t at = GetPosition(readPtr);
    const int64_t left = fileSize - at;
    if (left < FrameHeaderSize) return 1;
    unsigned char fh[FrameHeaderSize];
    if (Read(fh, FrameHeaderSize) != FrameHeaderSize) return 1;
    const uint32_t size = GetLE32(fh);
    if (GetLE16(fh + 4) != magicFrame || size < uint32_t(FrameHeaderSize)) {
        SeekTo(at);
        Error(jErrBadFrameHeader, fileName);
        return -1;
    }
    current.frameSize = int32_t(std::min<uint32_t>(size, INT32_MAX));
    // The size counts the frame's own header and was checked to be at least that, so this is not
    // negative. With a size of 1016 and 516 bytes left in the file, length is 1000, 500 are
    // missing, and the 500 that exist are applied.
    int64_t length = int64_t(size) - FrameHeaderSize;
    const bool cut = length > left - FrameHeaderSize;
    const int64_t missing = cut ? length - (left - FrameHeaderSize) : 0;
    if (cut) length = left - FrameHeaderSize;  // the file ends inside the frame: what is there is applied
    bool lost = false;  // a chunk of the cut frame is not whole
    const unsigned char* body = BlockSpan(*this, at + FrameHeaderSize, long(length));
    if (!body) {
        // The buffer only grows and is kept for later frames. A failed allocation sets its size to
        // 0, so the next frame tries again.
        if (frameMemorySize < size_t(length)) {
            frameMemory.reset(new (std::nothrow) unsigned char[size_t(length)]);
            frameMemorySize = frameMemory ? size_t(length) : 0;
            if (!frameMemory) {
                Error(jErrOutOfMemory, fileName);
                SeekTo(at);
                return -1;
            }
        }
        if (Read(frameMemory.get(), long(length)) != long(length)) {
            ReportDamage(jErrFileRead);
            cutShort = true;
            SeekTo(at);
            return -1;
        }
        body = frameMemory.get();
    }

    const unsigned chunks = GetLE16(fh + 6);
    const unsigned char* p = body;
    const unsigned char* const end = body + length;
    for (unsigned i = 0; i < chunks; ++i) {
        // The chunk count comes from the file and may promise more than the frame holds. In a cut
        // frame this is expected and is reported once, after the loop.
        if (end - p < ChunkHeaderSize) {
            lost = true;
            if (!chunkReported && !cut) {
                chunkReported = true;
                Error(jErrBadChunkType, fileName);  // the frame ends before its chunks do
            }
            break;
        }
        const uint32_t chunkSize = GetLE32(p);
        const unsigned type = GetLE16(p + 4);
        // The end starts as the frame's and is narrowed to the chunk's once its size proves
        // plausible. A chunk that claims more than the frame has is therefore still decoded as far
        // as its bytes go.
        Chunk in{p + ChunkHeaderSize, end};
        if (type == chunkBlack) {
            // A black chunk is its header alone, whatever its size says.
            Decode_Black();
            p += ChunkHeaderSize;
            continue;
        }
        if (chunkSize < uint32_t(ChunkHeaderSize) || chunkSize > uint64_t(end - p)) {
            lost = true;
            if (!chunkReported && !cut) {
                chunkReported = true;
                Error(jErrBadChunkType, fileName);
            }
            if (chunkSize < uint32_t(ChunkHeaderSize)) break;  // no way to find the next chunk
        } else {
            in.end = p + chunkSize;
        }
        switch (type) {
            case chunkColor256:
            case chunkColor64:
                // Colours of 64 levels are two bits short of a full byte, hence the shift of 2.
                Decode_Color(in, type == chunkColor64 ? 2 : 0);
                if (!current.translate) current.paletteChanged = 1;
                break;
            case chunkDeltaFLC: Decode_DeltaFLC(in); break;
            case chunkDeltaFLI: Decode_DeltaFLI(in); break;
            case chunkByteRun: Decode_ByteRun(in); break;
            case chunkLiteral: Decode_Literal(in); break;
            case chunkStamp: break;
            default:
                if (!chunkReported) {
                    chunkReported = true;
                    Error(jErrBadChunkType, fileName);
                }
                break;
        }
        // The chunk's size, not the decoder's progress, says where the next one starts, so padding
        // or a decoder that stops early does not upset the rest.
        p = in.end;
    }
    if (cut && !cutShort) {
        cutShort = true;
        if (lost) {
            ReportDamage(jErrFileRead);
        } else {
            // Every chunk is whole: only bytes after them (padding) are missing, and the picture
            // is shown as the file means it. Said as a warning, once.
            char text[MessageBufferSize];
            std::snprintf(text, sizeof text, "%s: ends %lld byte%s before its last frame does; nothing of the picture is lost",
                          fileName ? fileName : "MEMORY", (long long)missing, missing == 1 ? "" : "s");
            Warning(jErrFileRead, text);
        }
    }
    // Needed because the frame may have been taken straight from the block, without reading. For a
    // cut frame this is the end of the file, where the next ApplyFrame finds no frame and returns
    // 1.
    SeekTo(at + FrameHeaderSize + length);
    return 0;
}

// Right and bottom are exclusive: a single pixel at (x, y) is passed as x, y, x + 1, y + 1.
void jImageFLIC::Widen(int left, int top, int right, int bottom) {
    RECT& c = current.changed;
    c.left = int16_t(std::min<int>(c.left, left));
    c.top = int16_t(std::min<int>(c.top, top));
    c.right = int16_t(std::max<int>(c.right, right));
    c.bottom = int16_t(std::max<int>(c.bottom, bottom));
}

namespace {
// A colour level of a chunk at full range. Levels of 64 steps are widened by repeating their top
// bits below them, so 63 becomes 255 and white is white (a plain shift would leave it at 252).
uint8_t Level(unsigned value, int shift) {
    if (shift == 0) return uint8_t(value);
    // A level of 32 gives 128 | 2 = 130. Values above 63 do not belong to this scale and are held
    // at 255.
    return uint8_t(std::min(255u, value << shift | value >> (6 - shift)));
}
}  // namespace

int jImageFLIC::Decode_Color(Chunk& in, int shift) {
    RGBQUAD table[256];
    // Starts from the present colours, since a chunk may name just some of them and the others
    // must stay.
    std::memcpy(table, canvas->colorTable, sizeof table);
    if (in.Has(2)) {
        unsigned packets = in.U16();
        unsigned index = 0;
        while (packets-- > 0 && in.Has(2) && index < 256) {
            // Each packet skips some entries and then sets some: from index 0, a skip of 10 and a
            // count of 2 set entries 10 and 11 and leave index at 12.
            index += in.U8();
            unsigned count = in.U8();
            // A byte cannot hold 256, so 0 stands for the full table.
            if (count == 0) count = 256;
            // Entries past the table's end, or past the chunk's, are dropped.
            count = unsigned(std::min<size_t>(count, in.Left() / 3));
            // The file stores red first and RGBQUAD blue first, so the bytes are taken in reverse.
            // The pointer also moves over entries that are dropped.
            for (unsigned j = 0; j < count; ++j, in.p += 3)
                if (index + j < 256)
                    table[index + j] = RGBQUAD{Level(in.p[2], shift), Level(in.p[1], shift), Level(in.p[0], shift), 0};
            index += count;
        }
    }
    canvas->SetColors(table, 0, 256);
    // Translated, every pixel may now show another colour.
    if (current.translate) Widen(0, 0, width, height);
    return 1;
}

int jImageFLIC::Decode_DeltaFLC(Chunk& in) {
    if (!in.Has(2)) return 1;
    // Counts only rows that carry packets; skip words and last-pixel words do not use it up.
    unsigned lines = in.U16();
    int y = 0;
    while (lines > 0 && in.Has(2)) {
        const int word = int16_t(in.U16());
        if ((word & 0xC000) == 0xC000) {
            // The word is negative here: 0xFFFD is -3 and moves y down by 3.
            y += -word;  // rows skipped
            continue;
        }
        if (y >= height) break;  // nothing further lies on the canvas
        BYTE* row = CanvasRow(y);
        if ((word & 0xC000) == 0x8000) {
            // The low byte is the pixel: 0x8012 stores 0x12. y stays, because the words that
            // follow still belong to this row.
            row[width - 1] = BYTE(word & 0xFF);  // the row's last pixel
            Widen(width - 1, y, width, y + 1);
            continue;
        }
        // lo and hi begin as an empty span, so a row whose packets write nothing leaves the
        // changed rectangle alone.
        int x = 0, lo = width, hi = 0;
        for (int packet = 0; packet < word && in.Has(2); ++packet) {
            x += int(in.U8());
            const int count = in.S8();
            if (count > 0) {
                // Counts are in pairs of bytes. What is copied stops at the row's end, but the
                // data pointer passes over the whole packet: at x = 318 in a row of 320, a count
                // of 2 copies 2 bytes and skips 4, so the next packet is read from the right
                // place.
                const size_t bytes = std::min<size_t>(size_t(count) * 2, in.Left());
                const int n = std::min<int>(int(bytes), width - x);
                if (n > 0) {
                    std::memcpy(row + x, in.p, size_t(n));
                    lo = std::min(lo, x);
                    hi = std::max(hi, x + n);
                }
                in.p += bytes;
                x += int(bytes);
            } else if (count < 0) {
                if (!in.Has(2)) break;
                const BYTE a = BYTE(in.U8()), b = BYTE(in.U8());
                const int n = std::min(-count * 2, width - x);
                for (int i = 0; i + 1 < n; i += 2) {
                    row[x + i] = a;
                    row[x + i + 1] = b;
                }
                if (n > 0) {
                    // The row's end can split a pair, and then its first byte still lands: width
                    // 5, x = 2 and count -2 give n = 3 and the pixels a, b, a.
                    if (n & 1) row[x + n - 1] = a;
                    lo = std::min(lo, x);
                    hi = std::max(hi, x + n);
                }
                x += -count * 2;
            }
        }
        if (lo < hi) Widen(lo, y, hi, y + 1);
        --lines;
        ++y;
    }
    return 1;
}

int jImageFLIC::Decode_DeltaFLI(Chunk& in) {
    if (!in.Has(4)) return 1;
    // Unlike the word delta, this one names its first row and a number of consecutive rows, and
    // its counts are single bytes: positive copies, negative repeats one value.
    int y = int(in.U16());
    const unsigned lines = in.U16();
    for (unsigned line = 0; line < lines && y < height && in.Has(1); ++line, ++y) {
        BYTE* row = CanvasRow(y);
        const unsigned packets = in.U8();
        int x = 0, lo = width, hi = 0;
        for (unsigned packet = 0; packet < packets && in.Has(2); ++packet) {
            x += int(in.U8());
            const int count = in.S8();
            const int from = x;
            int n;
            if (count > 0) {
                const size_t bytes = std::min<size_t>(size_t(count), in.Left());
                n = std::min<int>(int(bytes), width - x);
                if (n > 0) std::memcpy(row + x, in.p, size_t(n));
                in.p += bytes;
                x += int(bytes);
            } else {
                if (!in.Has(1)) break;
                const BYTE v = BYTE(in.U8());
                n = std::min(-count, width - x);
                if (n > 0) std::memset(row + x, v, size_t(n));
                x += -count;
            }
            if (n > 0) {
                lo = std::min(lo, from);
                hi = std::max(hi, from + n);
            }
        }
        if (lo < hi) Widen(lo, y, hi, y + 1);
    }
    return 1;
}

int jImageFLIC::Decode_Black() {
    for (int y = 0; y < height; ++y) std::memset(CanvasRow(y), 0, size_t(width));
    Widen(0, 0, width, height);
    return 1;
}

int jImageFLIC::Decode_ByteRun(Chunk& in) {
    for (int y = 0; y < height && in.Has(1); ++y) {
        BYTE* row = CanvasRow(y);
        ++in.p;  // the row's packet count: the row's width decides instead
        int x = 0;
        while (x < width && in.Has(1)) {
            // The signs are the reverse of the deltas': here negative copies bytes and positive
            // repeats one.
            const int count = in.S8();
            if (count < 0) {
                // Runs stop at the end of the row and of the data.
                const int n = std::min<int>({-count, width - x, int(std::min<size_t>(in.Left(), size_t(width)))});
                std::memcpy(row + x, in.p, size_t(n));
                // Skips the packet's full length even when the row took less, so the next row
                // starts at its own packet count.
                in.p += std::min<size_t>(size_t(-count), in.Left());
                x += n;
            } else if (count > 0) {
                if (!in.Has(1)) break;
                const BYTE v = BYTE(in.U8());
                const int n = std::min(count, width - x);
                std::memset(row + x, v, size_t(n));
                x += n;
            }
        }
    }
    Widen(0, 0, width, height);
    return 1;
}

int jImageFLIC::Decode_Literal(Chunk& in) {
    for (int y = 0; y < height && in.Has(1); ++y) {
        // Rows follow each other without padding; if the data runs out, the last row is filled
        // only in part.
        const size_t n = std::min<size_t>(size_t(width), in.Left());
        std::memcpy(CanvasRow(y), in.p, n);
        in.p += n;
    }
    Widen(0, 0, width, height);
    return 1;
}

long jImageFLIC::ReadFrame(int x, int y, const RECT* clip) {
    if (header.frames == 0 && !ReadHeader()) return -1;
    if (!canvas) return -1;
    if (!seeking) current.paletteChanged = 0;

    // When the canvas already holds the wanted frame it is just drawn again, without touching the
    // file.
    if (current.frame != decodedFrame) {
        const int result = ApplyFrame();
        if (result != 0) {
            // The frames end here: the animation has those that were applied. A file that was
            // cut short has said so already.
            if (result > 0 && !cutShort) Error(jErrBadFrameHeader, fileName);
            // If frame 8 fails while frame 7 is held, the animation now has 8 frames and
            // `current.frame` goes back to 7, so the next call draws the held picture instead of
            // failing again.
            header.frames = std::max<int32_t>(decodedFrame + 1, 0);
            if (decodedFrame < 0) {
                refused = true;
                return -1;
            }
            current.frame = decodedFrame;
            return -1;
        }
        decodedFrame = current.frame;
        TakeAutoColor();
    }
    // Only a drawing call moves on, and it stops at the last frame. The value returned is still
    // the frame just shown, not the one now wanted.
    if (current.frameAdvance && !seeking) current.frame = std::min(current.frame + 1, header.frames - 1);
    if (seeking || !target) return decodedFrame;

    // A null clip draws the whole target's part of the frame.
    if (clip)
        DrawCanvas(x, y, clip->left, clip->top, clip->right, clip->bottom);
    else
        DrawCanvas(x, y, 0, 0, target->width, target->height);
    return decodedFrame;
}

void jImageFLIC::Rewind() {
    // Frame 0 is applied to the picture it was first applied to: black, with black colours.
    for (int y = 0; y < height; ++y) std::memset(CanvasRow(y), 0, size_t(width));
    const RGBQUAD black[256] = {};
    canvas->SetColors(black, 0, 256);
    SeekTo(firstFrame);
    // With -1 held and 0 wanted, the next ReadFrame applies frame 0.
    decodedFrame = -1;
    current.frame = 0;
}

long jImageFLIC::SeekFrame(long frame, jSeekFlags how) {
    if (!isOpen) return -1;
    if (header.frames == 0 && !ReadHeader()) return -1;
    // Relative seeks count from the frame held, not from the one wanted. From the end, 1 is the
    // last frame, while 0 lies past it and changes nothing.
    int64_t n = how == jSeekCurrent ? int64_t(decodedFrame) + frame : how == jSeekEnd ? int64_t(header.frames) - frame : frame;
    if (n >= header.frames) return current.frame;
    n = std::max<int64_t>(n, 0);
    if (n == decodedFrame) {
        current.frame = int32_t(n);
        return long(n);
    }
    if (n == decodedFrame + 1) {
        current.frame = int32_t(n);
        seeking = 1;
        ReadFrame(0, 0, nullptr);
        seeking = 0;
        return current.frame;
    }
    // Asked first because ApplyFrame would report an error where no ring frame follows; without
    // one, the seek falls through to Rewind.
    if (n == 0 && decodedFrame == header.frames - 1 && FrameFollows()) {
        // The ring frame turns the last picture into the first.
        current.frame = 0;
        seeking = 1;
        const long applied = ReadFrame(0, 0, nullptr);
        seeking = 0;
        if (applied == 0) {
            // The ring frame lies behind the last one, so the file must go back to frame 1, the
            // next delta for this picture.
            SeekTo(secondFrame);
            return 0;
        }
    }
    if (n < decodedFrame)
        Rewind();
    else
        current.frame = decodedFrame;
    seeking = 1;
    // Stops before applying frame n, which is left to the next ReadFrame. Holding 2 and seeking 5,
    // the first pass applies nothing, the next two apply 3 and 4, and `current.frame` ends at 5.
    while (current.frame < n) {
        if (ReadFrame(0, 0, nullptr) < 0) break;
        ++current.frame;
    }
    seeking = 0;
    current.frame = int32_t(std::min<int64_t>(current.frame, header.frames - 1));
    current.changed = RECT{0, 0, int16_t(width), int16_t(height)};  // more than one frame changed
    return current.frame;
}

int jImageFLIC::WriteHeader() {
    Error(jErrNotImplemented, "WriteHeader()");
    return 0;
}

long jImageFLIC::WriteFrame(int, int, const RECT*) {
    Error(jErrNotImplemented, "WriteFrame()");
    return -1;
}

void jImageFLIC::Close() {
    canvas.reset();
    // It pointed into the canvas just freed.
    current.palette = nullptr;
    if (isOpen) jFile::Close();
    header.frames = 0;
    decodedFrame = -1;
    current.frame = 0;
    seeking = 0;
    // A newly opened file gets its own chance to have its header read.
    refused = false;
}
