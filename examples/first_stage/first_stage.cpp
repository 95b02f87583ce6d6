// The program of the first-program tutorial (docs/tutorial.md): a window, a director, a picture
// sprite that glides across the stage by the clock, and a sound it plays at every turn and
// when it is clicked.
//
//   first_stage [--headless] [--seconds N] [picture] [sound]
//
// Without a picture it paints one of its own; without a sound it makes a short chime. With
// --headless, or when there is no display, it runs offscreen on the virtual clock and writes
// what the window showed to first_stage.png and what was heard to first_stage.wav.
#include <quarrow.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace {

void Put16(std::vector<unsigned char>& out, unsigned v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}
void Put32(std::vector<unsigned char>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// An 8-bit BMP file of `size` × `size`: a tile whose colours run from yellow at the top to deep
// red at the bottom, with a light frame. Its 256 colours become the stage's when it is added.
std::vector<unsigned char> MakeTile(int size) {
    std::vector<unsigned char> file;
    const uint32_t stride = (uint32_t(size) + 3) & ~3u;
    const uint32_t offset = 14 + 40 + 256 * 4;
    file.push_back('B');
    file.push_back('M');
    Put32(file, offset + stride * uint32_t(size));
    Put32(file, 0);
    Put32(file, offset);
    Put32(file, 40);  // the information header: size, width, height, planes, bits, ...
    Put32(file, uint32_t(size));
    Put32(file, uint32_t(size));
    Put16(file, 1);
    Put16(file, 8);
    for (int field = 0; field < 6; ++field) Put32(file, field == 4 ? 256 : 0);
    // Entries 0-199 the tile's shades, 200-254 dark blues it does not use (the stage's background
    // finds its colour among them), 255 the frame. Each entry: blue, green, red, 0.
    for (int i = 0; i < 256; ++i) {
        int red = 240, green = 240, blue = 240;
        if (i < 200) {
            red = 130 + i * 120 / 200, green = 30 + i * 180 / 200, blue = 40 + i / 4;
        } else if (i < 255) {
            red = (i - 200) / 2, green = 10 + (i - 200), blue = 40 + (i - 200) * 2;
        }
        file.push_back(static_cast<unsigned char>(blue));
        file.push_back(static_cast<unsigned char>(green));
        file.push_back(static_cast<unsigned char>(red));
        file.push_back(0);
    }
    for (int y = size - 1; y >= 0; --y) {  // bottom row first
        for (int x = 0; x < size; ++x) {
            const bool frame = x < 3 || y < 3 || x >= size - 3 || y >= size - 3;
            file.push_back(static_cast<unsigned char>(frame ? 255 : 199 - y * 199 / size));
        }
        for (uint32_t pad = uint32_t(size); pad < stride; ++pad) file.push_back(0);
    }
    return file;
}

// A RIFF WAVE file: a 16-bit mono chime of a quarter second at 22050 Hz that fades out.
std::vector<unsigned char> MakeChime() {
    const uint32_t rate = 22050, count = rate / 4;
    std::vector<unsigned char> file;
    for (char c : std::string("RIFF")) file.push_back(static_cast<unsigned char>(c));
    Put32(file, 36 + count * 2);
    for (char c : std::string("WAVEfmt ")) file.push_back(static_cast<unsigned char>(c));
    Put32(file, 16);
    Put16(file, 1);  // PCM
    Put16(file, 1);  // mono
    Put32(file, rate);
    Put32(file, rate * 2);
    Put16(file, 2);
    Put16(file, 16);
    for (char c : std::string("data")) file.push_back(static_cast<unsigned char>(c));
    Put32(file, count * 2);
    for (uint32_t i = 0; i < count; ++i) {
        const double t = double(i) / rate, fade = 1.0 - double(i) / count;
        const double wave = std::sin(2 * std::numbers::pi * 880 * t) + 0.5 * std::sin(2 * std::numbers::pi * 1320 * t);
        Put16(file, unsigned(int16_t(std::lround(9000 * fade * fade * wave))));
    }
    return file;
}

// A picture sprite that glides from side to side of the stage by the clock, so it keeps its pace
// however often it is cycled, and plays its first sound whenever it turns.
class Glider : public jSpriteImage {
public:
    explicit Glider(int pixelsPerSecond) : pace(pixelsPerSecond) {}

    void Added() override {
        jSpriteImage::Added();  // hands the picture's colours to the director, restarts timing
        right = std::max(left + 1, director->width - margin - (image ? image->frameInfo->width : 0));
        start = timeGetTime();
        interval = step;  // a still picture is never cycled by itself: Added has set 0
    }

    void Cycle(DWORD) override {
        const DWORD travelled = (timeGetTime() - start) * DWORD(pace) / 1000;
        const DWORD span = DWORD(right - left), lap = travelled / span, along = travelled % span;
        if (lap != turns) {
            turns = lap;
            PlaySound(0, 0, 1);  // the whole sound, once
        }
        Move(int(lap % 2 == 0 ? left + int(along) : right - int(along)), posY, 0);
        interval = step;
    }

private:
    static constexpr DWORD step = 20;  // milliseconds between two moves
    static constexpr int margin = 20;  // pixels kept free at either side
    int left = margin, right = margin + 1, pace;
    DWORD start = 0, turns = 0;
};

jDirector* director = nullptr;

// A press of the left button on a sprite plays its first sound: the sprite is the topmost one
// whose picture is not transparent at the pixel under the pointer.
void Clicked(LPARAM lParam) {
    const int x = int16_t(LOWORD(lParam)), y = int16_t(HIWORD(lParam));
    if (jSprite* sprite = director->PickSprite(x + 1, y + 1, 1, 1)) sprite->PlaySound(0, 0, 1);
}

LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The director answers size, paint, erase and palette messages first.
    if (director && director->DefWindowProc(window, message, wParam, lParam)) return director->messageResult;
    if (message == WM_LBUTTONDOWN && director) Clicked(lParam);
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProc(window, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
    bool headless = false;
    DWORD seconds = 0;  // 0: until the window is closed (offscreen: 4 s)
    const char* pictureName = nullptr;
    const char* soundName = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--headless") == 0)
            headless = true;
        else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = DWORD(std::atoi(argv[++i]));
        else if (!pictureName)
            pictureName = argv[i];
        else
            soundName = argv[i];
    }

    // 1. The window: a real one when there is a display, else one in memory on a simulated
    // clock, with the sound written to a file instead of played.
    if (headless || !StartRealDisplay()) {
        headless = true;
        EnableVirtualClock(0);
        SetWaveCapturePath("first_stage.wav");
        SelectWaveOutBackend("capture");
        if (seconds == 0) seconds = 4;
    }
    WNDCLASS windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.lpszClassName = "FirstStage";
    RegisterClass(&windowClass);
    HWND window = CreateWindow("FirstStage", "a first stage", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 480, 240, nullptr,
                               nullptr, nullptr, nullptr);

    // 2. The director: the window's back buffer, its renderers and its palette. 64 dirty
    // rectangles are plenty for a few renderers.
    director = new jDirector(window, 64);

    // 3. The picture: a reader chosen by the file's extension, or a BMP made in memory. The
    // memory must outlive the reader, which reads it in place.
    static const std::vector<unsigned char> tile = MakeTile(64);
    jImage* picture = nullptr;
    if (pictureName) {
        picture = CreateImageReader(pictureName);
        if (picture && !picture->Open(pictureName, jOpenRead)) {  // the reader has said why
            delete picture;
            picture = nullptr;
        }
        if (!picture) std::fprintf(stderr, "first_stage: %s cannot be shown\n", pictureName);
    }
    if (!picture) {
        picture = new jImageBMP;
        picture->Open(const_cast<unsigned char*>(tile.data()), long(tile.size()));
    }

    // 4. The sprite shows the picture and holds it from now on: deleting the sprite deletes it.
    auto* glider = new Glider(160);
    glider->SetImage(picture);

    // 5. The sound: a WAV, AIFF or AU file, or the chime made in memory. The sprite holds it too.
    static const std::vector<unsigned char> chimeFile = MakeChime();
    jAudio* sound = soundName ? OpenAudio(soundName) : nullptr;
    if (soundName && !sound) std::fprintf(stderr, "first_stage: %s cannot be played\n", soundName);
    if (!sound) {
        auto* chime = new jAudioWAV;
        chime->Open(const_cast<unsigned char*>(chimeFile.data()), long(chimeFile.size()));
        sound = chime;
    }
    glider->AddSound(sound);

    // 6. On the stage: the director's list holds the sprite; it is drawn over the background.
    glider->Move(20, 88, 1);
    director->Add(glider);
    director->background->SetColor(20, 30, 60);  // after the picture's colours came in

    // 7. The frame loop: messages first, then one frame, then wait until something is due.
    const DWORD begin = timeGetTime();
    MSG message;
    bool saved = false;
    while (IsWindow(window)) {
        while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&message);
        if (!IsWindow(window)) break;
        const DWORD due = director->Frame();
        const DWORD elapsed = timeGetTime() - begin;
        if (headless && !saved && elapsed >= seconds * 1000 / 2) saved = SaveWindowPNG(window, "first_stage.png");
        if (seconds && elapsed >= seconds * 1000) break;
        WaitMessageTimeout(due ? due : 20);
    }

    // 8. The end: the director deletes the renderers only its list holds; the sprite deletes
    // its picture and its sound.
    delete director;
    director = nullptr;
    if (IsWindow(window)) DestroyWindow(window);
    bool heard = true;
    if (headless) {
        heard = FinishWaveCapture();
        if (!heard) std::fprintf(stderr, "first_stage: %s\n", WaveCaptureProblem());
        std::printf("first_stage: first_stage.png and first_stage.wav\n");
    }
    StopRealDisplay();
    return headless && !(saved && heard) ? 1 : 0;
}
