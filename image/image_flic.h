/// \file
/// FLI and FLC animations: every frame's chunks (colours of both scales, black, byte runs,
/// literal pictures, byte and word deltas) applied in file order to a private canvas that keeps
/// the picture, each frame recording the rectangle it changed; the ring frame after the last one
/// leads back to the first. A file that ends inside its last frame shows what the frame holds:
/// when every chunk of it is whole (only padding is missing) nothing is lost, and a warning
/// says so (a player goes on as with a whole file); when a chunk is cut, an error says that the
/// data ends early.
#pragma once

#include <cstdint>
#include <memory>

#include "image/image_canvas.h"

/// The FLI and FLC reader.
class jImageFLIC : public jImageCanvas {
public:
    jImageFLIC();
    /// Closes the file if it is still open.
    ~jImageFLIC() override;

    /// Reads the header at the current file position and applies frame 0. Returns 0 without a
    /// report when the file is not open or the header is already read.
    int ReadHeader() override;
    /// Reports "Not implemented:WriteHeader()" and returns 0.
    int WriteHeader() override;
    /// Applies the next frame unless the canvas holds `frame` already, then draws the canvas
    /// placed at (x, y) within `clip` (null: the whole target). The frame the canvas holds, or -1.
    long ReadFrame(int x, int y, const RECT* clip) override;
    /// Reports "Not implemented:WriteFrame()" and returns -1.
    long WriteFrame(int x, int y, const RECT* clip) override;
    /// Forward applies the frames in between; from the last frame to the first, the ring frame;
    /// otherwise back to the first frame. Returns the frame the next ReadFrame shows.
    long SeekFrame(long frame, jSeekFlags how) override;
    /// Frees the canvas and closes the file; the next use reads the header again.
    void Close() override;

    ///@{
    /// Bytes of the file header, of a frame's header and of a chunk's header.
    static constexpr int HeaderSize = 128;
    static constexpr int FrameHeaderSize = 16;
    static constexpr int ChunkHeaderSize = 6;
    ///@}
    enum : uint16_t { magicFLI = 0xAF11, magicFLC = 0xAF12, magicFrame = 0xF1FA };
    /// Chunk types.
    enum : uint16_t {
        chunkColor256 = 4,
        chunkDeltaFLC = 7,
        chunkColor64 = 11,
        chunkDeltaFLI = 12,
        chunkBlack = 13,
        chunkByteRun = 15,
        chunkLiteral = 16,
        chunkStamp = 18,
    };

    unsigned char flicHeader[HeaderSize];  ///< the file header as read
    int32_t firstFrame;                    ///< file position of frame 0
    int32_t secondFrame;                   ///< file position of frame 1

private:
    // A chunk's bytes, every read checked against its end.
    struct Chunk;

    // Applies the frame at the file position: 0 done, 1 no frame there (the file ends), -1 its
    // header is not a frame's (reported).
    int ApplyFrame();
    // The frame at the file position has a frame header.
    bool FrameFollows();
    void Rewind();
    void Widen(int left, int top, int right, int bottom);
    BYTE* CanvasRow(int y) const { return canvas->topRow + ptrdiff_t(y) * canvas->rowStep; }

    int Decode_Color(Chunk& in, int shift);
    int Decode_DeltaFLC(Chunk& in);
    int Decode_DeltaFLI(Chunk& in);
    int Decode_Black();
    int Decode_ByteRun(Chunk& in);
    int Decode_Literal(Chunk& in);

    int width, height;
    bool cutShort;        // the file ends inside a frame (reported): no frame follows
    bool chunkReported;   // a chunk that cannot be applied, once per header read
    std::unique_ptr<unsigned char[]> frameMemory;  // a frame's bytes when the block does not hold them
    size_t frameMemorySize;
};
