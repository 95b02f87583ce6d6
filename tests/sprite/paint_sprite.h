// A sprite that fills its rectangle with one palette index, for tests that look at the window:
// what it shows is known without any image reader. Counts its steps.
#pragma once

#include "core/rect.h"
#include "render/director.h"
#include "sprite/sprite.h"

class PaintSprite : public jSprite {
public:
    PaintSprite(RECT area, BYTE index, DWORD stepEvery = 0) : color(index) {
        rect = hitRect = area;
        posX = area.left;
        posY = area.top;
        interval = stepEvery;
        stepInterval = stepEvery;
    }
    void Draw(const RECT* rects, int count) override {
        if ((flags & jSpriteHidden) || !director) return;
        for (int i = 0; i < count; ++i) {
            if (!Overlaps(rects[i], rect)) continue;
            RECT part = Intersection(rects[i], rect);
            director->Fill(color, &part, 1);
            drawn += long(part.right - part.left) * (part.bottom - part.top);
        }
    }
    void Cycle(DWORD late) override {
        ++steps;
        jSprite::Cycle(late);
        interval = stepInterval;
    }
    // An image sprite exposes whether it shows a pixel; this one is opaque everywhere.
    BYTE color;
    DWORD stepInterval;
    int steps = 0;
    long drawn = 0;  // pixels filled so far
};
