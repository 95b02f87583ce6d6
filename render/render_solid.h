/// \file
/// A renderer that fills its rectangle with one colour; the director's background is one.
#pragma once

#include "render/renderer.h"

class jRenderSolid : public jRenderer {
public:
    explicit jRenderSolid(const RECT* r);

    void SetColor(const RGBQUAD* c);
    void SetColor(unsigned char red, unsigned char green, unsigned char blue);

    void Added() override;
    void Draw(const RECT* rects, int count) override;
    void ColorChange() override;

    RGBQUAD color;
    uint32_t colorIndex;  ///< palette index in the low byte
    int16_t seenVersion;  ///< director's colorVersion when colorIndex was found; -1 until then
};
