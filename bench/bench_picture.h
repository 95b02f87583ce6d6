// What the stage benchmarks share: a window procedure that does nothing of its own, and a sprite
// that shows a bitmap with BlitS, as a picture sprite without a reader would.
#pragma once

#include "bitmap/bitmap.h"
#include "platform/window.h"
#include "render/director.h"
#include "sprite/sprite.h"

inline LRESULT StageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(window, message, wParam, lParam);
}

class Picture : public jSprite {
public:
    Picture(jBitmap* shown, int x, int y) : bitmap(shown) {
        rect = hitRect = RECT{int16_t(x), int16_t(y), int16_t(x + shown->width), int16_t(y + shown->height)};
        posX = int16_t(x);
        posY = int16_t(y);
    }
    void Draw(const RECT* rects, int count) override {
        if (flags & jSpriteHidden) return;
        for (int i = 0; i < count; ++i) bitmap->BlitS(director, &rects[i], rects[i].left - rect.left, rects[i].top - rect.top);
    }
    jBitmap* bitmap;
};
