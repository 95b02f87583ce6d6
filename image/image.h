/// \file
/// The abstract multi-frame image: a file (or memory block) read frame by frame into an 8-bit
/// target bitmap, the two public description records, and the row conversions the readers share.
///
/// A new picture reader:
/// - derives from jImageReader (image/image_reader.h), which reports a refusal once with the
///   file's name (Refuse) and damaged data once per header read (ReportDamage), holds the colour
///   table (PaletteTable, ShowPalette), places the file for a header read again (BeginHeader),
///   begins every ReadFrame (BeginFrame) and answers the writing and settings requests a still
///   picture cannot honour; a reader that decodes into a bitmap of its own overrides those;
/// - reads through jFile with checked lengths (core/internal/block_bytes.h reads runs in place);
/// - joins the format table with one row (image/image_formats.cpp), the reader test suite with
///   one line (tests/image/reader_suite.h) and fuzzing with one target (fuzz/image_fuzz.h).
#pragma once

#include <cstdint>
#include <memory>

#include "bitmap/bitmap.h"
#include "bitmap/quantize.h"
#include "core/file.h"
#include "core/source_info.h"
#include "platform/types.h"

namespace nearest {
class KeyTable;
}

/// Bits of jImageInfo::flags.
enum : uint16_t {
    jImageFrameList = 1,         ///< a frame-list image
    jImageDelta = 4,             ///< frames are differences from their predecessors
    jImageAutoColor = 16,        ///< no transparent colour chosen: readers may take the top-left pixel
    jImageAutoTransparent = 32,  ///< no transparency chosen: frame lists make their frames transparent
    jImageDefaultFlags = 0x70,
};

/// The whole image.
struct jImageInfo {
    int32_t frames;    ///< 0: the header has not been read yet
    int32_t dataSize;  ///< size of the image data as the reader reports it
    ///@{
    /// The image's size in pixels: the picture's, an animation's screen, a frame list's largest
    /// frame.
    int16_t width;
    int16_t height;
    ///@}
    uint16_t flags;  ///< jImageFrameList, jImageDelta, jImageAutoColor, jImageAutoTransparent bits
    int16_t loops;  ///< plays by a sprite: 0 endless, n > 0 n times, -1 once
};

/// The current frame.
struct jFrameInfo {
    int32_t frame;      ///< 0-based; -1 before a frame was decoded or positioned
    int32_t frameSize;  ///< bytes of pixel data as the reader reports it
    /// Display time in milliseconds. A frame of an animation that gives none (0: a DCX page,
    /// an AVI of 0 microseconds a frame, a GIF image without a delay) is shown
    /// jImage::UntimedFrameTime (100 ms); sprites and the player apply the same floor to any
    /// other source (jImage::ShownFrameTime), so an animation always steps.
    int32_t frameTime;
    ///@{
    /// The frame's size in pixels.
    int16_t width;
    int16_t height;
    ///@}
    int16_t bitCount;  ///< bits per pixel in one plane of the source data
    int16_t planes;  ///< planes of the source data (a 24-bit PCX has 3 of 8 bits)
    ///@{
    /// Hot spot; a sprite that asks for it subtracts it from its position.
    int16_t originX;
    int16_t originY;
    ///@}
    RECT changed;  ///< part of the frame that differs from the previous one
    int16_t transparent;  ///< 1: pixels of transparentColor are left out when the frame is drawn
    uint32_t transparentColor;  ///< palette index in the low byte for 8-bit data
    RGBQUAD* palette;           ///< 256 entries owned by the reader; null without a colour table
    int16_t paletteChanged;     ///< the frame brought a new colour table
    int16_t translate;          ///< colour translation wanted for the target
    int16_t frameAdvance;       ///< animation readers step `frame` after drawing
};

/// A reader's whole decoded picture (its bytes, as the reader lays them out), counted in the
/// process's decoded memory (jImage::DecodeBudget) for as long as it is held.
class jDecodedBlock {
public:
    jDecodedBlock() = default;
    ~jDecodedBlock() { reset(); }
    jDecodedBlock(const jDecodedBlock&) = delete;
    jDecodedBlock& operator=(const jDecodedBlock&) = delete;
    /// Frees what it holds, then holds `bytes` new (uninitialised) bytes; false when out of
    /// memory (nothing is held then).
    bool Allocate(size_t bytes);
    /// Frees the bytes and their charge.
    void reset();
    /// The bytes, or null.
    unsigned char* get() const { return block.get(); }
    /// Whether bytes are held.
    explicit operator bool() const { return block != nullptr; }

private:
    std::unique_ptr<unsigned char[]> block;
    uint64_t charged = 0;
};

