/*
 * Gives tests a window whose messages go first to a director and then to the default handling, and
 * reads back its pixels and dirty list. The window procedure finds the director through one
 * file-level pointer, so only one stage may exist at a time. Messages sent during creation arrive
 * before there is a director and get the default handling.
 */
#include "support/director_support.h"

#include "platform/messages.h"

namespace {
StageWindow* current = nullptr;

LRESULT StageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (current && current->director && current->director->DefWindowProc(window, message, wParam, lParam))
        return current->director->messageResult;
    return DefWindowProc(window, message, wParam, lParam);
}
}  // namespace

StageWindow::StageWindow(int width, int height, int dirtyCapacity) {
    static bool registered = [] {
        WNDCLASS windowClass{};
        windowClass.lpfnWndProc = StageProc;
        windowClass.lpszClassName = "TestStage";
        return RegisterClass(&windowClass) != 0;
    }();
    (void)registered;
    current = this;
    window = CreateWindow("TestStage", "test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                          nullptr, nullptr);
    director = std::make_unique<jDirector>(window, dirtyCapacity);
    Pump();
}

StageWindow::~StageWindow() {
    // The director goes while its window still exists; messages from the destruction then find
    // none and take the default path.
    director.reset();
    if (IsWindow(window)) DestroyWindow(window);
    Pump();
    current = nullptr;
}

void StageWindow::Pump() {
    MSG message;
    while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&message);
}

std::vector<BYTE> StageWindow::Shown() const {
    DCView view;
    std::vector<BYTE> out;
    if (!GetWindowView(window, &view)) return out;
    for (int y = 0; y < view.height; ++y) out.insert(out.end(), view.top + y * view.pitch, view.top + y * view.pitch + view.width);
    return out;
}

std::vector<RECT> StageWindow::Dirty() const {
    std::vector<RECT> out;
    const jDirtyEntry* sentinel = &director->dirtyRects[0];
    // The list is a ring through entry 0, which holds no rectangle. The size limit ends the loop
    // if the links never lead back.
    for (const jDirtyEntry* e = sentinel->nextEntry; e != sentinel && out.size() < 100000; e = e->nextEntry)
        out.push_back(RECT{e->left, e->top, e->right, e->bottom});
    return out;
}
