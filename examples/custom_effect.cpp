// An application's own transition effect: the new picture appears square by square, in a
// scattered order, over a grid of 8 × 6 squares. Runs in a window, or in memory with
// --headless (then on the virtual clock, writing custom_effect.png halfway through).
#include <platform/clock.h>
#include <quarrow.h>

#include <cstring>

#include "squares_effect.h"  // the effect itself

// A sprite that shows one colour in its rectangle.
class Plate : public jSprite {
public:
    Plate(RECT area, BYTE r, BYTE g, BYTE b) : red(r), green(g), blue(b) { rect = hitRect = area; }
    void Draw(const RECT* rects, int count) override {
        RGBQUAD colour{blue, green, red, 0};
        director->Fill(director->FindClosestRGB(&colour), rects, count);  // rects lie inside rect
    }
    BYTE red, green, blue;
};

constexpr UINT WM_TRANSITION_DONE = WM_USER + 1;
jDirector* director = nullptr;
bool finished = false;

LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (director && director->DefWindowProc(window, message, wParam, lParam)) return director->messageResult;
    if (message == WM_TRANSITION_DONE) finished = true;
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProc(window, message, wParam, lParam);
}

int main(int argc, char** argv) {
    bool headless = argc > 1 && std::strcmp(argv[1], "--headless") == 0;
    if (headless || !StartRealDisplay()) {
        headless = true;
        EnableVirtualClock(0);
    }
    WNDCLASS windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.lpszClassName = "Squares";
    RegisterClass(&windowClass);
    HWND window = CreateWindow("Squares", "a custom effect", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320, 240, nullptr,
                               nullptr, nullptr, nullptr);
    director = new jDirector(window, 64);
    RGBQUAD colors[256];
    director->GetDefaultColorTable(colors);
    director->SetColors(colors, 0, 256);

    auto* from = new Plate(RECT{0, 0, 320, 240}, 30, 60, 160);
    auto* to = new Plate(RECT{0, 0, 320, 240}, 240, 200, 40);
    director->Add(from);
    auto* fx = new jSpriteFX;
    fx->NotifyDone(window, WM_TRANSITION_DONE, 0);
    fx->SetEffect(new Squares);  // the transition sprite holds it from now on
    fx->Transition(from, to, jFXCustom, jFXPath(0), 2400);

    DWORD start = timeGetTime();
    bool saved = false;
    MSG message;
    while (!finished && IsWindow(window)) {
        while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&message);
        DWORD due = director->Frame();
        if (headless && !saved && timeGetTime() - start >= 1200) saved = SaveWindowPNG(window, "custom_effect.png");
        WaitMessageTimeout(due ? due : 10);
    }
    while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&message);  // the done message
    delete fx;    // it left the list when it was done
    delete from;  // the transition let go of it
    delete director;
    director = nullptr;  // the window's last messages (WM_DESTROY) must not reach it
    DestroyWindow(window);
    StopRealDisplay();
    return 0;
}