/// A picture or an animation read frame by frame from a file or a memory block into a target
/// bitmap (SetBitmap; for a sprite, the director's back buffer). A reader per format derives
/// from it (image/image_formats.h picks one by extension). `imageInfo` describes the whole
/// image, `frameInfo` the current frame: its size, display time, changed area, colours and
/// transparency. Colours foreign to the target are translated to it as frames are drawn.
class jImage : public virtual jFile {
public:
    jImage();
    jImage(const jImage&) = delete;
    jImage& operator=(const jImage&) = delete;
    /// Drops the target's use count if a target is still set.
    ~jImage() override;

    /// Reads the file's header into imageInfo and the first frame's description; 1, or 0
    /// after reporting.
    virtual int ReadHeader() = 0;
    /// Writing images: no reader writes; each reports jErrNotImplemented and fails.
    virtual int WriteHeader() = 0;
    /// Draws the current frame with its top-left corner at target pixel (x, y), limited to
    /// `clip` (target coordinates; null: the whole target); the frame now decoded, or -1.
    virtual long ReadFrame(int x, int y, const RECT* clip) = 0;
    /// Writing images: no reader writes; each reports jErrNotImplemented and fails.
    virtual long WriteFrame(int x, int y, const RECT* clip) = 0;
    /// Chooses the frame the next ReadFrame draws (`frame` from the origin `how`); the frame
    /// number, or -1.
    virtual long SeekFrame(long frame, jSeekFlags how) = 0;
    /// The colours of the target or the director changed.
    virtual void ColorChange() = 0;

    /// A new bitmap holding the current frame (8 bits, or the source depth when `native` and
    /// the source has one plane); the caller owns it. Null when the header or the frame fails.
    virtual jBitmap* BuildBitmap(int native);
    /// Sets the bitmap frames are drawn into, holding one use count on it. The same bitmap set
    /// again nests; null releases one hold, and the target when none is left. Returns 1.
    virtual int SetBitmap(jBitmap* bitmap);
    /// When on, an animation's ReadFrame steps to the next frame after drawing (the last one
    /// stays); off, the frame changes only by SeekFrame.
    virtual void SetFrameAdvance(int on);
    /// Drawing leaves out the pixels of the transparent colour when on; the image no longer
    /// chooses for itself.
    virtual void SetTransparent(int on);
    /// The transparent colour: a palette index for 8-bit data, else the pixel value. Turns
    /// transparency on.
    virtual void SetTransparentColor(unsigned long color);
    /// 1 when every pixel of `area` (frame coordinates) of the current frame is transparent;
    /// 0 here, for an image that cannot tell.
    virtual int IsTransparentColor(const RECT* area);
    /// When on, frames are drawn translated to the target's colours instead of handing the
    /// target their own.
    virtual void SetTranslate(int on);
    ///@{
    /// The image's sound track (an AVI's): starts or goes on, pauses, stops. Nothing here, for
    /// an image without one.
    virtual void PlayImageAudio();
    virtual void PauseImageAudio();
    virtual void StopImageAudio();
    ///@}

    /// How long a frame of an animation without a display time of its own is shown: 100 ms,
    /// as browsers show such GIF frames. A time of 0 would never step, and a run that waits for
    /// the animation to end would wait for ever.
    static constexpr int32_t UntimedFrameTime = 100;
    /// `frameTime` as shown: itself when positive, else UntimedFrameTime.
    static constexpr int32_t ShownFrameTime(int32_t frameTime) { return frameTime > 0 ? frameTime : UntimedFrameTime; }

    /// The decoded-memory budget: the most bytes of decoded pixels the process holds at once
    /// (every bitmap's pixels: frame lists' frames, readers' canvases, the stage; and the whole
    /// pictures readers decode), one account for all images together. A picture or an
    /// animation that would take the account past it is refused before anything is
    /// allocated, with one jErrOutOfMemory report naming the file, what it needs and what is
    /// held already. 512 MB, unless the environment variable QUARROW_DECODE_BUDGET gives
    /// another number of megabytes (1 up to the machine's physical memory; any other value is
    /// refused, DecodeBudgetProblem says why, and the default holds).
    static uint64_t DecodeBudget();
    /// Why QUARROW_DECODE_BUDGET was refused ("QUARROW_DECODE_BUDGET=abc: takes megabytes from
    /// 1 to 15934"), or null when it is unset or taken.
    static const char* DecodeBudgetProblem();
    /// Bytes of decoded memory the process holds now (what the budget is measured against).
    static uint64_t DecodedBytesHeld();
    /// Sets the budget in bytes; 0 goes back to the default (or the environment's).
    static void SetDecodeBudget(uint64_t bytes);
    /// Bytes of an 8-bit bitmap of `width` × `height` (its rows padded to 4 bytes).
    static uint64_t PictureBytes(int64_t width, int64_t height);

