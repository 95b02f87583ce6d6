// A title in one page of code (docs/title.md): two scenes, day and night, each a picture under a
// title in text; a click on the title changes the scene by a weave, with a chime, to a tune; the
// window shows the 640 x 480 stage as large as the screen holds.
//
//   title FOLDER [--headless]
//
// FOLDER holds landscape.bmp, mountains.bmp, chime.wav and tune.mid (quarrow-play's demo files,
// build/demo). Offscreen (--headless, or without a display) it runs six seconds of scene time,
// clicks the title itself at the second second, and writes title-1.png, title-2.png,
// title-3.png (at 1, 2.5 and 5 s) and the sound it made as title.wav.
#include <quarrow.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

jDirector* director = nullptr;
jSpriteText* titles[2] = {nullptr, nullptr};  // by day, by night
jSpriteImage* scenes[2] = {nullptr, nullptr};
jSpriteText* caption = nullptr;
jAudioWAV* chime = nullptr;
jSpriteFX* sceneChange = nullptr;
jSpriteFX* titleChange = nullptr;
int shown = 0;  // the scene on the stage, or arriving

// A click: on the title (anywhere in its box), the other scene comes, title and all.
void Clicked(int x, int y) {
    jSprite* hit = director->PickSprite(x + 1, y + 1, 1, 1);  // the pick of (x + 1, y + 1, 1, 1) is pixel (x, y)
    if (hit != titles[shown] || sceneChange->pending) return;
    chime->StopAudio();
    chime->PlayAudio(0, 1);
    const int from = shown;
    shown = 1 - shown;
    sceneChange->Transition(scenes[from], scenes[shown], jFXWeave, jFXDown, 1200);
    titleChange->Transition(titles[from], titles[shown], jFXWipe, jFXRight, 1200);
    caption->SetText(shown ? "Night. Click the title for the day." : "Day. Click the title for the night.");
}

LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (director && director->DefWindowProc(window, message, wParam, lParam)) return director->messageResult;
    if (message == WM_LBUTTONDOWN && director) Clicked(int16_t(LOWORD(lParam)), int16_t(HIWORD(lParam)));
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProc(window, message, wParam, lParam);
}

jSpriteImage* Backdrop(const std::string& file) {
    auto* picture = new jSpriteImage(file.c_str());  // the picture reports a file it cannot show
    if (picture->image) picture->image->SetTransparent(0);  // a backdrop is opaque
    picture->Move(0, 0, 1);
    return picture;
}

jSpriteText* Title(const char* words, BYTE red, BYTE green, BYTE blue) {
    jTextStyle style;  // DejaVu Sans unless style.font names another
    style.size = 44;
    style.color = RGBQUAD{blue, green, red, 0};
    style.outline = 2;
    style.outlineColor = RGBQUAD{60, 20, 10, 0};
    style.shadowX = style.shadowY = 3;
    auto* title = new jSpriteText(words, style);
    title->pickByBox = 1;  // clicked anywhere in its box, not only on its letters
    title->Move(32, 140, 10);
    return title;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: title FOLDER [--headless]\n");
        return 2;
    }
    const std::string folder = argv[1];
    bool headless = argc > 2 && std::strcmp(argv[2], "--headless") == 0;

    // A real window as large as the screen holds the stage at a whole factor; clicks come back
    // in stage pixels whatever the factor.
    WindowScaling scaling;
    scaling.scale = 0;
    SetWindowScaling(scaling);
    if (headless || !StartRealDisplay()) {
        headless = true;
        EnableVirtualClock(0);
        SetWaveCapturePath("title.wav");
        SelectWaveOutBackend("capture");
    }

    WNDCLASS windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.lpszClassName = "Title";
    RegisterClass(&windowClass);
    HWND window = CreateWindow("Title", "The Mill by the River", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                               nullptr, nullptr, nullptr);
    director = new jDirector(window, 256);

    scenes[0] = Backdrop(folder + "/landscape.bmp");
    scenes[1] = Backdrop(folder + "/mountains.bmp");
    director->Add(scenes[0]);  // its colours become the stage's; the night has the same ones
    titles[0] = Title("The Mill by the River", 250, 250, 250);
    titles[1] = Title("Night over the Mountains", 240, 230, 70);
    director->Add(titles[0]);

    // A caption on a panel: solids serve as the panel behind text.
    const RECT band{0, 440, 640, 470};
    auto* panel = new jRenderSolid(&band);
    panel->SetColor(20, 30, 80);
    panel->zLevel = 20;
    director->Add(panel);
    jTextStyle small;
    small.size = 18;
    small.width = 640;
    small.align = jTextCenter;
    caption = new jSpriteText("Day. Click the title for the night.", small);
    caption->Move(0, 443, 21);
    director->Add(caption);

    // The scenes' and the titles' changes; each transition sprite is reused for every change.
    sceneChange = new jSpriteFX;
    titleChange = new jSpriteFX;
    ++sceneChange->useCount;
    ++titleChange->useCount;
    for (jSprite* sprite : {static_cast<jSprite*>(scenes[0]), static_cast<jSprite*>(scenes[1]),
                            static_cast<jSprite*>(titles[0]), static_cast<jSprite*>(titles[1])})
        ++sprite->useCount;  // held here too: a transition takes them out of the list and back

    chime = new jAudioWAV;
    if (!chime->Open((folder + "/chime.wav").c_str(), jOpenRead) || !chime->ReadAudioHeader(0)) return 1;  // it said why
    const std::string tune = folder + "/tune.mid";
    jAudioMIDI music;
    music.Open(tune.c_str());
    music.PlayAudio(0, 0);  // for ever (without a SoundFont it says so and plays nothing)

    const DWORD begin = timeGetTime();
    bool clicked = false;
    int shots = 0;
    MSG message;
    while (IsWindow(window)) {
        while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&message);
        if (!IsWindow(window)) break;
        const DWORD due = director->Frame();
        const DWORD elapsed = timeGetTime() - begin;
        if (headless) {
            // Offscreen the title is clicked at 2 s, as a person would, through the window.
            if (!clicked && elapsed >= 2000) {
                clicked = true;
                const RECT box = titles[0]->Box();
                PostMessage(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM((box.left + box.right) / 2, (box.top + box.bottom) / 2));
            }
            const DWORD shotAt[] = {1000, 2500, 5000};
            if (shots < 3 && elapsed >= shotAt[shots]) {
                const std::string name = "title-" + std::to_string(shots + 1) + ".png";
                if (!SaveWindowPNG(window, name.c_str())) return 1;
                ++shots;
            }
            if (elapsed >= 6000) break;
        }
        WaitMessageTimeout(due ? due : 20);
    }

    music.StopAudio();
    delete director;  // and every renderer only its list held
    director = nullptr;
    for (jSpriteFX* change : {sceneChange, titleChange}) {
        --change->useCount;
        delete change;  // lets go of a sprite it still holds
    }
    for (jSprite* sprite : {static_cast<jSprite*>(scenes[0]), static_cast<jSprite*>(scenes[1]),
                            static_cast<jSprite*>(titles[0]), static_cast<jSprite*>(titles[1])})
        if (--sprite->useCount == 0) delete sprite;
    chime->StopAudio();
    delete chime;
    if (IsWindow(window)) DestroyWindow(window);
    if (headless) {
        if (!FinishWaveCapture()) {
            std::fprintf(stderr, "title: %s\n", WaveCaptureProblem());
            return 1;
        }
        std::printf("title: title-1.png, title-2.png, title-3.png and title.wav\n");
    }
    StopRealDisplay();
    return 0;
}
