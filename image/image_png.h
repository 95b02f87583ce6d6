/// \file
/// PNG pictures through libpng. An animated PNG shows its first picture, and its first header
/// read warns (once) that it is animated and only that frame is shown. Palette pictures of 1, 2,
/// 4 and 8 bits are drawn as indices with their own colours; grey and true-colour ones (8 and 16
/// bits, with or without alpha, interlaced or not) are reduced to the target's colours as
/// true-colour BMPs are. Transparency: a pixel whose alpha is below one half is transparent.
/// Palette entries of such alpha become the image's transparent colour (the first of them, when
/// several are); in a true-colour picture such pixels are drawn as the target's colour nearest to
/// black, which is then the transparent colour, and opaque pixels that would take that colour
/// take the nearest other one. With transparency on, transparent pixels are not drawn at all.
/// A file with an alpha channel or a tRNS chunk says for itself what is transparent, nothing
/// perhaps (an RGBA picture all of whose pixels are opaque is an opaque picture): it never takes
/// the automatic top-left transparent colour. A grey or colour key beyond the picture's depth
/// (key 255 in a 1-bit grey picture) matches no pixel, as libpng has it.
/// The picture is decoded once into a copy that every later draw reads from; one with an alpha
/// channel or a key as its header is read, since only its pixels tell whether any is clear.
#pragma once

#include <cstdint>
#include <memory>

#include "image/image_reader.h"

/// The PNG reader.
class jImagePNG : public jImageReader {
public:
    jImagePNG();
    ~jImagePNG() override;

    /// Reads the header; read again, it starts afresh where the header was first found.
    int ReadHeader() override;
    /// Decodes the picture on the first call after ReadHeader (a damaged one as far as it reads),
    /// then draws from the decoded copy.
    long ReadFrame(int x, int y, const RECT* clip) override;
    /// Nothing to position: the picture is decoded once. 0, or -1 when the file is closed.
    long SeekFrame(long frame, jSeekFlags how) override;
    ///@{
    /// Transparency is the image's own (its alpha), so both are kept as for any image.
    void SetTransparent(int on) override;
    void SetTransparentColor(unsigned long color) override;
    ///@}

private:
    friend struct PngCallbacks;
    struct Decoder;  // libpng's records and where a failed step unwinds to
    using Step = void (jImagePNG::*)();
    // Runs one step of libpng; false when libpng failed (its message in `failure`).
    bool Guarded(Step step);
    void HeaderStep();
    void DecodeStep();
    void Destroy();
    bool Decode();
    void DrawIndices(int x, int y, const Visible& v);
    void DrawColours(int x, int y, const Visible& v);
    // The target's entries that transparent pixels, and opaque ones that would land on that
    // entry, are drawn as.
    void ChooseKeyEntries();

    std::unique_ptr<Decoder> decoder;
    jDecodedBlock picture;  // indices, or blue, green, red, alpha; top row first
    bool paletted = false;
    bool hasAlpha = false;   // some pixel is transparent (true colour) or some entry is (palette)
    bool decoded = false;
    bool failed = false;     // libpng failed on this header's picture (reported)
    int passes = 1;          // of the interlacing
    bool entryClear[256] = {};  // palette entries of alpha below one half
    BYTE clearEntry = 0;        // the first of them: the one they are all drawn as
    const jBitmap* keyTarget = nullptr;  // what keyIndex and keyOther were chosen for
    int16_t keyVersion = 0;
    BYTE keyIndex = 0, keyOther = 0;
    char failure[160] = {};  // libpng's last error message
};