    /// Adds the current frame's colours to `counts` (for a palette, bitmap/quantize.h): a
    /// true-colour source by its own colours, a palette source by its entries' colours. False
    /// when the frame cannot be drawn. A video counts its first frame's own colours.
    virtual bool CountColors(jColorCounts& counts);
    /// As BuildBitmap(0), drawn into a bitmap whose colours are `colors` (256 entries; null: the
    /// frame's own table). How a true-colour frame gets colours chosen for it (jMakeColorTable).
    jBitmap* BuildBitmapIn(const RGBQUAD* colors);

    /// 1 (the default): a true-colour picture drawn whole into an 8-bit target is dithered
    /// (Floyd-Steinberg error diffusion), so that colours its table lacks are mixed from those it
    /// has; a part drawn alone (a dirty rectangle) is copied from the whole picture dithered once
    /// for the target's colours, so the pieces equal the whole. 0: each pixel takes the nearest
    /// entry. Palette sources are never dithered.
    static int16_t DitherTrueColor;

    const jImageInfo* const imageInfo;  ///< the public view of `header`
    const jFrameInfo* const frameInfo;  ///< the public view of `current`
    jBitmap* targetInfo;                ///< the target's surface fields; readers write pixels there
    jBitmap* target;  ///< the bitmap frames are drawn into (SetBitmap), held by use count; null: none
    int16_t translateActive;  ///< a translating reader's colours differ from the target's (its copies translate)
    /// What the file is as stored (its own depth and coding, not the 8 bits it is drawn at):
    /// filled by the reader with the header; a frame list takes its source's.
    jSourceInfo imageSource{};

protected:
    /// One row of `count` pixels of the current source format to one 8-bit index per pixel.
    /// `planeBytes` is the distance between the planes of one row in `src`. Sources of 16 bits
    /// are 5-5-5 words, of 32 bits blue, green, red and a byte that is not looked at, unless
    /// SetWordMasks said where their colours lie. Every true-colour source reaches the
    /// target's colours through here.
    void ConvertFormat(const unsigned char* src, unsigned char* dst, int count, int planeBytes);
    /// Prepares the conversion of the frame about to be read: for sources deeper than 8 bits into
    /// an 8-bit target, the target's 15-bit key table (built once per colour table) and, for a
    /// dithered draw, the error rows; for palette sources into a deeper target, `convertTable`
    /// with 256 words of 5-6-5 colour. Readers call ReleaseConvertTable after the frame.
    void ColorConvertTable();
    /// Forgets the frame's conversion tables (their memory is kept for the next frame).
    void ReleaseConvertTable();
    /// Where red, green and blue lie in the little-endian 16- or 32-bit words of the source:
    /// contiguous masks, of which the top 8 bits are used (a zero mask gives 0). All zero: the
    /// words of the depth's own layout.
    void SetWordMasks(uint32_t red, uint32_t green, uint32_t blue);
    /// The source words are the 5-5-5 ones a 16-bit bitmap holds (or need no masks at all).
    bool NativeWords() const;

