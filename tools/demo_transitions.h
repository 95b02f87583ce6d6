// The demo's changes of scene: two sprites shown in turn, each change by the next effect of a
// list (sweeps, blinds, weaves, wipes...), when the scene asks for one.
#pragma once

#include "effect/sprite_fx.h"
#include "render/director.h"
#include "render/renderer.h"

class BackdropChanger {
public:
    // Takes over both sprites; `shown` is on the stage, `other` waits for its turn. Changes
    // start with effect `first` of the list.
    BackdropChanger(jDirector& stage, jSprite* shown, jSprite* other, int first = 0);
    ~BackdropChanger();
    BackdropChanger(const BackdropChanger&) = delete;
    BackdropChanger& operator=(const BackdropChanger&) = delete;

    // Changes the shown sprite into the other by the next effect; false while a change is
    // still going on.
    bool Change();
    // The sprite shown, or arriving.
    int Current() const { return current; }
    bool Changing() const { return fx->pending != 0; }

    static constexpr int duration = 1500;

private:
    jDirector& stage;
    jSprite* backdrops[2];
    int current = 0;  // the one on the stage, or arriving on it
    int next = 0;     // the next effect of the list
    jSpriteFX* fx;
};
