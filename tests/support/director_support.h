// A headless window with a director on it, for tests.
#pragma once

#include <memory>
#include <vector>

#include "platform/gdi.h"
#include "platform/window.h"
#include "platform/window_display.h"
#include "render/director.h"

class StageWindow {
public:
    StageWindow(int width, int height, int dirtyCapacity = 64);
    ~StageWindow();
    StageWindow(const StageWindow&) = delete;
    StageWindow& operator=(const StageWindow&) = delete;

    // Dispatches every queued message (WM_PAINT after invalidation, WM_SIZE...).
    void Pump();
    // The window's indices, row by row.
    std::vector<BYTE> Shown() const;
    // The listed dirty rectangles in list order.
    std::vector<RECT> Dirty() const;

    HWND window = nullptr;
    std::unique_ptr<jDirector> director;
};
