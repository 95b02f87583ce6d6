// quarrow-play: plays a scene in a window (or offscreen), with snapshots.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/wave_out.h"
#include "platform/display_sdl.h"
#include "platform/snapshot.h"
#include "platform/window.h"
#include "platform/window_display.h"
#include "render/director.h"
#include "tools/demo_scene.h"
#include "tools/play_options.h"
#include "tools/script_actor.h"
#include "tools/play_pictures.h"
#include "tools/play_sounds.h"

namespace {

constexpr UINT WM_SOUND_DONE = WM_USER + 100;
jDirector* stage = nullptr;
SoundBoard* sounds = nullptr;

LRESULT StageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (stage && stage->DefWindowProc(window, message, wParam, lParam)) return stage->messageResult;
    switch (message) {
        case WM_SOUND_DONE:
            if (sounds) sounds->Ended();
            return 0;
        case WM_KEYDOWN:
            if (wParam == VK_ESCAPE) DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProc(window, message, wParam, lParam);
    }
}

std::string SnapshotName(const std::string& pattern, long frame) {
    if (pattern.find('%') == std::string::npos) return pattern;
    char name[4096];
    std::snprintf(name, sizeof name, pattern.c_str(), int(frame));  // the pattern was checked: one %d
    return name;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // progress lines and reports in order
    PlayOptions options;
    std::string problem;
    if (!ParsePlayOptions(argc, argv, options, problem)) {
        std::fprintf(stderr, "quarrow-play: %s\n%s", problem.c_str(), PlayUsage());
        return 2;
    }
    if (options.help) {
        std::fputs(PlayUsage(), stdout);
        return 0;
    }

    bool hasSounds = false;
    for (const std::string& file : options.files) hasSounds = hasSounds || SoundBoard::IsSoundFile(file);

    bool real = !options.headless && StartRealDisplay();
    if (!real) {
        options.headless = true;
        SetNoticeBackendToStderr();
        // Offscreen runs end by themselves: after 120 frames, or when the sounds have played.
        if (options.frames < 0 && (!hasSounds || options.loops == 0)) options.frames = 120;
        if (options.snapshot.empty()) options.snapshot = "quarrow-play.png";
        if (options.audioOut.empty()) options.audioOut = "quarrow-play.wav";
        options.virtualTime = true;  // nothing to watch: run the scene as fast as it computes
    }
    if (options.virtualTime) EnableVirtualClock(0);
    if (!options.audioOut.empty()) {
        // What the mixer produces goes to a file, paced by the (virtual) clock.
        SetWaveCapturePath(options.audioOut.c_str());
        SelectWaveOutBackend("capture");
    }

    // A first picture sets the window's size unless --size did. It is opened once, so a file
    // that cannot be read says so once.
    const bool firstIsPicture = !options.files.empty() && IsPictureFile(options.files.front());
    std::unique_ptr<jImage> firstPicture = firstIsPicture ? OpenPicture(options.files.front()) : nullptr;
    if (!options.sizeGiven && firstPicture) {
        options.width = std::clamp<int>(firstPicture->imageInfo->width, 32, 4096);
        options.height = std::clamp<int>(firstPicture->imageInfo->height, 32, 4096);
    }

    WNDCLASS windowClass{};
    windowClass.lpfnWndProc = StageProc;
    windowClass.hInstance = jObject::ProgInst;
    windowClass.lpszClassName = "QuarrowPlay";
    RegisterClass(&windowClass);
    HWND window = CreateWindow("QuarrowPlay", "quarrow-play", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, options.width,
                               options.height, nullptr, nullptr, jObject::ProgInst, nullptr);
    if (!window) {
        std::fprintf(stderr, "quarrow-play: cannot create the window\n");
        return 1;
    }

    auto director = std::make_unique<jDirector>(window, options.dirtyCapacity);
    stage = director.get();
    if (options.outline) director->directorFlags |= jDirector::outlineDirty;
    // The demo plays when no file is given.
    auto scene = options.files.empty() ? std::make_unique<DemoScene>(*director) : nullptr;
    PictureShow pictures(*director);
    auto actor = options.script.empty() ? nullptr : StartScriptShow(*director, options);
    if (!options.script.empty() && !actor) return 1;  // it said why
    auto board = std::make_unique<SoundBoard>(window, WM_SOUND_DONE);
    sounds = board.get();
    for (size_t i = 0; i < options.files.size(); ++i) {
        const std::string& file = options.files[i];
        const PlayOptions::Placement& at = options.placements[i];
        if (SoundBoard::IsSoundFile(file))
            board->Play(file, options.loops);
        else if (i == 0 && firstIsPicture)
            pictures.Add(std::move(firstPicture), at.placed, at.x, at.y);  // it said why if it could not be read
        else if (IsPictureFile(file))
            pictures.Add(file, at.placed, at.x, at.y);  // a file it cannot read reports why
        else
            std::fprintf(stderr, "quarrow-play: %s: not a kind of file it plays\n", file.c_str());
    }
    pictures.FirstColorsWin();

    long frame = 0;
    bool running = true;
    std::string lastSnapshot;
    while (running) {
        MSG message;
        while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                running = false;
                break;
            }
            DispatchMessage(&message);
        }
        if (!running || !IsWindow(window)) break;
        DWORD due = director->Frame();
        ++frame;
        if (options.snapshot.find('%') != std::string::npos) {
            lastSnapshot = SnapshotName(options.snapshot, frame);
            if (!SaveWindowPNG(window, lastSnapshot.c_str()))
                std::fprintf(stderr, "quarrow-play: cannot write %s\n", lastSnapshot.c_str());
        }
        if (options.frames >= 0 && frame >= options.frames) break;
        if (options.frames < 0 && options.headless && board->Playing() == 0) break;  // the sounds have ended
        WaitMessageTimeout(due ? due : 1000);
    }

    if (!options.snapshot.empty() && options.snapshot.find('%') == std::string::npos && IsWindow(window)) {
        lastSnapshot = options.snapshot;
        if (!SaveWindowPNG(window, lastSnapshot.c_str()))
            std::fprintf(stderr, "quarrow-play: cannot write %s\n", lastSnapshot.c_str());
    }
    if (!lastSnapshot.empty())
        std::printf("quarrow-play: %ld frames; %s %s\n", frame,
                    options.snapshot.find('%') != std::string::npos ? "snapshots up to" : "snapshot",
                    std::filesystem::absolute(lastSnapshot).string().c_str());
    if (options.hold && real && IsWindow(window)) {
        // Keeps showing the last frame (for screenshots) until the window is closed.
        std::printf("quarrow-play: window 0x%lx\n", NativeWindowId(window));
        std::fflush(stdout);
        MSG message;
        while (GetMessage(&message, nullptr, 0, 0)) {
            if (message.message != WM_PAINT && message.message != WM_CLOSE && message.message != WM_DESTROY &&
                message.message != WM_KEYDOWN && message.message != WM_SIZE)
                continue;
            DispatchMessage(&message);
        }
    }

    sounds = nullptr;
    board.reset();
    stage = nullptr;
    actor.reset();
    scene.reset();
    director.reset();
    if (!options.audioOut.empty()) {
        FinishWaveCapture();
        std::printf("quarrow-play: sound %s\n", std::filesystem::absolute(options.audioOut).string().c_str());
    }
    if (IsWindow(window)) DestroyWindow(window);
    StopRealDisplay();
    return 0;
}
