#include "tools/demo_scene.h"

#include <stdlib.h>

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
// The folder of the files the build wrote, when they are there.
#ifdef QUARROW_DEMO_FILES
const char* const builtFiles = QUARROW_DEMO_FILES;
#else
const char* const builtFiles = "";
#endif

constexpr const char* dayCaption = "Click the gull, the ball or the lantern; the windmill brings the night.";
constexpr const char* nightCaption = "Night over the mountains. Click the title for the day.";

RGBQUAD Colour(uint8_t r, uint8_t g, uint8_t b) { return RGBQUAD{b, g, r, 0}; }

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

// The recorded path of clicks: until someone clicks, the scene is clicked by itself at the path's
// times, each click where its target is on the stage then.
class DemoScene::ClickPath : public jRenderer {
public:
    explicit ClickPath(DemoScene& owner) : scene(owner), start(timeGetTime()) {
        interval = 50;
        hitMask = 0;
        zLevel = -1;  // draws nothing
    }

    void Cycle(DWORD) override {
        const std::vector<PathStep>& steps = Path();
        const DWORD now = timeGetTime() - start;
        while (true) {
            const DWORD due = round * PathPeriod + steps[next].at;
            if (now < due) return;
            const PathStep& step = steps[next];
            int x = 0, y = 0;
            if (scene.WhereToClick(step.target, x, y)) scene.recorded.push_back(Clicked{due, x, y, scene.Answer(x, y)});
            if (++next == steps.size()) {
                next = 0;
                ++round;
            }
        }
    }

private:
    DemoScene& scene;
    DWORD start;
    size_t next = 0;
    DWORD round = 0;
};

const std::vector<DemoScene::PathStep>& DemoScene::Path() {
    static const std::vector<PathStep> steps = {
        {1500, "gull"}, {3000, "ball"}, {4200, "lantern"}, {5200, "windmill"}, {8600, "title"}, {10600, "lantern"},
    };
    return steps;
}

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

    // The landscape by day behind everything (its colours become the stage's); the windmill or
    // the title changes it into mountains at night and back, by a transition. A backdrop is
    // opaque (a BMP alone would be transparent where it has the colour of its top-left pixel).
    jSpriteImage* day = SpriteFrom("landscape.bmp");
    if (day) {
        day->image->SetTransparent(0);
        day->Move(0, 0, 0);
        director.Add(day);
        if (jSpriteImage* night = SpriteFrom("mountains.bmp")) {
            night->image->SetTransparent(0);
            night->Move(0, 0, 0);
            backdrops = std::make_unique<BackdropChanger>(director, day, night);
        } else {
            pictures.push_back(day);
        }
    }
    // The LOD files place and move their sprites by their own scripts: a ball drawn transparent
    // (a GIF's transparent index) that hops along the hills, a gull cut from a strip picture that
    // flaps across the sky, and a pinwheel turning at its GIF's frame times.
    for (const char* scene : {"ball.lod", "gull.lod", "pinwheel.lod"})
        if (jSpriteImage* sprite = SpriteFrom(scene)) {
            // The script's first step places it, before it is first drawn (it starts at (0, 0));
            // on the stage the script starts again from there.
            sprite->Cycle(0);
            director.Add(sprite);
            pictures.push_back(sprite);
            if (scene[0] == 'b') ball = sprite;
            if (scene[0] == 'g') gull = sprite;
        }
    // A windmill on the far hills: a film of its own with a humming sound track, looped, its
    // background (index 0) transparent. It plays from its reader, which streams the sound.
    if (auto film = OpenPicture(FileName("windmill.avi"))) {
        film->SetTransparentColor(0);
        mill = new jSpriteImage;
        loaded.push_back(Loaded{FileName("windmill.avi"), film.get(), nullptr});
        mill->SetImage(film.release());
        mill->Move(director.width * 3 / 10, director.height * 55 / 100 - 60, 40);
        director.Add(mill);
        pictures.push_back(mill);
    }
    // A lantern whose light runs round it (an FLC), made transparent where it shows nothing.
    if ((lantern = SpriteFrom("lantern.flc"))) {
        lantern->image->SetTransparentColor(0);
        lantern->image->SetTransparent(1);
        lantern->Move(director.width * 3 / 5, director.height / 12, 61);
        director.Add(lantern);
        pictures.push_back(lantern);
    }

    // The titles of day and night, changed with the backdrops, and a caption on a panel above
    // the river saying what to click and what a click did.
    jTextStyle titleStyle;
    titleStyle.size = 40;
    titleStyle.color = Colour(250, 250, 250);
    titleStyle.outline = 2;
    titleStyle.outlineColor = Colour(20, 30, 80);
    titleStyle.shadowX = titleStyle.shadowY = 3;
    titleStyle.shadowColor = Colour(10, 16, 40);
    dayTitle = new jSpriteText("The Mill by the River", titleStyle);
    dayTitle->Move(24, 136, 70);
    dayTitle->pickByBox = 1;  // a title is clicked anywhere on it
    jTextStyle nightStyle = titleStyle;
    nightStyle.color = Colour(240, 230, 70);
    nightTitle = new jSpriteText("Night over the Mountains", nightStyle);
    nightTitle->Move(24, 136, 70);
    nightTitle->pickByBox = 1;
    director.Add(dayTitle);
    titles = std::make_unique<BackdropChanger>(director, dayTitle, nightTitle, 3);

    const RECT band{0, 386, int16_t(director.width), 412};
    panel = new jRenderSolid(&band);
    panel->SetColor(20, 30, 80);
    panel->zLevel = 80;
    panel->SetHitDepth(panel->hitDepth);
    panel->hitMask = 0;
    director.Add(panel);
    jTextStyle captionStyle;
    captionStyle.size = 16;
    captionStyle.color = Colour(250, 250, 250);
    captionStyle.width = director.width - 24;
    captionStyle.align = jTextCenter;
    caption = new jSpriteText(dayCaption, captionStyle);
    caption->Move(12, 389, 81);
    director.Add(caption);

    chime = std::make_unique<jAudioWAV>();
    if (!chime->Open(FileName("chime.wav").c_str(), jOpenFlags(0)) || !chime->ReadAudioHeader(0))
        chime.reset();
    else
        loaded.push_back(Loaded{FileName("chime.wav"), nullptr, chime.get()});
    river = std::make_unique<RiverFlow>(director);  // the landscape's colours are the stage's now
    director.Add(river.get());
    ++river->useCount;  // held here as well, so that the list never deletes it
    path = std::make_unique<ClickPath>(*this);
    director.Add(path.get());
    ++path->useCount;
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

