// The smallest host: a window, a director, one moving renderer, the message loop.
#include <quarrow.h>

// A square that moves one step to the right every 20 ms.
class Mover : public jRenderSolid {
public:
    explicit Mover(const RECT& r) : jRenderSolid(&r) { interval = 20; }
    void Cycle(DWORD) override {
        director->Invalidate(&rect, 1, 0);  // where it was
        rect.left = int16_t((rect.left + 2) % 600);
        rect.right = int16_t(rect.left + 40);
        director->Invalidate(&rect, 1, 0);  // where it is now
    }
};

jDirector* director = nullptr;

LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (director && director->DefWindowProc(window, message, wParam, lParam)) return director->messageResult;
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProc(window, message, wParam, lParam);
}

int main() {
    StartRealDisplay();  // a real window when there is a display, else in memory
    WNDCLASS windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.lpszClassName = "Hello";
    RegisterClass(&windowClass);
    HWND window = CreateWindow("Hello", "hello, director", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 200, nullptr,
                               nullptr, nullptr, nullptr);

    director = new jDirector(window, 64);
    RGBQUAD colors[256];
    director->GetDefaultColorTable(colors);
    director->SetColors(colors, 0, 256);
    auto* mover = new Mover(RECT{0, 80, 40, 120});
    mover->SetColor(250, 200, 40);
    director->Add(mover);  // the director's list owns it now

    MSG message;
    for (int frame = 0; frame < 300 && IsWindow(window); ++frame) {  // about six seconds
        while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&message);
        WaitMessageTimeout(director->Frame());
    }
    delete director;
    director = nullptr;
    if (IsWindow(window)) DestroyWindow(window);
    return 0;
}
