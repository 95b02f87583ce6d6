/*
 * Holds what transition effects share: a copy of the parameter record, the two sprites and the
 * lists of rectangles each is drawn in. Begin starts an effect's Initialize; effects made of
 * moving pieces then shift 16.16 edges with AdvancePieces and have ListPieces turn them into pixel
 * rectangles. ShowToWhole ends the run with stepInterval 0.
 */
#include "effect/effect.h"

#include <algorithm>

#include "core/rect.h"
#include "effect/sprite_fx.h"

jEffect::jEffect()
    : lastStepTime(0),
      stepInterval(0),
      toCount(0),
      toRects(nullptr),
      fromCount(0),
      fromRects(nullptr),
      fromSprite(nullptr),
      toSprite(nullptr),
      fx(nullptr),
      params{},
      listsChanged(1) {
    SetObjectID("EFCT");
}

jEffect::~jEffect() = default;

void jEffect::Begin(jSpriteFX* transition) {
    fx = transition;
    params = *transition->params;
    if (params.duration < 0) params.duration = 0;
    fromSprite = params.fromSprite;
    toSprite = params.toSprite;
    fromCount = toCount = 0;
    fromRects = toRects = nullptr;
}

RECT jEffect::Area() const { return fx ? fx->rect : RECT{0, 0, 0, 0}; }

int jEffect::AreaWidth() const {
    RECT r = Area();
    return r.right > r.left ? std::min(r.right - r.left, 32767) : 0;  // 16.16 needs it below 2^15
}

int jEffect::AreaHeight() const {
    RECT r = Area();
    return r.bottom > r.top ? std::min(r.bottom - r.top, 32767) : 0;
}

void jEffect::ShowToWhole() {
    if (toSprite) {
        toCount = 1;
        // Points at the sprite's own rectangle, so the list follows the sprite and needs it alive.
        toRects = &toSprite->rect;
    }
    if (fromSprite) {
        fromCount = 0;
        fromRects = nullptr;
    }
    stepInterval = 0;
}

int16_t jEffect::ListPieces(const int32_t (*edges)[4], int count, const RECT& area, RECT* list, bool clip) {
    int16_t listed = 0;
    for (int k = 0; k < count; ++k) {
        RECT r{int16_t(jFixedFloor(edges[k][0]) + area.left), int16_t(jFixedFloor(edges[k][1]) + area.top),
               int16_t(jFixedFloor(edges[k][2]) + area.left), int16_t(jFixedFloor(edges[k][3]) + area.top)};
        // Clipping comes before the test for emptiness: a piece wholly outside the area becomes
        // empty or inverted here and is then dropped.
        if (clip) r = Intersection(r, area);
        if (r.left < r.right && r.top < r.bottom) list[listed++] = r;
    }
    return listed;
}

void jEffect::AdvancePieces(int32_t (*edges)[4], int32_t (*const moves)[4], int count, int16_t* delays) {
    for (int k = 0; k < count; ++k) {
        if (delays) {
            // A delay of 2 goes to 1, 0 and -1, so the piece first moves at the third call; the
            // count stops at -1.
            if (delays[k] > -1) --delays[k];
            if (delays[k] >= 0) continue;
        }
        for (int i = 0; i < 4; ++i) edges[k][i] += moves[k][i];
    }
}
