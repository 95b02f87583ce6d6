#include "render/director.h"

#include <algorithm>

#include "core/rect.h"
#include "platform/gdi.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "platform/window_display.h"

jDirector::jDirector(HWND window, int capacity)
    : background(nullptr),
      messageResult(0),
      directorFlags(informColorChange | animatePalette),
      hwnd(window),
      oldPalette(nullptr),
      palette(nullptr),
      dirtyRects(nullptr),
      dirtyCapacity(0),
      dirtyCount(0),
      renderList(nullptr),
      nextDue(0),
      fallbackEntries{} {
    SetObjectID("DREC");
    renderList = new jRenderList;
    renderList->director = this;

    RECT client{0, 0, 0, 0};
    GetClientRect(hwnd, &client);
    BuildDC(client.right, client.bottom, 0);

    RGBQUAD black[256] = {};
    SetColors(black, 0, 256);

    // Must come before Add: adding the background invalidates its rectangle, and with no entry
    // array yet that request would be dropped, leaving the first Display nothing to copy.
    DirtyRectSize(capacity);

    background = new jRenderSolid(&client);
    background->hitMask = 0;
    Add(background);
}

jDirector::~jDirector() {
    // From here on the list belongs to no director: renderers that leave it draw nothing more
    // (they may show what is already being taken apart). The background goes first, then the
    // list deletes what nobody else holds.
    renderList->director = nullptr;
    if (background) {
        renderList->Remove(background);
        delete background;
        background = nullptr;
    }
    delete renderList;
    renderList = nullptr;
    dirtyMemory.reset();
    dirtyRects = nullptr;
    dirtyCount = dirtyCapacity = 0;
    if (palette) {
        if (HDC dc = IsWindow(hwnd) ? GetDC(hwnd) : nullptr) {
            // A palette must not be deleted while a device context has it selected, so the former
            // one goes back in first.
            SelectPalette(dc, oldPalette, FALSE);
            ReleaseDC(hwnd, dc);
        }
        DeleteObject(palette);
        palette = nullptr;
    }
}

int jDirector::DefWindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_SIZE:
            Resize(LOWORD(uintptr_t(lParam)), HIWORD(uintptr_t(lParam)));
            messageResult = 0;
            return 1;
        case WM_PAINT:
            Paint();
            messageResult = 0;
            return 1;
        case WM_ERASEBKGND:
            messageResult = 0;
            return 1;
        case WM_PALETTECHANGED:
            // The window's own realization also sends this message; answering it by realizing
            // again could set off an endless round.
            if (reinterpret_cast<HWND>(wParam) == hwnd) return 0;
            [[fallthrough]];
        case WM_QUERYNEWPALETTE: {
            if (!palette) return 0;
            HDC dc = GetDC(hwnd);
            if (!dc) return 0;
            SelectPalette(dc, palette, FALSE);
            UINT changed = RealizePalette(dc);
            ReleaseDC(hwnd, dc);
            if (changed == GDI_ERROR) changed = 0;
            if (changed) InvalidateRect(hwnd, nullptr, TRUE);
            messageResult = int32_t(changed);
            return 1;
        }
        default:
            (void)window;
            return 0;
    }
}

int jDirector::Resize(int newWidth, int newHeight) {
    if (newWidth == width && newHeight == height) return 1;
    if (!BuildDC(newWidth, newHeight, 0)) return 0;
    if (background) background->rect = RECT{0, 0, int16_t(width), int16_t(height)};
    // Pieces listed for the old size give way to one full rectangle. Draw leaves that one listed,
    // so the next Display shows the new buffer.
    EmptyDirtyList();
    RECT whole{0, 0, int16_t(width), int16_t(height)};
    Invalidate(&whole, 1, 0);
    Draw();
    return 1;
}

void jDirector::InformColorChange(int on) {
    // Only bit 0 of the argument counts: 1 and 3 switch the option on, 0 and 2 switch it off.
    directorFlags = uint16_t((directorFlags & ~informColorChange) | ((on & 1) ? informColorChange : 0));
}

void jDirector::RealizeInto(HDC dc) {
    if (!palette) return;
    SelectPalette(dc, palette, FALSE);
    RealizePalette(dc);
}

