// The demo's changing backdrop: every few seconds a transition turns the picture at the back
// into the other one, each time with the next effect of a list.
#pragma once

#include "effect/sprite_fx.h"
#include "render/director.h"
#include "render/renderer.h"

class BackdropChanger : public jRenderer {
public:
    // Takes over both sprites; `shown` is on the stage, `other` waits for its turn.
    BackdropChanger(jDirector& stage, jSprite* shown, jSprite* other);
    ~BackdropChanger() override;

    void Cycle(DWORD late) override;

    static constexpr DWORD changeEvery = 4000;
    static constexpr int duration = 1500;

private:
    jDirector& stage;
    jSprite* backdrops[2];
    int current = 0;  // the one on the stage, or leaving it
    int next = 0;     // the next effect of the list
    jSpriteFX* fx;
};
