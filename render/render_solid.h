/// \file
/// A renderer that fills its rectangle with one colour; the director's background is one.
#pragma once

#include "render/renderer.h"

/// A rectangle of one colour, drawn with the director's nearest palette entry, which it finds
/// again when the director's colours change.
class jRenderSolid : public jRenderer {
public:
    /// A black rectangle over `r` (null: an empty one), in back-buffer pixels.
    explicit jRenderSolid(const RECT* r);

    ///@{
    /// The colour to fill with; on a stage the rectangle is redrawn in it at once.
    void SetColor(const RGBQUAD* c);
    void SetColor(unsigned char red, unsigned char green, unsigned char blue);
    ///@}

    void Added() override;
    void Draw(const RECT* rects, int count) override;
    void ColorChange() override;

    RGBQUAD color;  ///< the colour asked for
    uint32_t colorIndex;  ///< palette index in the low byte
    int16_t seenVersion;  ///< director's colorVersion when colorIndex was found; -1 until then
};