int DemoScene::Scene() const { return backdrops ? backdrops->Current() : 0; }

std::string DemoScene::Click(int x, int y) {
    if (path && path->renderList) director.Remove(path.get());  // the person watching takes over
    return Answer(x, y);
}

jSprite* DemoScene::Target(const char* name) const {
    const std::string n = name;
    if (n == "gull") return gull;
    if (n == "ball") return ball;
    if (n == "lantern") return lantern;
    if (n == "windmill") return mill;
    if (n == "title") return Scene() == 0 ? static_cast<jSprite*>(dayTitle) : nightTitle;
    return nullptr;
}

bool DemoScene::WhereToClick(const char* target, int& x, int& y) const {
    jSprite* sprite = Target(target);
    if (!sprite || !sprite->director) return false;
    // The first pixel, on a coarse grid over its area, where a click would pick it.
    const RECT r = sprite->rect;
    for (int step = 8; step >= 2; step /= 2)
        for (int py = r.top + step / 2; py < r.bottom; py += step)
            for (int px = r.left + step / 2; px < r.right; px += step) {
                if (px < 0 || py < 0 || px >= director.width || py >= director.height) continue;
                if (director.PickSprite(px + 1, py + 1, 1, 1) == sprite) {
                    x = px;
                    y = py;
                    return true;
                }
            }
    return false;
}

void DemoScene::Say(const char* words) {
    if (caption) caption->SetText(words);
}

void DemoScene::ChangeScene() {
    if (!backdrops || backdrops->Changing()) return;
    backdrops->Change();
    if (titles) titles->Change();
    Say(backdrops->Current() == 1 ? nightCaption : dayCaption);
}

std::string DemoScene::Answer(int x, int y) {
    jSprite* hit = director.PickSprite(x + 1, y + 1, 1, 1);  // the pick of (x + 1, y + 1, 1, 1) is pixel (x, y)
    if (!hit) return "";
    if (hit == gull) {
        gull->PlaySound(0, 0, 1);  // its call, from its LOD file
        Say("The gull calls out over the river.");
        return "gull";
    }
    if (hit == ball) {
        if (chime) {
            chime->StopAudio();
            chime->PlayAudio(0, 1);
        }
        Say("The golden ball rings as it hops along the hills.");
        return "ball";
    }
    if (hit == lantern) {
        if (chime) {
            chime->StopAudio();
            chime->PlayAudio(0, 1);
        }
        const bool paused = (lantern->GetFlags() & jSpritePaused) != 0;
        if (paused)
            lantern->Resume();
        else
            lantern->Pause();
        Say(paused ? "The lantern's light runs round again." : "The lantern's light stands still.");
        return "lantern";
    }
    if (hit == mill || hit == dayTitle || hit == nightTitle) {
        ChangeScene();
        return hit == mill ? "windmill" : "title";
    }
    return "";
}

DemoScene::~DemoScene() {
    if (path) {
        director.Remove(path.get());
        --path->useCount;
    }
    titles.reset();
    backdrops.reset();
    for (jSpriteImage* picture : pictures) {
        director.Remove(picture);
        delete picture;
    }
    for (jRenderer* shown : {static_cast<jRenderer*>(caption), static_cast<jRenderer*>(panel)}) {
        director.Remove(shown);
        if (shown->useCount == 0) delete shown;
    }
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
