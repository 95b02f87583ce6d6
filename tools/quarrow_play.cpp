// quarrow-play: plays a scene in a window (or offscreen), with snapshots.
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/sdl_display.h"
#include "platform/snapshot.h"
#include "platform/window.h"
#include "platform/window_display.h"
#include "render/director.h"
#include "tools/demo_scene.h"
#include "tools/play_options.h"

namespace {

jDirector* stage = nullptr;

LRESULT StageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (stage && stage->DefWindowProc(window, message, wParam, lParam)) return stage->messageResult;
    switch (message) {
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

    bool real = !options.headless && StartRealDisplay();
    if (!real) {
        options.headless = true;
        SetNoticeBackendToStderr();
        if (options.frames < 0) options.frames = 120;  // offscreen runs end by themselves
        if (options.snapshot.empty()) options.snapshot = "quarrow-play.png";
        options.virtualTime = true;  // nothing to watch: run the scene as fast as it computes
    }
    if (options.virtualTime) EnableVirtualClock(0);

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
    auto scene = std::make_unique<DemoScene>(*director);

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
        if (!options.snapshot.empty() && (options.snapshot.find('%') != std::string::npos || frame == options.frames)) {
            lastSnapshot = SnapshotName(options.snapshot, frame);
            if (!SaveWindowPNG(window, lastSnapshot.c_str()))
                std::fprintf(stderr, "quarrow-play: cannot write %s\n", lastSnapshot.c_str());
        }
        if (options.frames >= 0 && frame >= options.frames) break;
        WaitMessageTimeout(due ? due : 1000);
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

    stage = nullptr;
    scene.reset();
    director.reset();
    if (IsWindow(window)) DestroyWindow(window);
    StopRealDisplay();
    return 0;
}
