/// \file
/// What the readers of picture files share: one report per header read (a refusal with the file's
/// name, or damage in the pixel data, however often it is drawn), the decode budget checked
/// before a picture is decoded, the 256-entry colour table, reading a header
/// again where it was found, the steps every ReadFrame begins with, and the answers of a reader
/// that writes nothing and carries no transparency or translation of its own.
#pragma once

#include <cstdint>
#include <memory>

#include "image/image.h"

/// The base of every picture reader (BMP, PCX, GIF, FLIC, JPEG, AVI, PNG): what they share,
/// so that a reader writes only its header and pixel decoding.
class jImageReader : public jImage {
public:
    jImageReader();
    /// Closes the file if it is still open: the pixels are read from it frame after frame.
    ~jImageReader() override;

    ///@{
    /// Nothing is written: each reports jErrNotImplemented and returns 0.
    int WriteHeader() override;
    long WriteFrame(int x, int y, const RECT* clip) override;
    ///@}
    /// Nothing depends on the target's colours between frames: each frame converts afresh.
    void ColorChange() override;
    ///@{
    /// A still picture keeps no transparency or translation of its own (a bitmap built from it
    /// gets them instead): each reports jErrNotImplemented and changes nothing.
    void SetTransparent(int on) override;
    void SetTransparentColor(unsigned long color) override;
    void SetTranslate(int on) override;
    ///@}

    std::unique_ptr<RGBQUAD[]> paletteMemory;  ///< the 256-entry colour table `palette` points at
    int32_t headerStart;                       ///< file position where the header was found

protected:
    /// Reports `code` with the file's name (and `why`, what the file is that cannot be read) and
    /// returns false: `return Refuse(jErrFileType, "32-bit BMP with masks other than 8-8-8");`.
    bool Refuse(int code, const char* why = nullptr);
    /// Reports damaged or missing pixel data once per header read, however often it is drawn.
    void ReportDamage(int code);
    /// Begins a header read: the old header is forgotten and the damage report re-armed, and the
    /// file is placed at the header: at `at` when the header is read `again` (wherever drawing
    /// has left the file), else where the file stands. The header's position, or -1 (a closed
    /// file is reported as jErrFileRead).
    long BeginHeader(bool again, long at);
    /// The colour table, zeroed when first used; null after reporting jErrOutOfMemory.
    RGBQUAD* PaletteTable();
    /// The frame brings `table` as its colours (null: none).
    void ShowPalette(RGBQUAD* table);
    /// What every ReadFrame does first: reads the header if need be, checks the target and finds
    /// what of the frame at (x, y) is visible in `clip`. 1: draw `v`; 0: nothing is visible, or
    /// the part was copied from the dithered whole (DrawDitheredPart); -1: failed (reported).
    int BeginFrame(int x, int y, const RECT* clip, Visible& v);
    /// SeekFrame of a single picture: the file is placed at its pixel data. 0, or -1 when closed.
    long SeekPicture(long pixelOffset);
};
