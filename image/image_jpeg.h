/// \file
/// JPEG (JFIF, EXIF) pictures through libjpeg: colour pictures reduced to 256 colours by its
/// two-pass quantizer with Floyd-Steinberg dithering (or, when translating, mapped to the
/// target's own colours), grey pictures as 256 grey levels. CMYK and YCCK pictures (Adobe's
/// inverted form recognised by its marker) are converted to RGB and reduced to the target's
/// colours as true-colour BMPs are, since the quantizer takes three colours only. The EXIF
/// orientation is applied, so width and height are the upright ones, unless `keepOrientation`
/// is set. The picture is decoded once into a copy that every later draw reads from.
#pragma once

#include <cstdint>
#include <memory>

#include "image/image_reader.h"

struct jpeg_decompress_struct;

/// The JPEG reader.
class jImageJPEG : public jImageReader {
public:
    jImageJPEG();
    ~jImageJPEG() override;

    /// Reads the header and starts the decompression (for colour pictures this is the
    /// quantizer's first pass over the whole picture). Read again, it starts afresh where the
    /// header was first found.
    int ReadHeader() override;
    /// Decodes the picture on the first call after ReadHeader, then draws from the decoded copy.
    /// Translating, a picture quantized for other colours than the target's (after a colour
    /// change, or for another target) is decoded again for them first.
    long ReadFrame(int x, int y, const RECT* clip) override;
    /// One picture: the file is placed after its header; 0, or -1 when the file is closed.
    long SeekFrame(long frame, jSeekFlags how) override;
    /// With translation the picture is quantized straight to the target's colours and brings
    /// no palette of its own.
    void SetTranslate(int on) override;

    int16_t traceLevel;               ///< the library's trace level
    int16_t keepOrientation = 0;      ///< nonzero: shown as stored, the EXIF orientation not applied
    jpeg_decompress_struct* decoder;  ///< owned; its error manager is ours
    int32_t dataStart;                ///< file position after the JPEG header

    /// The library's messages are reported as this base plus the library's own code.
    static constexpr int MessageBase = 100;

protected:
    /// Makes the decompressor read its bytes from this file, through its block buffer.
    void SetIJGSource();
    /// Gives the decompressor the error manager that reports the library's messages on this
    /// image and unwinds from a fatal one.
    void SetIJGError();

private:
    friend struct IJGCallbacks;
    using Step = void (jImageJPEG::*)();
    // Runs one step of the library with its error exit armed; false when the library raised an
    // error (already reported), the decompressor then destroyed.
    bool Guarded(Step step);
    void StartStep();
    void DecodeStep();
    void Destroy();
    void TakePalette(RGBQUAD* palette);
    void DrawPicture(int x, int y, const Visible& v);
    // The EXIF orientation (1 to 8) of the markers the library kept; 1 without one.
    int ReadOrientation() const;
    // Turns the picture as stored (`stored`, `pixelBytes` per pixel) upright into `picture`.
    void Orient(const unsigned char* stored, int pixelBytes);
    int PixelBytes() const { return fourColours ? 4 : 1; }
    // Four colours, as decoded, to blue, green, red and a spare byte, in place.
    void ToRGB(unsigned char* pixels, size_t count) const;
    // The target's colours are the ones the picture was quantized to.
    bool QuantizedForTarget() const;

    std::unique_ptr<unsigned char[]> errorMemory;  // the error manager record
    jDecodedBlock picture;                         // the decoded picture upright, top row first:
                                                   // indices, or blue, green, red and a spare byte
    jDecodedBlock stored;                          // the picture as stored, when it is turned
    bool created;                                  // the decompressor exists
    bool decoded;                                  // `picture` holds the whole picture
    bool failed;                                   // the library failed on this header's picture
    bool endReported;                              // the file's end was reported for this picture
    bool unsupported;                              // a colour space without an RGB palette
    bool tooLarge;                                 // more pixels than the reader decodes
    bool fourColours = false;                      // CMYK or YCCK, converted to RGB
    bool inverted = false;                         // the four colours stored inverted (Adobe)
    int orientation = 1;                           // the EXIF orientation applied
    bool mapToTarget;                              // quantized to the target's colours
    const jBitmap* mappedTarget;
    int16_t mappedVersion;
};
