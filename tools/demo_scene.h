// The demo of quarrow-play, played from the files examples/demo/make_scene writes: a small title
// of two scenes. By day a landscape with its river flowing by colour cycling, a windmill film, a
// gull on its LOD script, a hopping ball, a pinwheel and a lantern, under a title and a caption;
// by night mountains under the moon. Things answer clicks (the gull calls, the ball rings, the
// lantern rings and stops or goes on, the windmill or the title changes the
// scene by a sweep, blinds or a weave), to a little tune. Until someone clicks, a recorded path
// of clicks plays it by itself, so an offscreen run shows and sounds a real moment of it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "render/director.h"
#include "render/render_solid.h"
#include "render/renderer.h"
#include "sprite/sprite_image.h"
#include "sprite/sprite_text.h"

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

    // A click at stage pixel (x, y) from the person watching: the recorded path stops, and the
    // sprite under it answers. Returns what it landed on: "gull", "ball", "lantern", "windmill",
    // "title", or "" for nothing that answers.
    std::string Click(int x, int y);
    // The clicks the recorded path made, in scene time, and what each landed on.
    struct Clicked {
        DWORD at;
        int x, y;
        std::string what;
    };
    const std::vector<Clicked>& RecordedClicks() const { return recorded; }
    // 0 by day, 1 by night (the scene arriving while a change goes on).
    int Scene() const;
    // The caption under the scene, which says what to click and what a click did.
    const jSpriteText* Caption() const { return caption; }
    // The recorded path: at `at` milliseconds of scene time, a click on `target`. It starts
    // again after its last click, every `period` milliseconds.
    struct PathStep {
        DWORD at;
        const char* target;
    };
    static const std::vector<PathStep>& Path();
    static constexpr DWORD PathPeriod = 12000;

private:
    class ClickPath;
    // A sprite made from the scene's file `name`; null (after the reports) when it shows nothing.
    jSpriteImage* SpriteFrom(const char* name);
    std::string FileName(const char* name) const { return folder + "/" + name; }
    void StartMusic();
    // What answers at (x, y), and its answer.
    std::string Answer(int x, int y);
    void Say(const char* words);
    void ChangeScene();
    // A stage pixel where `target` is the sprite picked, for the recorded path; false when it
    // is nowhere to be clicked (off the stage, or hidden by the night).
    bool WhereToClick(const char* target, int& x, int& y) const;
    jSprite* Target(const char* name) const;

    std::vector<Loaded> loaded;
    std::string folder;        // the build's files, or a temporary folder the scene wrote
    bool ownFolder = false;    // the latter: removed at the end
    jDirector& director;
    std::unique_ptr<class BackdropChanger> backdrops;  // day and night, changed by transitions
    std::unique_ptr<class BackdropChanger> titles;     // their titles, changed with them
    std::vector<jSpriteImage*> pictures;
    jSpriteImage* gull = nullptr;
    jSpriteImage* ball = nullptr;
    jSpriteImage* mill = nullptr;
    jSpriteImage* lantern = nullptr;
    jSpriteText* dayTitle = nullptr;
    jSpriteText* nightTitle = nullptr;
    jSpriteText* caption = nullptr;
    jRenderSolid* panel = nullptr;  // behind the caption
    std::unique_ptr<jAudioWAV> chime;
    std::string tunePath;  // the music's file (the sequencer keeps the name)
    std::unique_ptr<jAudioMIDI> music;
    std::unique_ptr<class RiverFlow> river;  // the river's colour cycling
    std::unique_ptr<ClickPath> path;
    std::vector<Clicked> recorded;
};
