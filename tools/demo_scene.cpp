#include "tools/demo_scene.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/clock.h"
#include "pictures.h"
#include "sprite/sprite_image.h"
#include "chime.h"
#include "tune.h"
#include "tools/demo_transitions.h"
#include "tools/play_pictures.h"

namespace {
constexpr int tileCount = 12;
constexpr DWORD stepInterval = 33;    // about 30 moves a second
constexpr DWORD reorderEvery = 700;  // the lowest tile comes to the top this often
// The ball's script: two hops to the right and two back, for ever.
std::string HopScript() {
    const int rises[] = {-12, -10, -8, -6, -4, -2, 2, 4, 6, 8, 10, 12};
    std::string script = "// a ball that hops\n:1\n";
    for (int hop = 0; hop < 4; ++hop)
        for (int rise : rises)
            script += "MOVEX " + std::to_string(hop < 2 ? 12 : -12) + "\nMOVEY " + std::to_string(rise) + "\nDELAY 40\nENDCYCLE\n";
    return script + "GOTO 1\n";
}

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

DemoScene::DemoScene(jDirector& stage) : director(stage) {
    RGBQUAD colors[256];
    director.GetDefaultColorTable(colors);
    director.SetColors(colors, 0, 256);
    director.background->SetColor(16, 24, 64);

    // A landscape behind everything (its colours become the stage's) and a ball that hops
    // along the hills, moved by its own script.
    landscape = MakeLandscapeBMP(director.width, director.height);
    if (auto picture = OpenPicture(landscape, "BMP")) {
        auto* back = new jSpriteImage;
        back->SetImage(picture.release());
        back->Move(0, 0, 0);
        director.Add(back);
        // Every few seconds it changes into mountains at night and back, by a transition.
        mountains = MakeMountainsBMP(director.width, director.height);
        if (auto night = OpenPicture(mountains, "BMP")) {
            auto* other = new jSpriteImage;
            other->SetImage(night.release());
            other->Move(0, 0, 0);
            changer = std::make_unique<BackdropChanger>(director, back, other);
            director.Add(changer.get());
            ++changer->useCount;  // held here as well, so that the list never deletes it
        } else {
            pictures.push_back(back);
        }
    }
    ball = MakeBallGIF(40);  // its transparent index lets the hills show round it
    if (auto picture = OpenPicture(ball, "GIF")) {
        auto* hopper = new jSpriteImage;
        hopper->SetImage(picture.release());
        std::string script = HopScript();
        jFile text;
        if (text.Open(script.data(), long(script.size()))) {
            hopper->LoadFromScript(&text);
            text.Close();
        }
        hopper->Move(40, director.height * 2 / 3, 50);
        director.Add(hopper);
        hopper->interval = 40;  // a still picture is not timed by itself: start its script
        pictures.push_back(hopper);
    }
    // A windmill on the far hills: a film of its own with a humming sound track, looped, its
    // background (index 0) transparent.
    windmill = MakeWindmillAVI(64, 12);
    if (auto film = OpenPicture(windmill, "AVI")) {
        film->SetTransparentColor(0);
        auto* mill = new jSpriteImage;
        mill->SetImage(film.release());
        mill->Move(director.width * 3 / 10, director.height * 55 / 100 - 60, 40);
        director.Add(mill);
        pictures.push_back(mill);
    }
    // Two animations that loop at their own frame times: a pinwheel (a GIF whose background is
    // transparent) and a lantern (an FLC, made transparent where it shows nothing).
    pinwheel = MakePinwheelGIF(56, 8);
    lantern = MakeLanternFLC(44, 12);
    const int x[2] = {director.width / 12, director.width * 3 / 5}, y[2] = {director.height / 10, director.height / 12};
    int placed = 0;
    for (auto [bytes, kind] : {std::pair{&pinwheel, "GIF"}, std::pair{&lantern, "FLC"}}) {
        auto picture = OpenPicture(*bytes, kind);
        if (!picture) continue;
        if (!picture->frameInfo->transparent) picture->SetTransparentColor(0);
        auto* animation = new jSpriteImage;
        animation->SetImage(picture.release());
        animation->Move(x[placed], y[placed], int16_t(60 + placed));
        ++placed;
        director.Add(animation);
        pictures.push_back(animation);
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
    chimeData = MakeChime(660.0, 350);
    chime = std::make_unique<jAudioWAV>();
    if (!chime->Open(chimeData.data(), long(chimeData.size()))) chime.reset();
    river = std::make_unique<RiverFlow>(director);  // the landscape's colours are the stage's now
    director.Add(river.get());
    ++river->useCount;  // held here as well, so that the list never deletes it
    choreographer = std::make_unique<Choreographer>(director, tiles, chime.get());
    director.Add(choreographer.get());
    ++choreographer->useCount;  // held here as well, so that the list never deletes it
    StartMusic();
}

// The tune loops for as long as the scene plays. It is written to a file of its own, since the
// sequencer plays files.
void DemoScene::StartMusic() {
    const char* folder = std::getenv("TMPDIR");
    std::string path = std::string(folder && *folder ? folder : "/tmp") + "/quarrow-tune-XXXXXX.mid";
    const int fd = mkstemps(path.data(), 4);
    if (fd < 0) return;
    const std::vector<uint8_t> tune = MakeDemoTune();
    const bool written = write(fd, tune.data(), tune.size()) == ssize_t(tune.size());
    close(fd);
    tunePath = path;
    if (!written) return;
    music = std::make_unique<jAudioMIDI>();
    music->Open(tunePath.c_str());
    music->PlayAudio(0, 0);  // without a SoundFont it says so and the scene goes on silent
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
    if (!tunePath.empty()) std::remove(tunePath.c_str());
}
