/// \file
/// Turns one window into an animated stage: the back buffer, the window's renderers, the dirty
/// rectangles and the window's palette.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "bitmap/bitmap.h"
#include "platform/gdi.h"
#include "render/render_list.h"
#include "render/render_solid.h"
#include "render/renderer.h"

/// One dirty rectangle; the entries in use form a circular list through the sentinel (entry 0),
/// ordered by top, then left.
struct jDirtyEntry {
    ///@{
    /// The rectangle in back-buffer pixels, right and bottom exclusive.
    int16_t left, top, right, bottom;
    ///@}
    uint16_t displayOnly;  ///< 1: copied to the window, not redrawn
    jDirtyEntry* nextEntry;  ///< the next entry in the list; the sentinel after the last
    /// 1: drawn by a whole Draw since it last changed, so a later Draw before Display leaves it.
    uint16_t drawn;
};

/// The stage of one window. The director is the window's 8-bit back buffer (a jBitmap of the
/// client area's size) and owns the window's palette, a black background renderer and the
/// render list. Each Frame cycles the renderers that are due, tests their hits, redraws the
/// dirty rectangles into the back buffer in z order and copies only those to the window. The
/// window procedure hands it its messages first (DefWindowProc).
class jDirector : public jBitmap {
public:
    /// A stage for `hwnd` with room for `dirtyCapacity` dirty rectangles (at least 3): more
    /// requests merge into their bounding box. Starts with 256 black entries.
    jDirector(HWND hwnd, int dirtyCapacity);
    jDirector(const jDirector&) = delete;
    jDirector& operator=(const jDirector&) = delete;
    ~jDirector() override;

    /// Bits of directorFlags.
    enum : uint16_t {
        outlineDirty = 1 << 0,       ///< frame every area copied to the window in white
        informColorChange = 1 << 1,  ///< renderers hear of palette changes (else all is redrawn)
        animatePalette = 1 << 2,     ///< palette entries change through AnimatePalette
        lockPalette = 1 << 3,        ///< SetColors changes no colour; renderers translate
        bufferColorsOnly = 1 << 4,   ///< SetColors changes the back buffer's colours only
    };

    /// Answers WM_SIZE, WM_PAINT, WM_ERASEBKGND, WM_PALETTECHANGED and WM_QUERYNEWPALETTE:
    /// 1 when it handled the message (the window procedure returns messageResult), else 0.
    int DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    /// Rebuilds the back buffer at a new size and redraws it; 1, or 0 when it cannot be built.
    int Resize(int width, int height);
    /// Room for `capacity` dirty rectangles from now on.
    void DirtyRectSize(int capacity);
    /// Sets palette entries `first` to `first` + `count` - 1 of the back buffer and the window;
    /// colours equal to the present ones change nothing. Renderers get ColorChange.
    void SetColors(const RGBQUAD* colors, int first, int count);
    /// When on (the default), a palette change calls every renderer's ColorChange; when off,
    /// the renderers are left alone.
    void InformColorChange(int on);
    /// Copies the back buffer to the window's paint area (WM_PAINT).
    void Paint();
    /// Marks `count` rectangles dirty: the next Draw redraws them (unless `displayOnly`) and
    /// the next Display copies them to the window.
    void Invalidate(const RECT* rects, int count, int displayOnly);
    /// Puts a renderer on the stage; the list holds it (use count) until Remove or the end.
    /// Its area is drawn by the next Draw, Display or Paint, whichever comes first, so adding
    /// renderers one by one costs each its own area once.
    void Add(jRenderer* r);
    /// Takes a renderer off the stage; it is not deleted. Where it was is drawn again by the
    /// next Draw, Display or Paint.
    void Remove(jRenderer* r);
    /// Starts loading a scene: until the matching EndUpdate, renderers added or removed only
    /// widen one area instead of listing their own (the renderers' own invalidations still
    /// list theirs). Calls nest.
    void BeginUpdate();
    /// Ends the outermost BeginUpdate: the area of everything added and removed since is
    /// invalidated at once and drawn before the next Display. Without a BeginUpdate, nothing.
    void EndUpdate();
    /// One frame: Cycle, HitCheck, Draw, Display. The milliseconds until the next renderer is
    /// due, 0 when no renderer is timed.
    DWORD Frame();
    /// Steps every renderer that is due (jRenderList::Cycle) and keeps the wait until the next.
    void Cycle();
    /// Tells every renderer that collides with another (jRenderer::Hit).
    void HitCheck();
    /// Redraws the dirty rectangles into the back buffer, each renderer over them in z order.
    void Draw();
    /// Copies the dirty rectangles to the window and empties the list.
    void Display();
    /// The topmost renderer whose hit rectangle meets (x, y, w, h), or null.
    jRenderer* Pick(int x, int y, int w, int h);
    /// The topmost sprite there whose picture is not transparent in that area, or null.
    jSprite* PickSprite(int x, int y, int w, int h);

