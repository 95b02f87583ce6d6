// Turns one window into an animated stage: the back buffer, the window's renderers, the dirty
// rectangles and the window's palette.
#pragma once

#include <cstdint>
#include <memory>

#include "bitmap/bitmap.h"
#include "platform/gdi.h"
#include "render/render_list.h"
#include "render/render_solid.h"
#include "render/renderer.h"

// One dirty rectangle; the entries in use form a circular list through the sentinel (entry 0),
// ordered by top, then left.
struct jDirtyEntry {
    int16_t left, top, right, bottom;
    uint16_t displayOnly;  // 1: copied to the window, not redrawn
    jDirtyEntry* nextEntry;
};

class jDirector : public jBitmap {
public:
    jDirector(HWND hwnd, int dirtyCapacity);
    jDirector(const jDirector&) = delete;
    jDirector& operator=(const jDirector&) = delete;
    ~jDirector() override;

    enum : uint16_t {
        outlineDirty = 1 << 0,
        informColorChange = 1 << 1,
        animatePalette = 1 << 2,
        lockPalette = 1 << 3,
        bufferColorsOnly = 1 << 4,
    };

    int DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    int Resize(int width, int height);
    void DirtyRectSize(int capacity);
    void SetColors(const RGBQUAD* colors, int first, int count);
    void InformColorChange(int on);
    void Paint();
    void Invalidate(const RECT* rects, int count, int displayOnly);
    void Add(jRenderer* r);
    void Remove(jRenderer* r);
    DWORD Frame();
    void Cycle();
    void HitCheck();
    void Draw();
    void Display();
    jRenderer* Pick(int x, int y, int w, int h);
    jSprite* PickSprite(int x, int y, int w, int h);

    jRenderSolid* background;
    int32_t messageResult;
    uint16_t directorFlags;
    HWND hwnd;
    HPALETTE oldPalette;
    HPALETTE palette;
    jDirtyEntry* dirtyRects;
    int16_t dirtyCapacity;
    int16_t dirtyCount;
    jRenderList* renderList;
    DWORD nextDue;

    // The smallest list that always takes one more rectangle: sentinel, the collapsed box, the new one.
    static constexpr int MinDirtyCapacity = 3;

protected:
    int AddDirtyRect(RECT r, int displayOnly);

private:
    void EmptyDirtyList();
    void RealizeInto(HDC dc);
    void Listed(const jDirtyEntry& e, int sign);
    // Most of the buffer listed in pieces: one entry for all of it.
    void WholeIfMostlyDirty();
    std::unique_ptr<jDirtyEntry[]> dirtyMemory;
    jDirtyEntry fallbackEntries[MinDirtyCapacity];
    // The listed rectangles' area (they never overlap) and how many of them are display-only:
    // a frame that redraws most of the buffer redraws and shows all of it in one piece.
    int32_t dirtyArea = 0;
    int16_t displayOnlyCount = 0;
};
