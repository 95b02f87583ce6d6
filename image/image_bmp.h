// Windows device-independent bitmap files: 1, 4, 8, 16 (5-5-5) and 24 bits per pixel,
// uncompressed or run-length coded (RLE8, RLE4), bottom-up or top-down rows. Nothing of the
// picture is kept: every ReadFrame reads the rows it needs from the file.
#pragma once

#include <cstdint>
#include <memory>

#include "image/image.h"

class jImageBMP : public jImage {
public:
    jImageBMP();
    // Closes the file if it is still open.
    ~jImageBMP() override;

    // Reads the header at the current file position; once read, again at the same place.
    int ReadHeader() override;
    int WriteHeader() override;
    long ReadFrame(int x, int y, const RECT* clip) override;
    long WriteFrame(int x, int y, const RECT* clip) override;
    long SeekFrame(long frame, jSeekFlags how) override;
    // Nothing depends on the target's colours between frames: each frame converts afresh.
    void ColorChange() override;
    void SetTransparent(int on) override;
    void SetTransparentColor(unsigned long color) override;
    void SetTranslate(int on) override;

    std::unique_ptr<RGBQUAD[]> paletteMemory;  // the 256-entry colour table `palette` points at
    int32_t pixelOffset;                       // file position of the first byte of pixel data
    int32_t rowBytes;                          // bytes per row in the file, a multiple of 4
    int32_t headerStart;                       // file position of the file header

    // Values of the compression field that are read.
    enum : uint32_t { rgb = 0, rle8 = 1, rle4 = 2, bitFields = 3 };

private:
    bool Refuse(int code);
    void DrawRows(int x, int y, const Visible& v);
    void DrawRLE(int x, int y, const Visible& v);
    // Reports pixel data that ends too early, once per header read.
    void Damaged(int code);

    uint32_t compression;
    bool topDownRows;
    bool damageReported;
};