void jDirector::SetColors(const RGBQUAD* colors, int first, int count) {
    if (!colors) return;
    int n = bitCount <= 8 ? 1 << bitCount : 0;
    if (first > n || n == 0) return;
    // Clips the end to the table: in 8 bits, first 250 with count 20 gives 269, cut to 255.
    int last = std::min(first + count - 1, n - 1);

    // As long as no palette exists, a call ends here, as the constructor's does: the palette is
    // built after the buffer has its colours, and the one selected before it is kept for the
    // destructor to put back.
    if (!palette) {
        jBitmap::SetColors(colors, first, count);
        palette = CreateIdentityPalette();
        if (palette) {
            if (HDC dc = GetDC(hwnd)) {
                oldPalette = SelectPalette(dc, palette, FALSE);
                RealizePalette(dc);
                ReleaseDC(hwnd, dc);
            }
        }
        if ((directorFlags & informColorChange) && renderList) renderList->ColorChange();
        return;
    }
    if (directorFlags & lockPalette) {
        renderList->ColorChange();
        return;
    }
    if (!colorTable) return;  // an empty back buffer (no display) has no colours to change
    if (first < 0) {  // entries before the table do not exist: skip the colours meant for them
        colors -= first;
        first = 0;
    }
    if (last < first) return;

    bool same = true;
    for (int i = first; i <= last && same; ++i) {
        const RGBQUAD& a = colors[i - first];
        const RGBQUAD& b = colorTable[i];
        same = a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue;
    }
    if (same) return;

    int reserved = 0;
    if (HDC screen = GetDC(nullptr)) {
        if (GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE) reserved = std::min(GetDeviceCaps(screen, NUMRESERVED), n);
        ReleaseDC(nullptr, screen);
    }
    // Windows keeps its static colours half at each end of the palette. With 20 reserved of 256,
    // half is 10 and just entries 10 to 245 may change; colors moves along with first to keep each
    // colour on its entry.
    int half = reserved / 2;
    if (first < half) {
        colors += half - first;
        first = half;
    }
    last = std::min(last, n - half - 1);
    if (last < first) return;
    count = last - first + 1;

    // Saved for the case where renderers are not informed: putting it back keeps a later version
    // check, as in jRenderSolid, from seeing a change, so they go on with the indices they have.
    int16_t version = colorVersion;
    jBitmap::SetColors(colors, first, count);
    if (directorFlags & informColorChange) {
        renderList->ColorChange();
    } else {
        colorVersion = version;
        RECT whole{0, 0, int16_t(width), int16_t(height)};
        Invalidate(&whole, 1, 0);
    }
    if (directorFlags & bufferColorsOnly) return;

    PALETTEENTRY entries[256];
    // AnimatePalette changes just entries flagged PC_RESERVED and shows the new colours at once;
    // entries set the other way take effect when the palette is next realized.
    BYTE entryFlags = (directorFlags & animatePalette) ? PC_RESERVED : PC_NOCOLLAPSE;
    for (int i = first; i <= last; ++i)
        entries[i - first] = PALETTEENTRY{colorTable[i].rgbRed, colorTable[i].rgbGreen, colorTable[i].rgbBlue, entryFlags};
    HDC dc = GetDC(hwnd);
    if (dc) SelectPalette(dc, palette, FALSE);
    if (directorFlags & animatePalette)
        AnimatePalette(palette, UINT(first), UINT(count), entries);
    else
        SetPaletteEntries(palette, UINT(first), UINT(count), entries);
    if (dc) ReleaseDC(hwnd, dc);
}

void jDirector::Paint() {
    if (drawPending) Draw();
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(hwnd, &paint);
    if (!dc) return;
    RealizeInto(dc);
    BlitDC(dc, &paint.rcPaint, paint.rcPaint.left, paint.rcPaint.top);
    EndPaint(hwnd, &paint);
}

void jDirector::Add(jRenderer* r) { renderList->Add(r); }

void jDirector::StageChanged(const RECT& area) {
    drawPending = true;
    if (updateDepth > 0) {
        if (IsEmpty(area)) return;
        updateArea = IsEmpty(updateArea) ? area : Bounds(updateArea, area);
        return;
    }
    Invalidate(&area, 1, 0);
}

void jDirector::BeginUpdate() { ++updateDepth; }

void jDirector::EndUpdate() {
    if (updateDepth == 0 || --updateDepth > 0) return;
    RECT area = updateArea;
    updateArea = RECT{0, 0, 0, 0};
    if (!IsEmpty(area)) Invalidate(&area, 1, 0);
}

void jDirector::Remove(jRenderer* r) { renderList->Remove(r); }

DWORD jDirector::Frame() {
    Cycle();
    HitCheck();
    Draw();
    Display();
    return nextDue;
}

void jDirector::Cycle() { nextDue = renderList->Cycle(); }

void jDirector::HitCheck() { renderList->HitCheck(); }

