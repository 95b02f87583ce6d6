/*
 * Cuts the transition rectangle into strips and gives each a from piece and a to piece that share
 * one moving edge. Initialize settles direction, strip count and step length, then fills the
 * base's arrays and lists the starting pieces; the inherited Cycle does the rest. The step count
 * is set before the allocation, which clears it on failure.
 */
#include "effect/effect_weave.h"

#include <algorithm>

#include "effect/sprite_fx.h"

jEffectWeave::jEffectWeave() : stripSize(0), divisions(0) { SetObjectID("EWEV"); }

void jEffectWeave::Initialize(jSpriteFX* transition) {
    if (!transition) return;
    Begin(transition);
    steps = 0;
    const int w = AreaWidth(), h = AreaHeight();
    if (w < 1 || h < 1) return;

    int path = params.path;
    if (path != 1 && path != 2 && path != 4 && path != 8 && path != 16 && path != 32) path = 32;
    // Combined directions have become 32 by now. A lone one gains a strip bit, 1 becoming 33 and 4
    // becoming 20, so a bare 16 or 32 below means no direction.
    path |= (path == 1 || path == 2 || path == 32) ? 32 : 16;
    params.path = int16_t(path);
    const bool vertical = path & jFXVertical;  // vertical strips: the width is cut
    const int cut = vertical ? w : h, length = vertical ? h : w;

    divisions = int16_t(params.intervals >= 1 ? params.intervals : 32);
    int size = params.grainSize >= 1 ? params.grainSize : cut / divisions;
    stripSize = int16_t(std::max(1, std::min(size, cut)));

    stepInterval = FrameInterval();
    int32_t count = int32_t(params.duration) / int32_t(stepInterval);
    count = std::min<int32_t>(count, (path & (jFXHorizontal | jFXRight | jFXLeft)) ? w : h);
    steps = int16_t(std::max<int32_t>(count, 1));
    stepInterval = DWORD(params.duration / steps);
    if (stepInterval == 0) stepInterval = 1;

    const int n = std::max(1, cut / stripSize);
    fromStrips = toStrips = int16_t(n);
    // The pitch shares out the remainder: a cut of 100 with strips of 30 gives 3 strips of about
    // 33.33 pixels.
    const int32_t P = int32_t(int64_t(cut) * jFixedOne / n);
    const bool wave = params.type == jFXWeaveWave;
    const bool twoSided = path == 16 || path == 32;
    int32_t d;
    if (wave) {
        d = int32_t(int64_t(length) * jFixedOne / n);
        // A strip needs n moves after its delay. With 32 strips the longest delay is 31, so 31 +
        // 32 moves and the closing step make 64; two-sided, 15 + 32 + 1 make 48.
        const int32_t waveSteps = twoSided ? n + n / 2 : 2 * n;
        steps = int16_t(std::min<int32_t>(waveSteps, 32767));
        stepInterval = DWORD(params.duration / steps);
        if (stepInterval == 0) stepInterval = 1;
    } else {
        d = int32_t(int64_t(length) * jFixedOne / steps);
    }
    if (!AllocRects(true)) return;

    // Strip k across the cut; boundaries after the first lie half a pixel further.
    const int32_t full = length * jFixedOne;
    auto boundary = [&](int k) { return k == 0 ? 0 : k * P + jFixedOne / 2; };
    // Edge indices: across the cut (lo, hi) and along the strip (start, far end).
    const int lo = vertical ? 0 : 1, hi = vertical ? 2 : 3, start = vertical ? 1 : 0, end = vertical ? 3 : 2;
    for (int k = 0; k < n; ++k) {
        const bool even = k % 2 == 0;
        for (int32_t(*e)[4] : {fromStripEdges, toStripEdges}) {
            e[k][lo] = boundary(k);
            e[k][hi] = boundary(k + 1);
        }
        fromStripEdges[k][start] = 0;
        fromStripEdges[k][end] = full;
        // The from piece's start and the to piece's end move together, so no gap opens: at 10
        // pixels a step, three moves give the to-sprite 0 to 30. Odd strips mirror this.
        if (even) {
            fromStripSteps[k][start] = d;
            toStripEdges[k][start] = toStripEdges[k][end] = 0;
            toStripSteps[k][end] = d;
        } else {
            fromStripSteps[k][end] = -d;
            toStripEdges[k][start] = toStripEdges[k][end] = full;
            toStripSteps[k][start] = -d;
        }
        int16_t delay = 0;
        if (wave) {
            if (twoSided)
                delay = int16_t(std::min(k, n - 1 - k));  // from both outer strips to the middle
            else if (path & (jFXLeft | jFXUp))
                delay = int16_t(n - 1 - k);  // from the last strip
            else
                delay = int16_t(k);
        }
        fromDelays[k] = toDelays[k] = delay;
    }
    MakeLists();
}