    jRenderSolid* background;  ///< the black full-window renderer at z 0; SetColor changes it
    int32_t messageResult;     ///< what the window procedure returns for a handled message
    uint16_t directorFlags;    ///< option bits (informColorChange and animatePalette by default)
    HWND hwnd;  ///< the window the stage shows in
    HPALETTE oldPalette;  ///< the palette the window's DC had before the director's; put back at the end
    HPALETTE palette;  ///< the window's logical palette
    ///@{
    /// The dirty list: dirtyCapacity entries, of which the first dirtyCount are used, entry 0
    /// the sentinel (so an empty list counts 1). Owned by the director.
    jDirtyEntry* dirtyRects;
    int16_t dirtyCapacity;
    int16_t dirtyCount;
    ///@}
    jRenderList* renderList;  ///< the stage's renderers, owned by the director
    DWORD nextDue;  ///< the milliseconds the last Cycle found until the next renderer is due; 0: none timed

    /// The smallest list that always takes one more rectangle: sentinel, the collapsed box, the new one.
    static constexpr int MinDirtyCapacity = 3;

protected:
    /// Lists one rectangle so that no two entries overlap: it is dropped into, merged with or
    /// cut around the entries it meets; a full list first collapses into its bounding box.
    /// Always 1.
    int AddDirtyRect(RECT r, int displayOnly);

private:
    friend class jRenderList;
    // A renderer joined or left the stage at `area`: it is invalidated (or widens the update's
    // area) and drawn before the next Display.
    void StageChanged(const RECT& area);
    void EmptyDirtyList();
    void RealizeInto(HDC dc);
    void Listed(const jDirtyEntry& e, int sign);
    // Most of the buffer listed in pieces: one entry for all of it.
    void WholeIfMostlyDirty();
    bool WholeListed() const;
    // The listed area and `more` reach the share of the buffer past which one piece is cheaper.
    bool MostlyDirty(int32_t more) const;
    void ListWhole();
    // An opaque renderer soon after `r` in the drawing order paints all of `area`.
    bool CoveredAbove(const jRenderer& r, const RECT& area) const;
    std::unique_ptr<jDirtyEntry[]> dirtyMemory;
    jDirtyEntry fallbackEntries[MinDirtyCapacity];
    // The listed rectangles' area (they never overlap) and how many of them are display-only:
    // a frame that redraws most of the buffer redraws and shows all of it in one piece.
    int32_t dirtyArea = 0;
    int16_t displayOnlyCount = 0;
    // Every change of the dirty list's links (Draw finds entries through a copy of the order
    // while none happens), the copy and the greatest bottom up to each of its entries.
    uint32_t dirtyChanges = 0;
    std::vector<jDirtyEntry*> drawOrder;
    std::vector<int16_t> drawReach;
    // Renderers joined or left since the last Draw: Display and Paint draw first.
    bool drawPending = false;
    int updateDepth = 0;
    RECT updateArea{0, 0, 0, 0};  // what the open update added or removed; empty: nothing
};
