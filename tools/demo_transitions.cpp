#include "tools/demo_transitions.h"

#include <iterator>

namespace {

struct Change {
    jFXType type;
    int path;
};

// The effects the backdrop changes by, in turn.
const Change changes[] = {
    {jFXWipe, jFXRight},           {jFXSplitBlind, jFXVertical | jFXRight}, {jFXSweep1, jFXRight},
    {jFXSlide, jFXDown},           {jFXWeaveWave, jFXVertical},             {jFXExplode, jFXRight},
    {jFXBlind, jFXLeft},           {jFXWipe, jFXHorizontal | jFXRight},     {jFXSweep4, jFXLeft},
    {jFXPaletteFade, jFXRight},    {jFXWipe, jFXLeft | jFXUp},              {jFXWeave, jFXDown},
    {jFXSweep2, jFXLeft},          {jFXExplode, jFXLeft},                   {jFXCut, 0},
    {jFXSlide, jFXLeft},           {jFXWipe, jFXVertical | jFXLeft},        {jFXBlind, jFXDown},
};

}  // namespace

BackdropChanger::BackdropChanger(jDirector& director, jSprite* shown, jSprite* other)
    : stage(director), backdrops{shown, other}, fx(new jSpriteFX) {
    interval = changeEvery;
    hitMask = 0;
    zLevel = -1;  // draws nothing
    // Held here as well, so that neither the lists nor the transition ever delete them.
    ++shown->useCount;
    ++other->useCount;
    ++fx->useCount;
}

BackdropChanger::~BackdropChanger() {
    stage.Remove(fx);
    --fx->useCount;
    delete fx;  // lets go of a backdrop it still holds
    for (jSprite* backdrop : backdrops) {
        stage.Remove(backdrop);
        --backdrop->useCount;
        delete backdrop;
    }
}

void BackdropChanger::Cycle(DWORD) {
    if (fx->pending) return;  // the last change is still going on
    const Change& change = changes[next];
    next = (next + 1) % int(std::size(changes));
    jSprite* from = backdrops[current];
    current = 1 - current;
    fx->Transition(from, backdrops[current], change.type, jFXPath(change.path), duration);
}
