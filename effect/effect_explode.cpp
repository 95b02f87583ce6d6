/*
 * Moves one box and four bands around it, as 16.16 edges relative to the transition rectangle's
 * corner. In an explosion the box shows the to-sprite and grows from the centre while the
 * from-sprite's bands retreat; an implosion swaps the roles and the directions. Initialize sets
 * the edges and their moves, Cycle applies and lists them, and the last step ends the run with the
 * to-sprite whole.
 */
#include "effect/effect_explode.h"

#include <algorithm>
#include <cstring>

#include "effect/sprite_fx.h"

jEffectExplode::jEffectExplode()
    : steps(0), fromBoxes(0), toBoxes(0), fromBoxList{}, toBoxList{}, halfWidth(0), halfHeight(0) {
    SetObjectID("EXPL");
    std::memset(fromBoxEdges, 0, sizeof fromBoxEdges);
    std::memset(toBoxEdges, 0, sizeof toBoxEdges);
    std::memset(fromBoxSteps, 0, sizeof fromBoxSteps);
    std::memset(toBoxSteps, 0, sizeof toBoxSteps);
}

void jEffectExplode::Initialize(jSpriteFX* transition) {
    if (!transition) return;
    Begin(transition);
    const int w = AreaWidth(), h = AreaHeight();
    if (w <= 0 || h <= 0) {
        stepInterval = 0;  // nothing to show: finished at the first step
        return;
    }
    // The left bit alone decides: a path without it, even 0, explodes.
    const bool implode = params.path & jFXLeft;
    params.path = implode ? jFXLeft : jFXRight;

    stepInterval = FrameInterval();
    int32_t count = std::max<int32_t>(int32_t(params.duration) / int32_t(stepInterval), 1);
    // At most one step per pixel of half the longer side, so the edges along it move by about a
    // pixel or more: a 64 by 48 area gets no more than 32 steps.
    count = std::max<int32_t>(std::min<int32_t>(count, std::max(w, h) / 2), 1);
    steps = int16_t(count);
    stepInterval = DWORD(params.duration / steps);
    if (stepInterval == 0) stepInterval = 1;

    halfWidth = w * 32768;
    halfHeight = h * 32768;
    const int32_t dx = halfWidth / steps, dy = halfHeight / steps;
    const int32_t W = w * jFixedOne, H = h * jFixedOne;
    std::memset(fromBoxEdges, 0, sizeof fromBoxEdges);
    std::memset(toBoxEdges, 0, sizeof toBoxEdges);
    // Each band below sets a single move and relies on its other three being 0, so moves left from
    // an earlier run must go.
    std::memset(fromBoxSteps, 0, sizeof fromBoxSteps);
    std::memset(toBoxSteps, 0, sizeof toBoxSteps);
    auto set = [](int32_t* e, int32_t l, int32_t t, int32_t r, int32_t b) {
        e[0] = l, e[1] = t, e[2] = r, e[3] = b;
    };
    if (implode) {
        set(fromBoxEdges[0], 0, 0, W, H);
        set(fromBoxSteps[0], dx, dy, -dx, -dy);
        set(toBoxEdges[0], 0, 0, W, 0);  // top, bottom edge moving down
        toBoxSteps[0][3] = dy;
        set(toBoxEdges[1], 0, 0, 0, H);  // left
        toBoxSteps[1][2] = dx;
        set(toBoxEdges[2], W, 0, W, H);  // right
        toBoxSteps[2][0] = -dx;
        set(toBoxEdges[3], 0, H, W, H);  // bottom
        toBoxSteps[3][1] = -dy;
        fromBoxes = 1;
        toBoxes = 4;
    } else {
        set(toBoxEdges[0], halfWidth, halfHeight, halfWidth, halfHeight);
        set(toBoxSteps[0], -dx, -dy, dx, dy);
        set(fromBoxEdges[0], 0, 0, W, halfHeight);  // top
        fromBoxSteps[0][3] = -dy;
        set(fromBoxEdges[1], 0, 0, halfWidth, H);  // left
        fromBoxSteps[1][2] = -dx;
        set(fromBoxEdges[2], halfWidth, 0, W, H);  // right
        fromBoxSteps[2][0] = dx;
        set(fromBoxEdges[3], 0, halfHeight, W, H);  // bottom
        fromBoxSteps[3][1] = dy;
        fromBoxes = 4;
        toBoxes = 1;
    }
    // Before the first step the from-sprite fills the rectangle.
    fromBoxList[0] = Area();
    if (fromSprite) {
        fromCount = 1;
        fromRects = fromBoxList;
    }
    // The to-sprite's pieces have no area before the first step, in either direction.
    toCount = 0;
    toRects = nullptr;
}

int16_t jEffectExplode::StepBoxes(int32_t (*edges)[4], int32_t (*moves)[4], int used, RECT* list) {
    AdvancePieces(edges, moves, used);
    return ListPieces(edges, used, Area(), list);
}

void jEffectExplode::Cycle(DWORD) {
    // The count includes the final step, which shows the to-sprite whole instead of moving the
    // boxes, so what truncating dx and dy lost does not remain on show.
    if (steps > 1) {
        if (fromSprite) {
            fromCount = StepBoxes(fromBoxEdges, fromBoxSteps, fromBoxes, fromBoxList);
            fromRects = fromCount ? fromBoxList : nullptr;
        }
        if (toSprite) {
            toCount = StepBoxes(toBoxEdges, toBoxSteps, toBoxes, toBoxList);
            toRects = toCount ? toBoxList : nullptr;
        }
        --steps;
        return;
    }
    if (toSprite) {
        // A copy in the effect's own list, not a pointer to the sprite's rectangle as in
        // ShowToWhole.
        toBoxList[0] = toSprite->rect;
        toCount = 1;
        toRects = toBoxList;
    }
    if (fromSprite) {
        fromCount = 0;
        fromRects = nullptr;
    }
    stepInterval = 0;
    steps = 0;
}
