#include "tools/demo_transitions.h"

#include <iterator>

namespace {

struct Step {
    jFXType type;
    int path;
};

// The effects the scenes change by, in turn.
const Step changes[] = {
    {jFXSweep1, jFXRight},        {jFXSplitBlind, jFXVertical | jFXRight}, {jFXWeaveWave, jFXVertical},
    {jFXWipe, jFXRight},          {jFXBlind, jFXLeft},                     {jFXSweep4, jFXLeft},
    {jFXWeave, jFXDown},          {jFXExplode, jFXRight},                  {jFXSlide, jFXDown},
    {jFXWipe, jFXHorizontal | jFXRight}, {jFXSweep2, jFXLeft},             {jFXBlind, jFXDown},
};

}  // namespace

BackdropChanger::BackdropChanger(jDirector& director, jSprite* shown, jSprite* other, int first)
    : stage(director), backdrops{shown, other}, next(first % int(std::size(changes))), fx(new jSpriteFX) {
    // Held here as well, so that neither the lists nor the transition ever delete them.
    ++shown->useCount;
    ++other->useCount;
    ++fx->useCount;
}

BackdropChanger::~BackdropChanger() {
    stage.Remove(fx);
    --fx->useCount;
    delete fx;  // lets go of a sprite it still holds
    for (jSprite* backdrop : backdrops) {
        stage.Remove(backdrop);
        --backdrop->useCount;
        delete backdrop;
    }
}

bool BackdropChanger::Change() {
    if (fx->pending) return false;  // the last change is still going on
    const Step& change = changes[next];
    next = (next + 1) % int(std::size(changes));
    jSprite* from = backdrops[current];
    current = 1 - current;
    fx->Transition(from, backdrops[current], change.type, jFXPath(change.path), duration);
    return true;
}
