// The actor of quarrow-play --script: an invisible sprite that a sprite script drives. A small
// solid marker follows its position (and its HIDE and SHOW), so the script's timing can be
// watched; SOUND plays the script's WAVEFILE sounds through the mixer, into whatever output the
// player chose (an offscreen run captures it to a WAV file). The file's TEXT lines put captions
// on the stage beside it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "render/director.h"
#include "render/render_solid.h"
#include "sprite/sprite.h"
#include "sprite/sprite_text.h"
#include "tools/captions.h"

struct PlayOptions;

class ScriptActor : public jSprite {
public:
    ScriptActor();
    ~ScriptActor() override;

    // Compiles the script file and takes its TEXT lines into `captions`; false when the file
    // cannot be opened, gives neither a script nor a caption, or has a malformed TEXT line
    // (`problem` then says which; it is empty when the file said why itself).
    bool Load(const char* path, std::vector<Caption>& captions, std::string& problem);

    // The most of a script file that is read.
    static constexpr size_t MaxScriptBytes = 1 << 20;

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
    // Puts a caption on the stage; held here and by the stage's list.
    void AddCaption(const Caption& caption);
    const std::vector<jSpriteText*>& Captions() const { return captions; }

private:
    jDirector& stage;
    ScriptActor* actor;
    std::vector<jSpriteText*> captions;
};

// The actor of options.script, in the middle of the stage; null (after saying why on stderr)
// when the file gives no script. Call it once the sound output is chosen: the script's sounds
// join the mixer, which takes the device it finds.
std::unique_ptr<ScriptShow> StartScriptShow(jDirector& stage, const PlayOptions& options);
