#include "effect/effect_blind.h"

#include <algorithm>

#include "effect/sprite_fx.h"

jEffectBlind::jEffectBlind() : slatSize(0) { SetObjectID("EBLD"); }

void jEffectBlind::Initialize(jSpriteFX* transition) {
    if (!transition) return;
    Begin(transition);
    steps = 0;
    const int w = AreaWidth(), h = AreaHeight();
    if (w < 1 || h < 1) return;  // stepInterval 0: finished at the first step
    const int type = params.type;
    const bool split = type == jFXWipe || type == jFXSplitBlind;
    int path = params.path;
    if (split) path = ((path & jFXHorizontal) ? 16 : 32) + ((path & jFXLeft) ? 1 : 2);
    params.path = int16_t(path);
    const bool across = path & jFXHorizontal;  // vertical slats: the width is cut

    int slat = type == jFXWipe ? (across ? w : h) : params.grainSize;
    if (slat < 1) slat = across ? w / 8 : h / 8;
    slat = std::max(1, std::min(slat, across ? w : h));
    slatSize = int16_t(slat);

    stepInterval = FrameInterval();
    int32_t count = int32_t(params.duration) / int32_t(stepInterval);
    count = std::max<int32_t>(1, std::min<int32_t>(count, slatSize));
    steps = int16_t(count);
    stepInterval = DWORD(params.duration / steps);
    if (stepInterval == 0) stepInterval = 1;

    // The cut dimension; the other coordinates of every strip span the whole rectangle.
    const bool vertical = split ? across : (path & (jFXLeft | jFXRight)) != 0;
    const int dimension = vertical ? w : h;
    const int other = vertical ? h : w;
    const int n = std::max(1, dimension / slatSize);
    const int32_t P = int32_t(int64_t(dimension) * jFixedOne / n);
    const int32_t d = P / steps;
    // Slat boundary k; the last at the dimension itself, which n × P falls short of when P was
    // rounded down (the last column or row would be left out).
    auto at = [&](int k) { return k == n ? dimension * jFixedOne : k * P; };
    fromStrips = toStrips = int16_t(n);

    // Sets strip k's span along the cut dimension (and the whole of the other) and its moves.
    auto set = [&](int32_t (*edges)[4], int32_t (*moves)[4], int k, int32_t lo, int32_t hi, int32_t moveLo, int32_t moveHi) {
        const int32_t full = other * jFixedOne;
        if (vertical) {
            edges[k][0] = lo, edges[k][1] = 0, edges[k][2] = hi, edges[k][3] = full;
            moves[k][0] = moveLo, moves[k][1] = 0, moves[k][2] = moveHi, moves[k][3] = 0;
        } else {
            edges[k][0] = 0, edges[k][1] = lo, edges[k][2] = full, edges[k][3] = hi;
            moves[k][0] = 0, moves[k][1] = moveLo, moves[k][2] = 0, moves[k][3] = moveHi;
        }
    };

    if (split) {
        stepInterval *= 2;
        steps = int16_t((steps + 1) / 2);
        const bool opening = path & jFXRight;
        if (opening)
            fromStrips = int16_t(n + 1);
        else
            toStrips = int16_t(n + 1);
        if (!AllocRects(false)) return;
        const int32_t half = P / 2;
        if (opening) {
            set(fromStripEdges, fromStripSteps, 0, 0, half, 0, -d);
            for (int k = 1; k < n; ++k) set(fromStripEdges, fromStripSteps, k, k * P - half, k * P + half, d, -d);
            set(fromStripEdges, fromStripSteps, n, n * P - half, at(n), d, 0);
            for (int k = 0; k < n; ++k) set(toStripEdges, toStripSteps, k, k * P + half, k * P + half, -d, d);
        } else {
            for (int k = 0; k < n; ++k) set(fromStripEdges, fromStripSteps, k, at(k), at(k + 1), d, -d);
            set(toStripEdges, toStripSteps, 0, 0, 0, 0, d);
            for (int k = 1; k < n; ++k) set(toStripEdges, toStripSteps, k, k * P, k * P, -d, d);
            set(toStripEdges, toStripSteps, n, at(n), at(n), -d, 0);
        }
    } else {
        if (!AllocRects(false)) return;
        // Vertical slats' boundaries lie half a pixel further, so truncation rounds them.
        const int32_t nudge = vertical ? jFixedOne / 2 : 0;
        auto edge = [&](int k) { return k == 0 ? 0 : at(k) + nudge; };
        const bool fromStart = (path & jFXRight) || (!(path & jFXLeft) && (path & jFXDown));
        for (int k = 0; k < n; ++k) {
            const int32_t lo = edge(k), hi = edge(k + 1);
            if (fromStart) {  // uncovered from each slat's left (or top) edge
                set(fromStripEdges, fromStripSteps, k, lo, hi, d, 0);
                set(toStripEdges, toStripSteps, k, lo, lo, 0, d);
            } else {  // from its right (or bottom) edge
                set(fromStripEdges, fromStripSteps, k, lo, hi, 0, -d);
                set(toStripEdges, toStripSteps, k, hi, hi, -d, 0);
            }
        }
    }
    MakeLists();
}
