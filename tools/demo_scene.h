// The demo scene of quarrow-play, played from the files examples/demo/make_scene writes: a
// landscape that changes into mountains at night by transitions, sprites made from their files
// (LOD files carry the frames and the scripts that move them), coloured rectangles that an
// application-side renderer moves along their paths and re-orders over time, to a little tune.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "render/director.h"
#include "sprite/sprite_image.h"
#include "render/render_solid.h"
#include "render/renderer.h"

class DemoScene {
public:
    explicit DemoScene(jDirector& director);
    ~DemoScene();
    DemoScene(const DemoScene&) = delete;
    DemoScene& operator=(const DemoScene&) = delete;

    // The folder the scene's files are played from.
    const std::string& Folder() const { return folder; }
    // What the scene loaded, in order: each file with its picture or its sound (for --verbose).
    struct Loaded {
        std::string file;
        jImage* picture;
        const jAudio* sound;
    };
    const std::vector<Loaded>& Files() const { return loaded; }

private:
    class Choreographer;
    // A sprite made from the scene's file `name`; null (after the reports) when it shows nothing.
    jSpriteImage* SpriteFrom(const char* name);
    std::string FileName(const char* name) const { return folder + "/" + name; }
    void StartMusic();
    std::vector<Loaded> loaded;
    std::string folder;        // the build's files, or a temporary folder the scene wrote
    bool ownFolder = false;    // the latter: removed at the end
    std::unique_ptr<class BackdropChanger> changer;  // the backdrops and their transitions
    jDirector& director;
    std::vector<jRenderSolid*> tiles;
    std::vector<jSpriteImage*> pictures;
    std::unique_ptr<jAudioWAV> chime;
    std::string tunePath;  // the music's file (the sequencer keeps the name)
    std::unique_ptr<jAudioMIDI> music;
    std::unique_ptr<Choreographer> choreographer;
    std::unique_ptr<class RiverFlow> river;  // the river's colour cycling
};
