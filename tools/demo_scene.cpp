#include "tools/demo_scene.h"

#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "pictures.h"
#include "platform/clock.h"
#include "scene_files.h"
#include "sprite/sprite_image.h"
#include "tools/demo_transitions.h"
#include "tools/play_pictures.h"

namespace {
constexpr int tileCount = 12;
constexpr DWORD stepInterval = 33;    // about 30 moves a second
constexpr DWORD reorderEvery = 700;  // the lowest tile comes to the top this often
// The folder of the files the build wrote, when they are there.
#ifdef QUARROW_DEMO_FILES
const char* const builtFiles = QUARROW_DEMO_FILES;
#else
const char* const builtFiles = "";
#endif

}  // namespace

// Makes the landscape's river flow by turning its water entries round in the window's palette:
// AnimatePalette changes what those indices show at once, so no pixel is redrawn and no renderer
// hears of it. The back buffer keeps the colours as given, so a picture that hands the same
// palette over again changes nothing.
class RiverFlow : public jRenderer {
public:
    explicit RiverFlow(jDirector& stage) : director(stage) {
        interval = 90;
        hitMask = 0;
        for (int i = 0; i < DemoWaterCount; ++i) {
            const RGBQUAD& c = director.colorTable[DemoWaterFirst + i];
            water[i] = PALETTEENTRY{c.rgbRed, c.rgbGreen, c.rgbBlue, PC_RESERVED};
        }
    }

    void Cycle(DWORD) override {
        if (!director.palette || !(director.directorFlags & jDirector::animatePalette) || Fading()) return;
        turn = (turn + DemoWaterCount - 1) % DemoWaterCount;  // downstream: the ripples move right
        PALETTEENTRY shown[DemoWaterCount];
        for (int i = 0; i < DemoWaterCount; ++i) shown[i] = water[(i + turn) % DemoWaterCount];
        AnimatePalette(director.palette, DemoWaterFirst, DemoWaterCount, shown);
    }

private:
    // A palette fade is showing other colours than the back buffer's in the window (the sky's,
    // below the water): the fade then shows the water too, and the river waits.
    bool Fading() const {
        PALETTEENTRY shown[DemoWaterFirst];
        if (GetPaletteEntries(director.palette, 0, DemoWaterFirst, shown) != DemoWaterFirst) return false;
        for (int i = 0; i < DemoWaterFirst; ++i) {
            const RGBQUAD& kept = director.colorTable[i];
            if (shown[i].peRed != kept.rgbRed || shown[i].peGreen != kept.rgbGreen || shown[i].peBlue != kept.rgbBlue) return true;
        }
        return false;
    }

    jDirector& director;
    PALETTEENTRY water[DemoWaterCount];
    int turn = 0;
};

// Moves the tiles along Lissajous paths by the clock and lifts one to the top now and then.
class DemoScene::Choreographer : public jRenderer {
public:
    Choreographer(jDirector& stage, std::vector<jRenderSolid*>& moved, jAudioWAV* sound)
        : director(stage), tiles(moved), chime(sound), start(timeGetTime()) {
        interval = stepInterval;
        hitMask = 0;
        zLevel = -1;  // cycles before the tiles, draws nothing
    }

    void Cycle(DWORD) override {
        DWORD now = timeGetTime() - start;
        double t = now / 1000.0;
        int w = director.width, h = director.height;
        for (size_t i = 0; i < tiles.size(); ++i) {
            jRenderSolid* tile = tiles[i];
            int tw = tile->rect.right - tile->rect.left, th = tile->rect.bottom - tile->rect.top;
            double phase = double(i) * 0.7;
            int x = int((w - tw) * (0.5 + 0.5 * std::sin(t * (0.6 + 0.07 * double(i)) + phase)));
            int y = int((h - th) * (0.5 + 0.5 * std::sin(t * (0.9 + 0.05 * double(i)) + 2 * phase)));
            if (x == tile->rect.left && y == tile->rect.top) continue;
            director.Invalidate(&tile->rect, 1, 0);
            tile->rect = tile->hitRect = RECT{int16_t(x), int16_t(y), int16_t(x + tw), int16_t(y + th)};
            director.Invalidate(&tile->rect, 1, 0);
        }
        if (now / reorderEvery != lastReorder) {
            lastReorder = now / reorderEvery;
            jRenderSolid* lowest = tiles.front();
            for (jRenderSolid* tile : tiles)
                if (tile->zLevel < lowest->zLevel) lowest = tile;
            lowest->SetZLevel(++topZ);
            if (chime) {  // a chime for every tile that comes to the top
                chime->StopAudio();
                chime->PlayAudio(0, 1);
            }
        }
    }

private:
    jDirector& director;
    std::vector<jRenderSolid*>& tiles;
    jAudioWAV* chime;
    DWORD start;
    DWORD lastReorder = 0;
    int topZ = tileCount;
};

