/// \file
/// Windows device-independent bitmap files: 1, 4, 8, 16, 24 and 32 bits per pixel (16 and 32
/// with any contiguous bit fields, alpha not shown), uncompressed or run-length coded (RLE8,
/// RLE4), bottom-up or top-down rows; the information header in each of its forms (V3, V4, V5)
/// and the OS/2 1.x and 2.x ones. Nothing of the picture is kept: every ReadFrame reads the rows it needs
/// from the file.
#pragma once

#include <cstdint>
#include <memory>

#include "image/image_reader.h"

/// The BMP reader.
class jImageBMP : public jImageReader {
public:
    jImageBMP();

    /// Reads the header at the current file position; once read, again at the same place.
    int ReadHeader() override;
    /// Draws the picture, reading the rows it needs from the file; 0, or -1 after a report.
    long ReadFrame(int x, int y, const RECT* clip) override;
    /// One picture: the file is placed at its pixel data; 0, or -1 when the file is closed.
    long SeekFrame(long frame, jSeekFlags how) override;

    int32_t pixelOffset;  ///< file position of the first byte of pixel data
    int32_t rowBytes;     ///< bytes per row in the file, a multiple of 4

    /// Values of the compression field that are read.
    enum : uint32_t { rgb = 0, rle8 = 1, rle4 = 2, bitFields = 3, alphaBitFields = 6 };

private:
    // ReadHeader's steps, in order: the header fields; the size, depth and compression it can
    // draw; pixel data inside the file; the colour table; the image's records.
    struct HeaderFields;
    // Each says `why` a file it refuses cannot be read.
    bool ReadHeaderFields(HeaderFields& h, const char*& why);
    bool AcceptLayout(HeaderFields& h, const char*& why);
    bool DataInsideFile(const HeaderFields& h, const char*& why) const;
    bool ReadColorTable(const HeaderFields& h);
    void TakeRecords(const HeaderFields& h);

    void DrawRows(int x, int y, const Visible& v);
    void DrawRLE(int x, int y, const Visible& v);

    uint32_t compression;
    bool topDownRows;
};