    /// The part of the frame a draw shows, in frame coordinates.
    struct Visible {
        ///@{
        /// Columns c0 (inclusive) to c1 (exclusive), rows r0 to r1.
        int c0, c1, r0, r1;
        ///@}
    };
    /// The part of the frame that a ReadFrame at (x, y) into `clip` draws. False when nothing
    /// is visible.
    bool VisiblePart(int x, int y, const RECT* clip, Visible& v) const;
    /// For a true-colour frame drawn into an 8-bit target (DitherTrueColor): a whole draw is
    /// dithered as its rows convert; a part `v` drawn alone is copied from the whole frame
    /// dithered once for the target's colours, and true says it is drawn. Readers ask it after
    /// VisiblePart.
    bool DrawDitheredPart(int x, int y, const Visible& v);
    /// The target can take this source: an 8-bit target, or one of the source's own depth for a
    /// single-plane source. Otherwise reports jErrBitmap and returns false.
    bool TargetAccepts();
    ///@{
    /// The first byte of target row `row`, and the byte holding pixel `col` of that row.
    BYTE* TargetRow(int row) const { return targetInfo->topRow + ptrdiff_t(row) * targetInfo->rowStep; }
    BYTE* TargetPixel(int col, int row) const {
        return TargetRow(row) + (ptrdiff_t(col) * targetInfo->bitCount >> 3);
    }
    ///@}
    /// Copies `count` pixels of `bits` bits from pixel `from` of `src` to pixel `to` of `dst`,
    /// leaving the other pixels of the destination bytes as they are.
    static void CopyPixels(const unsigned char* src, int from, unsigned char* dst, int to, int count, int bits);
    /// Writes `count` 8-bit indices into the target row at pixel `to`, packed to its depth.
    void PutIndices(const unsigned char* indices, BYTE* row, int to, int count) const;
    /// After drawing: `transparentColor` = the little-endian value at the top-left drawn pixel,
    /// read no further than the end of that target row.
    void TakeTransparentColor(int col, int row);
    /// Reports once per header read (BeginReports re-arms): later reports for the same file are
    /// folded into the first. Returns false, for `return Report(...)`.
    bool ReportOnce(int code, const char* extra);
    /// Re-arms ReportOnce, at the start of a header read.
    void BeginReports() { reported = false; }
    /// Whether `bytes` more of decoded pixels fit the budget beside what the process holds
    /// (less `replacing`, held now by what they replace); else reports, once, the file
    /// (`name`, or this image's own), the size needed and what is held, and returns false.
    bool WithinBudget(uint64_t bytes, const char* name = nullptr, uint64_t replacing = 0);
    /// Whether one picture of `bytes` fits the budget at all (what a reader that decodes no
    /// whole copy checks on every draw); else reports as WithinBudget.
    bool FitsBudgetAlone(uint64_t bytes);
    /// A scratch buffer of at least `size` bytes kept from frame to frame; null when it cannot
    /// be had (reported as jErrOutOfMemory).
    unsigned char* Scratch(int slot, size_t size);

    jImageInfo header;  ///< the whole image, which readers fill (imageInfo shows it)
    jFrameInfo current;  ///< the current frame, which readers fill (frameInfo shows it)

public:
    int16_t targetHolds;  ///< SetBitmap calls with the present target still outstanding

protected:
    unsigned char* convertTable;  ///< the table of the frame being read; null otherwise

private:
    bool Dithers() const;
    /// The part from the dithered whole; false when that cannot be had (drawn undithered then).
    bool DrawDithered(int x, int y, const Visible& v);
    /// BuildBitmap and BuildBitmapIn.
    jBitmap* Build(int native, const RGBQUAD* colors);
    /// The true colours of the row ConvertFormat is converting, into `countInto`.
    void CountRow(const unsigned char* src, int count, int planeBytes);
    // One colour of a masked word: where it lies, and its levels widened to 0 to 255.
    struct WordChannel {
        uint32_t mask = 0;
        int shift = 0;
        uint8_t level[256] = {};
        unsigned Of(uint32_t word) const { return level[(word & mask) >> shift]; }
    };
    // Word `j` of a row of the source depth, little-endian.
    uint32_t WordAt(const unsigned char* src, int j) const;
    /// Calls visit(j, red, green, blue) for each of the `count` true-colour pixels of a row of
    /// the source; false for a layout that holds no true colour.
    template <class Visit>
    bool EachColor(const unsigned char* src, int count, int planeBytes, Visit visit) const;

    bool maskedWords = false;  // SetWordMasks gave other masks than the depth's own
    WordChannel channels[3];   // red, green, blue

    /// One row of true colour through the key table, with the errors carried to the next row.
    void DitherRow(const unsigned char* src, unsigned char* dst, int count, int planeBytes);

    jColorCounts* countInto = nullptr;  ///< set while CountColors draws: rows are counted, not drawn
    bool reported = false;              ///< a report was made since the header read began
    std::unique_ptr<unsigned char[]> convertMemory;  ///< the 5-6-5 words
    std::shared_ptr<const nearest::KeyTable> keyTable;  ///< the target's, while a frame is read
    bool ditherThisDraw = false;                         ///< the frame is drawn whole and dithered
    int ditherRow = 0;
    std::unique_ptr<int32_t[]> ditherErrors;  ///< two rows of three channels, in sixteenths
    std::unique_ptr<unsigned char[]> ditherColors;  ///< the row's true colours, red, green, blue
    int ditherWidth = 0;
    std::unique_ptr<jBitmap> ditherCache;  ///< the whole frame dithered, for parts drawn alone
    std::unique_ptr<unsigned char[]> ditherDrawn;  ///< which of its pixels the reader drew
    RGBQUAD ditherCacheColors[256] = {};
    int32_t ditherCacheFrame = -1;
    int16_t ditherCacheMatch = 0;
    std::unique_ptr<unsigned char[]> scratch[2];
    size_t scratchSize[2];
};