// The scene plays the files the build wrote (build/demo); a player that finds none there (an
// installed one) writes them into a temporary folder first, with the same generator.
DemoScene::DemoScene(jDirector& stage) : director(stage) {
    std::error_code missing;
    if (*builtFiles && std::filesystem::exists(std::string(builtFiles) + "/gull.lod", missing)) {
        folder = builtFiles;
    } else {
        const char* temporary = std::getenv("TMPDIR");
        std::string made = std::string(temporary && *temporary ? temporary : "/tmp") + "/quarrow-demo-XXXXXX";
        if (mkdtemp(made.data())) {
            folder = made;
            ownFolder = true;
            WriteGeneratedFiles("quarrow-play", folder, MakeSceneFiles());  // says what it cannot write
        }
    }

    RGBQUAD colors[256];
    director.GetDefaultColorTable(colors);
    director.SetColors(colors, 0, 256);
    director.background->SetColor(16, 24, 64);

    // A landscape behind everything (its colours become the stage's); every few seconds it
    // changes into mountains at night and back, by a transition. A backdrop is opaque (a BMP
    // alone would be transparent where it has the colour of its top-left pixel).
    if (jSpriteImage* back = SpriteFrom("landscape.bmp")) {
        back->image->SetTransparent(0);
        back->Move(0, 0, 0);
        director.Add(back);
        if (jSpriteImage* other = SpriteFrom("mountains.bmp")) {
            other->image->SetTransparent(0);
            other->Move(0, 0, 0);
            changer = std::make_unique<BackdropChanger>(director, back, other);
            director.Add(changer.get());
            ++changer->useCount;  // held here as well, so that the list never deletes it
        } else {
            pictures.push_back(back);
        }
    }
    // The LOD files place and move their sprites by their own scripts: a ball drawn transparent
    // (a GIF's transparent index) that hops along the hills, a gull cut from a strip picture that
    // flaps across the sky calling, and a pinwheel turning at its GIF's frame times.
    for (const char* scene : {"ball.lod", "gull.lod", "pinwheel.lod"})
        if (jSpriteImage* sprite = SpriteFrom(scene)) {
            // The script's first step places it, before it is first drawn (it starts at (0, 0));
            // on the stage the script starts again from there.
            sprite->Cycle(0);
            director.Add(sprite);
            pictures.push_back(sprite);
        }
    // A windmill on the far hills: a film of its own with a humming sound track, looped, its
    // background (index 0) transparent. It plays from its reader, which streams the sound.
    if (auto film = OpenPicture(FileName("windmill.avi"))) {
        film->SetTransparentColor(0);
        auto* mill = new jSpriteImage;
        loaded.push_back(Loaded{FileName("windmill.avi"), film.get(), nullptr});
        mill->SetImage(film.release());
        mill->Move(director.width * 3 / 10, director.height * 55 / 100 - 60, 40);
        director.Add(mill);
        pictures.push_back(mill);
    }
    // A lantern whose light runs round it (an FLC), made transparent where it shows nothing.
    if (jSpriteImage* lantern = SpriteFrom("lantern.flc")) {
        lantern->image->SetTransparentColor(0);
        lantern->image->SetTransparent(1);
        lantern->Move(director.width * 3 / 5, director.height / 12, 61);
        director.Add(lantern);
        pictures.push_back(lantern);
    }
    static_assert(tileCount <= DemoSceneColourCount);  // each tile has its own entry in the pictures' palette
    for (int i = 0; i < tileCount; ++i) {
        int size = 28 + (i * 23) % 52;  // small enough to leave the landscape in view
        RECT r{0, 0, int16_t(size + (i % 3) * 14), int16_t(size)};
        auto* tile = new jRenderSolid(&r);
        tile->zLevel = int16_t(i + 1);
        tile->SetHitDepth(tile->hitDepth);
        const uint32_t c = DemoSceneColours[i];
        tile->SetColor(uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
        director.Add(tile);  // the director's list owns it
        tiles.push_back(tile);
    }
    chime = std::make_unique<jAudioWAV>();
    if (!chime->Open(FileName("chime.wav").c_str(), jOpenFlags(0)) || !chime->ReadAudioHeader(0))
        chime.reset();
    else
        loaded.push_back(Loaded{FileName("chime.wav"), nullptr, chime.get()});
    river = std::make_unique<RiverFlow>(director);  // the landscape's colours are the stage's now
    director.Add(river.get());
    ++river->useCount;  // held here as well, so that the list never deletes it
    choreographer = std::make_unique<Choreographer>(director, tiles, chime.get());
    director.Add(choreographer.get());
    ++choreographer->useCount;  // held here as well, so that the list never deletes it
    StartMusic();
}

jSpriteImage* DemoScene::SpriteFrom(const char* name) {
    auto* sprite = new jSpriteImage(FileName(name).c_str());
    if (sprite->image && sprite->image->imageInfo->frames > 0) {
        loaded.push_back(Loaded{FileName(name), sprite->image, nullptr});
        return sprite;
    }
    delete sprite;
    return nullptr;
}

// The tune loops for as long as the scene plays.
void DemoScene::StartMusic() {
    tunePath = FileName("tune.mid");
    music = std::make_unique<jAudioMIDI>();
    music->Open(tunePath.c_str());  // the name is kept, not copied
    if (music->PlayAudio(0, 0))  // without a SoundFont it says so and the scene goes on silent
        loaded.push_back(Loaded{tunePath, nullptr, music.get()});
}

DemoScene::~DemoScene() {
    if (changer) {
        director.Remove(changer.get());
        --changer->useCount;
        changer.reset();
    }
    for (jSpriteImage* picture : pictures) {
        director.Remove(picture);
        delete picture;
    }
    director.Remove(choreographer.get());
    --choreographer->useCount;
    director.Remove(river.get());
    --river->useCount;
    if (chime) {
        chime->StopAudio();
        chime->Close();
    }
    music.reset();
    if (ownFolder) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}
