/// \file
/// PCX pictures: run-length coded rows of 1 to 4 one-bit planes, 4 or 8 bits in one plane, or
/// three (four) 8-bit colour planes; the 16-colour header palette and the 256-colour palette at
/// the end of the file. Every ReadFrame decodes the runs straight from the file's block buffer.
#pragma once

#include <cstdint>
#include <memory>

#include "image/image_reader.h"

class BlockBytes;

/// The PCX reader; jImageDCX reads each page of a DCX file with it.
class jImagePCX : public jImageReader {
public:
    jImagePCX();

    /// Reads the header at the current file position; once read, again at the same place.
    int ReadHeader() override;
    /// Draws the picture, decoding the rows it needs from the file; 0, or -1 after a report.
    long ReadFrame(int x, int y, const RECT* clip) override;
    /// One picture: the file is placed at its pixel data; 0, or -1 when the file is closed.
    long SeekFrame(long frame, jSeekFlags how) override;

    static constexpr int HeaderSize = 128;  ///< bytes of the file header
    static constexpr int PaletteSize = 769;  ///< the 0x0C marker and 256 red, green, blue triples

    int16_t multiPage;  ///< a page of a multi-page file: the 256-colour palette is the caller's
    RGBQUAD* paletteBlock;  ///< the 256-entry palette (in paletteMemory)
    int32_t pixelOffset;    ///< file position of the encoded pixel data
    int32_t rowBytes;       ///< bytes of one encoded row: planes x bytes per plane line

protected:
    /// Reads the 256-colour palette whose marker would lie PaletteSize bytes before `end`; else,
    /// for a picture of more than 8 bits per pixel, the image has no palette.
    void ReadEndPalette(int64_t end);

private:
    // Decodes one encoded row of `count` bytes into `row` (null: decoded and dropped), which
    // has RunRoom bytes of room past them. Runs stop at the end of the row; bytes missing at
    // the end of the file are 0.
    void DecodeRow(BlockBytes& in, unsigned char* row, long count);

    static constexpr int RunRoom = 64;  // bytes past a decoded row that a run may overwrite
    int32_t lineBytes;  // bytes per plane line
    bool exhausted;     // the encoded data ended during this frame
};
