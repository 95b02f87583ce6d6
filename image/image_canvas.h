/// \file
/// What the readers of animations share: a private 8-bit canvas that keeps the picture from frame
/// to frame, the image's transparency and translation handed on to it, and the copy of its
/// visible part into the target with the blitter those settings pick.
#pragma once

#include <cstdint>
#include <memory>

#include "image/image_reader.h"

/// The base of the animation readers (GIF, FLIC, AVI): frames are decoded into a canvas of
/// the image's size, which is then copied into the target.
class jImageCanvas : public jImageReader {
public:
    /// The target must have 8 bits per pixel in one plane: the canvas is copied index for index.
    int SetBitmap(jBitmap* bitmap) override;
    /// The target's colours changed: a translating canvas maps its colours to them again.
    void ColorChange() override;
    ///@{
    /// The setting for the image and its canvas.
    void SetTransparent(int on) override;
    void SetTransparentColor(unsigned long color) override;
    ///@}
    /// The canvas's answer (0 before the first frame).
    int IsTransparentColor(const RECT* area) override;
    /// Translated, the canvas's colours are no longer the director's: paletteChanged says so.
    void SetTranslate(int on) override;
    /// Not supported: reports "Not implemented:SetVideoDirect()".
    void SetVideoDirect(int on);

    std::unique_ptr<jBitmap> canvas;  ///< the animation's picture
    int32_t decodedFrame;             ///< the frame the canvas holds; -1 for none
    int16_t seeking;                  ///< frames are decoded only to reach another one: nothing is drawn

protected:
    jImageCanvas();
    /// Refuses the file: reported (with `why`, what the file is, when given), and the header is
    /// not read again until the file is closed.
    bool Refused(int code, const char* why = nullptr);
    /// A new canvas of `width` × `height` with the image's settings; false when it cannot be had.
    bool NewCanvas(int width, int height);
    /// After a frame was decoded, when no transparent colour was chosen: the top-left pixel's.
    void TakeAutoColor();
    /// Copies what of the canvas placed at (x, y) lies in the area (target coordinates) into the
    /// target, limited to the target.
    void DrawCanvas(int x, int y, int64_t left, int64_t top, int64_t right, int64_t bottom);
    /// Positions the file at `at`, its very end included (a memory file's end is reachable only
    /// by moving the read pointer).
    void SeekTo(int64_t at);

    bool refused;  ///< the header failed: nothing is read or reported again until Close
};
