// The demo scene of quarrow-play: coloured rectangles that an application-side renderer moves
// along their paths and re-orders over time, over a background, to a little tune.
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

private:
    class Choreographer;
    void StartMusic();
    std::unique_ptr<class BackdropChanger> changer;  // the backdrops and their transitions
    jDirector& director;
    std::vector<jRenderSolid*> tiles;
    std::vector<jSpriteImage*> pictures;  // shown from the memory below: they go first
    std::vector<unsigned char> landscape;  // the pictures' files, made by the demo itself
    std::vector<unsigned char> mountains;
    std::vector<unsigned char> ball;
    std::vector<unsigned char> windmill;  // and the windmill's film
    std::vector<unsigned char> pinwheel;  // an animated GIF and an FLC
    std::vector<unsigned char> lantern;
    std::vector<unsigned char> chimeData;  // the sound's file, made by the demo itself
    std::unique_ptr<jAudioWAV> chime;
    std::string tunePath;  // the music's file, made by the demo itself (the sequencer reads files)
    std::unique_ptr<jAudioMIDI> music;
    std::unique_ptr<Choreographer> choreographer;
    std::unique_ptr<class RiverFlow> river;  // the river's colour cycling
};
