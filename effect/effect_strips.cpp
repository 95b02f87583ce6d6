// The strips base: the memory, the lists and the steps that the blinds and the weave share.
#include "effect/effect_strips.h"

#include <new>

jEffectStrips::jEffectStrips()
    : steps(0),
      fromStrips(0),
      toStrips(0),
      fromList(nullptr),
      toList(nullptr),
      fromStripEdges(nullptr),
      toStripEdges(nullptr),
      fromStripSteps(nullptr),
      toStripSteps(nullptr),
      fromDelays(nullptr),
      toDelays(nullptr) {}

// Both strip counts must be set before the call, as they size the arrays. A call replaces the
// arrays of the one before, so edges, moves and delays are written only afterwards.
bool jEffectStrips::AllocRects(bool delays) {
    const size_t sizes[2] = {size_t(fromStrips), size_t(toStrips)};
    bool ok = true;
    for (int side = 0; side < 2; ++side) {
        const size_t n = sizes[side];
        listMemory[side].reset(new (std::nothrow) RECT[n]());
        edgeMemory[side].reset(new (std::nothrow) int32_t[n][4]());
        // Slots 0 and 1 hold the two sides' edges, slots 2 and 3 their moves.
        edgeMemory[side + 2].reset(new (std::nothrow) int32_t[n][4]());
        delayMemory[side].reset(delays ? new (std::nothrow) int16_t[n]() : nullptr);
        ok = ok && listMemory[side] && edgeMemory[side] && edgeMemory[side + 2] && (!delays || delayMemory[side]);
    }
    if (!ok) {
        Error(jErrOutOfMemory, nullptr);
        // One failed allocation drops all the arrays, so the pointers taken below never name half
        // a set.
        for (auto& m : listMemory) m.reset();
        for (auto& m : edgeMemory) m.reset();
        for (auto& m : delayMemory) m.reset();
        // Sends the next Cycle straight to its last-step branch, before it can touch the null
        // arrays.
        steps = 0;
    }
    fromList = listMemory[0].get();
    toList = listMemory[1].get();
    fromStripEdges = edgeMemory[0].get();
    toStripEdges = edgeMemory[1].get();
    fromStripSteps = edgeMemory[2].get();
    toStripSteps = edgeMemory[3].get();
    fromDelays = delayMemory[0].get();
    toDelays = delayMemory[1].get();
    return ok;
}

void jEffectStrips::MakeLists() {
    // Clipped to the area: a wave's early strips travel on past their ends.
    const RECT area = Area();
    if (fromSprite) {
        fromCount = ListPieces(fromStripEdges, fromStrips, area, fromList, true);
        fromRects = fromList;
    }
    if (toSprite) {
        toCount = ListPieces(toStripEdges, toStrips, area, toList, true);
        toRects = toList;
    }
}

// With steps at 3, two calls move the strips and the third shows the to-sprite whole, which also
// covers what rounded-down moves left over.
void jEffectStrips::Cycle(DWORD) {
    if (steps <= 1) {
        ShowToWhole();
        steps = 0;
        return;
    }
    if (fromSprite) AdvancePieces(fromStripEdges, fromStripSteps, fromStrips, fromDelays);
    if (toSprite) AdvancePieces(toStripEdges, toStripSteps, toStrips, toDelays);
    // Listed after the moves, as jSpriteFX compares these lists with the copies it took before the
    // call.
    MakeLists();
    --steps;
}