void jDirector::Draw() {
    drawPending = false;
    if (dirtyCount < 2 || !renderList || !renderList->head) return;
    // What an earlier Draw drew, nothing has changed since (a change lists its area again):
    // renderers added one by one draw each one's area once, not every area before it again.
    jDirtyEntry* sentinel = &dirtyRects[0];
    bool due = false;
    for (const jDirtyEntry* e = sentinel->nextEntry; e != sentinel && !due; e = e->nextEntry)
        due = e->displayOnly != 1 && e->drawn != 1;
    if (!due) return;
    WholeIfMostlyDirty();
    // Entries listed now are drawn by every renderer (2); one that a renderer's call lists or
    // changes meanwhile (0) is drawn by the renderers after it, and again by the next Draw.
    for (jDirtyEntry* e = sentinel->nextEntry; e != sentinel; e = e->nextEntry)
        if (e->drawn == 0) e->drawn = 2;
    // Each renderer finds its first entry by a search over the entries in order and the greatest
    // bottom up to each: the entries before the first whose bottom passes the renderer's top
    // all end above it. A renderer that lists or changes an entry while it draws sends the
    // renderers after it to the live list.
    drawOrder.clear();
    drawReach.clear();
    for (jDirtyEntry* e = sentinel->nextEntry; e != sentinel; e = e->nextEntry) drawOrder.push_back(e);
    drawReach.resize(drawOrder.size());
    int16_t reach = INT16_MIN;
    for (size_t i = 0; i < drawOrder.size(); ++i) drawReach[i] = reach = std::max(reach, drawOrder[i]->bottom);
    const uint32_t listed = dirtyChanges;
    // Draws `r` into entry `e` where they overlap; false when `r` has left the list.
    auto drawInto = [&](jRenderer* r, const jDirtyEntry* e, const jRenderList::Walk& walk) {
        if (e->displayOnly == 1 || e->drawn == 1) return true;
        RECT area{e->left, e->top, e->right, e->bottom};
        if (!Overlaps(area, r->rect)) return true;
        RECT overlap = Intersection(area, r->rect);
        if (r == background && CoveredAbove(*r, overlap)) return true;
        r->Draw(&overlap, 1);
        return !walk.CurrentGone();
    };
    jRenderList::Walk walk(*renderList);
    while (jRenderer* r = walk.Next()) {
        if (dirtyChanges == listed) {
            // The first entry whose bottom (or a later one's) lies below the renderer's top.
            size_t i = size_t(std::upper_bound(drawReach.begin(), drawReach.end(), r->rect.top) - drawReach.begin());
            for (; i < drawOrder.size(); ++i) {
                const jDirtyEntry* e = drawOrder[i];
                if (e->top >= r->rect.bottom) break;
                if (!drawInto(r, e, walk)) break;
            }
            continue;
        }
        for (const jDirtyEntry* e = sentinel->nextEntry; e != sentinel; e = e->nextEntry) {
            if (e->top >= r->rect.bottom) break;
            if (!drawInto(r, e, walk)) break;
        }
    }
    for (jDirtyEntry* e = sentinel->nextEntry; e != sentinel; e = e->nextEntry)
        if (e->drawn == 2) e->drawn = 1;
}

bool jDirector::CoveredAbove(const jRenderer& r, const RECT& area) const {
    // Only the next few: what covers the background is a backdrop put on the stage first, and a
    // walk over every renderer for every area would cost a long list more than the fill saves.
    constexpr int looked = 8;
    int n = 0;
    for (const jRenderer* above = r.next; above != renderList->head && n < looked; above = above->next, ++n)
        if (above->opaque && Contains(above->rect, area)) return true;
    return false;
}

void jDirector::Display() {
    if (drawPending) Draw();
    if (dirtyCount < 2) return;
    HDC dc = GetDC(hwnd);
    if (dc) {
        RealizeInto(dc);
        HBRUSH white = GetStockObject(WHITE_BRUSH);
        const jDirtyEntry* sentinel = &dirtyRects[0];
        for (const jDirtyEntry* e = sentinel->nextEntry; e != sentinel; e = e->nextEntry) {
            RECT area{e->left, e->top, e->right, e->bottom};
            BlitDC(dc, &area, area.left, area.top);
            if (directorFlags & outlineDirty) FrameRect(dc, &area, white);
        }
        ReleaseDC(hwnd, dc);
    }
    EmptyDirtyList();
}

jRenderer* jDirector::Pick(int x, int y, int w, int h) { return renderList->Pick(x, y, w, h); }

jSprite* jDirector::PickSprite(int x, int y, int w, int h) { return renderList->PickSprite(x, y, w, h); }
