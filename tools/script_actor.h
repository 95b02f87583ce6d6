// The actor of quarrow-play --script: an invisible sprite that a sprite script drives. A small
// solid marker follows its position (and its HIDE and SHOW), so the script's timing can be
// watched; SOUND plays the script's WAVEFILE sounds through the mixer, into whatever output the
// player chose (an offscreen run captures it to a WAV file).
#pragma once

#include <memory>

#include "render/director.h"
#include "render/render_solid.h"
#include "sprite/sprite.h"

struct PlayOptions;

class ScriptActor : public jSprite {
public:
    ScriptActor();
    ~ScriptActor() override;

    // Compiles the script file; false when the file cannot be opened or gives no script.
    bool Load(const char* path);

    void Move(int x, int y, int z) override;
    void Show() override;
    void Hide() override;

    // Milliseconds between steps until a DELAY says otherwise.
    static constexpr DWORD DefaultInterval = 100;
    // Side of the square marker, centred on the position.
    static constexpr int MarkerSize = 12;

    jRenderSolid* marker;  // held by the director's list and by the actor

private:
    void PlaceMarker();
};

// The actor on a stage for the whole run; on destruction it leaves the stage and its sounds stop.
class ScriptShow {
public:
    ScriptShow(jDirector& stage, ScriptActor* actor);
    ~ScriptShow();
    ScriptShow(const ScriptShow&) = delete;
    ScriptShow& operator=(const ScriptShow&) = delete;

    ScriptActor* Actor() const { return actor; }

private:
    jDirector& stage;
    ScriptActor* actor;
};

// The actor of options.script, in the middle of the stage; null (after saying why on stderr)
// when the file gives no script. Call it once the sound output is chosen: the script's sounds
// join the mixer, which takes the device it finds.
std::unique_ptr<ScriptShow> StartScriptShow(jDirector& stage, const PlayOptions& options);
