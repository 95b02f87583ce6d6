/// \file
/// GIF pictures and animations (87a and 89a): frames decoded from their LZW code into a private
/// screen-sized canvas, composited as the file's transparent indices and disposal methods say, and
/// drawn from the canvas into the target with the blitter its transparency and translation pick.
/// A frame that reaches past the logical screen is clipped to it and shown, as browsers show it
/// (rows and columns outside the screen are dropped). A logical screen of no width or height,
/// or too large a one, is refused as "File type error" with its size in the message. A
/// transparent index is the file's own transparency: it overrides the automatic top-left colour.
#pragma once

#include <cstdint>
#include <memory>

#include "image/image_canvas.h"

class BlockBytes;

/// The GIF reader.
class jImageGIF : public jImageCanvas {
public:
    jImageGIF();
    /// Closes the file if it is still open.
    ~jImageGIF() override;

    /// Reads the header at the current file position and decodes frame 0. Returns 0 without a
    /// report when the file is not open or the header is already read.
    int ReadHeader() override;
    /// Decodes the next frame of the file unless the canvas holds `frame` already, then draws the
    /// canvas placed at (x, y) within `clip` (null: the frame's changed part). The frame the
    /// canvas holds, or -1.
    long ReadFrame(int x, int y, const RECT* clip) override;
    /// Going forward decodes every frame in between; going back decodes again from the first.
    long SeekFrame(long frame, jSeekFlags how) override;
    /// Frees the colour tables and the canvas and closes the file; the next use reads the header.
    void Close() override;

    /// The frame count until the file's trailer is met.
    static constexpr int32_t UnknownFrames = 29999;

    ///@{
    /// The logical screen: the canvas's size.
    uint16_t screenWidth, screenHeight;
    ///@}
    uint8_t screenFlags;                 ///< global table flag (bit 7) and size (bits 0-2)
    uint8_t background;                  ///< the screen's background index
    uint8_t aspect;  ///< the pixel aspect byte as stored (not used)
    uint8_t separator;  ///< the image descriptor's introducer as read (',')
    ///@{
    /// The image being decoded: its place and size on the screen.
    uint16_t frameLeft, frameTop, frameWidth, frameHeight;
    ///@}
    uint8_t frameFlags;  ///< local table flag (bit 7), interlace (bit 6), local table size (bits 0-2)
    ///@{
    /// The global colour table (in paletteMemory) and its entries; null and 0 without one.
    RGBQUAD* globalColors;
    uint16_t globalCount;
    ///@}
    ///@{
    /// The image's own colour table (in localMemory) and its entries; null and 0 without one.
    RGBQUAD* localColors;
    uint16_t localCount;
    ///@}
    int32_t firstBlock;  ///< file position of the first block after the global table
    std::unique_ptr<RGBQUAD[]> localMemory;  ///< owns the local table
    int32_t badCodes;  ///< codes of the last frame beyond the table's next free entry
    int16_t interlaced;  ///< the image being decoded stores its rows interlaced

    /// How long an image without a delay of its own (none, 0 or 1 hundredth) is shown: the
    /// floor every animation has (100 ms, as browsers show such frames); a delay of 0 would
    /// leave an animation on its first frame.
    static constexpr int32_t NoDelayTime = UntimedFrameTime;

    /// Disposal methods of the graphic control extension.
    enum : uint8_t { disposeNone = 0, disposeKeep = 1, disposeBackground = 2, disposePrevious = 3 };

private:
    // What a graphic control extension says about the image that follows it.
    struct Control {
        uint8_t disposal = disposeNone;
        int16_t transparentIndex = -1;  // -1: every pixel of the image is drawn
        int32_t time = NoDelayTime;     // display time of the image in milliseconds
    };
    // How the frame now shown leaves the canvas before the next one is drawn.
    struct Shown {
        RECT area{0, 0, 0, 0};  // within the canvas
        uint8_t disposal = disposeNone;
    };
    struct CodeTables;

    // Decodes the next image of the file into the canvas: 0 done, 1 the trailer (or the file's
    // end) came first, 2 the file ends inside a block (reported), -1 failure (reported).
    int DecodeNext();
    // DecodeNext and what follows from it: the frame count when no frame came, the automatic
    // transparent colour when one did.
    int DecodeFrame();
    // The blocks of an extension; 1 for a label outside those known.
    int GIFExtensions(BlockBytes& in);
    void GIF_Ctl_Ext(const unsigned char* data, int size);
    void GIF_App_Ext(BlockBytes& in, const unsigned char* id, int size);
    // Skips data sub-blocks up to their terminator; false when the file ends first.
    bool GIF_SkipBlocks(BlockBytes& in);
    // The image descriptor and its data: 0 done, -1 failure (reported).
    int GIFImageDescriptor(BlockBytes& in);
    // Gathers the image's data sub-blocks into one run of bytes; its length, -1 without memory.
    long GatherData(BlockBytes& in, bool& ended);
    // Decodes `size` bytes of LZW code with the given minimum code size into the canvas.
    void GIF_Decode(const unsigned char* data, long size, int minimumSize);
    void GIF_OutLine(const unsigned char* line, int count);
    // The number of decoded lines the canvas can show: lines after it fall outside.
    int LinesNeeded() const;
    // The frame's area on the canvas.
    RECT FrameArea() const;
    // The index that stands for "no picture here": the transparent colour of a transparent
    // image, else the screen's background.
    uint8_t EmptyIndex() const;
    void Dispose();
    // Makes the frame's colour table (local or global) the canvas's: as it is when the frame
    // replaces every pixel (or is frame 0), else added to the colours the canvas's pixels use,
    // through colorMap.
    void TakeColors(bool local, bool replace);
    void Rewind();
    // Only extensions other than a graphic control lie between the file position and the
    // trailer or the file's end. The position stays.
    bool TrailerFollows();
    unsigned char* Grow(std::unique_ptr<unsigned char[]>& buffer, size_t& size, size_t wanted, size_t keep);

    Control control;  // from the extension met since the last image
    Shown shown;
    int32_t lineCount;  // lines of the frame emitted so far
    int32_t row;        // the row of the last interlaced line
    int16_t pass;
    int16_t frameKey;          // the transparent index of the frame being drawn; -1 none
    bool transparencyTaken;    // frame 0's transparent index has been handed to the image
    std::unique_ptr<CodeTables> tables;
    std::unique_ptr<unsigned char[]> dataMemory, lineMemory, savedMemory;
    size_t dataSize, lineSize, savedSize;
    std::unique_ptr<RGBQUAD[]> composedMemory;  // the canvas's colours when frames' tables were merged
    bool mapped;                                // the frame's indices go through colorMap
    uint8_t colorMap[256];
};
