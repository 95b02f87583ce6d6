#include "platform/window_display.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "platform/internal/argb_kernels.h"
#include "platform/last_error.h"
#include "platform/messages.h"
#include "platform/window.h"

namespace {

struct WindowSurface {
    std::vector<BYTE> pixels;
    int width = 0;
    int height = 0;
    RECT update{0, 0, 0, 0};
    bool erase = false;
    // Set when a WM_PAINT is posted, so further invalidations post no second one; only BeginPaint
    // resets it.
    bool paintPosted = false;
    std::vector<RECT> presentAreas;  // changed since the last presentation
    HPALETTE shownPalette = nullptr;  // palette in the last released DC
    PALETTEENTRY shown[256] = {};
    DWORD shownVersion = 0;  // of `shown`, from NewColorsVersion
};

// Not owned: it has to stay alive until SetWindowPresenter replaces it, because that call still
// detaches it.
WindowPresenter* presenter = nullptr;
std::map<HWND, std::unique_ptr<WindowSurface>> surfaces;

// One counter serves all windows, and 0 is skipped on wrap-around because it means no version.
DWORD NewColorsVersion() {
    static DWORD last = 0;
    if (++last == 0) ++last;
    return last;
}

// Takes the colours a view shows for the window, with a new version when they differ; true
// when they did.
bool TakeColors(WindowSurface& s, const DCView& view) {
    // Every field of all 256 entries is compared: the same bytes are the same colours.
    if (s.shownVersion != 0 && std::memcmp(view.colors, s.shown, sizeof s.shown) == 0) return false;
    std::memcpy(s.shown, view.colors, sizeof s.shown);
    s.shownVersion = NewColorsVersion();
    return true;
}

// The view points into the live pixels, so it holds only until the surface is resized or
// destroyed.
void ShownView(const WindowSurface& s, DCView* view) {
    view->top = s.pixels.data();
    view->pitch = s.width;
    view->width = s.width;
    view->height = s.height;
    std::copy(std::begin(s.shown), std::end(s.shown), std::begin(view->colors));
    view->colorsVersion = s.shownVersion;
}

bool Empty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

// Bounding box of both. Empty inputs are skipped, or the cleared update {0,0,0,0} joined with
// {10,10,20,20} would grow to {0,0,20,20}.
RECT Union(const RECT& a, const RECT& b) {
    if (Empty(a)) return b;
    if (Empty(b)) return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// An area wholly outside comes back inverted, which Empty catches: in a surface 100 wide, left 120
// and right 150 become 120 and 100.
RECT ClipTo(const WindowSurface& s, const RECT& r) {
    return RECT{std::max<int16_t>(r.left, 0), std::max<int16_t>(r.top, 0), std::min<int16_t>(r.right, int16_t(s.width)),
                std::min<int16_t>(r.bottom, int16_t(s.height))};
}

WindowSurface* SurfaceOf(HWND window) {
    auto found = surfaces.find(window);
    return found == surfaces.end() || !IsWindow(window) ? nullptr : found->second.get();
}

// The window's DCs draw into its pixels and list what they change where presentation finds it.
DCSurface SurfaceFor(WindowSurface& s) {
    DCSurface surface;
    surface.top = s.pixels.data();
    surface.pitch = s.width;
    surface.width = s.width;
    surface.height = s.height;
    surface.changedAreas = &s.presentAreas;
    return surface;
}

// Gives the window a cleared surface of its size; DCs still held on the old one move to it.
// False when the memory cannot be had (the last error says so): the window then has an empty
// surface, 0 x 0, that draws nothing.
bool Allocate(HWND window, WindowSurface& s) {
    const BYTE* before = s.pixels.data();
    RECT r{0, 0, 0, 0};
    GetWindowRect(window, &r);
    int width = std::max(0, r.right - r.left), height = std::max(0, r.bottom - r.top);
    std::vector<BYTE> pixels;
    bool made = true;
    try {
        pixels.assign(size_t(width) * size_t(height) + 1, 0);  // +1: a valid address when empty
    } catch (const std::bad_alloc&) {
        made = false;
        width = height = 0;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        std::vector<BYTE>().swap(s.pixels);  // the old surface goes: it has the wrong size
        try {
            pixels.assign(1, 0);
        } catch (const std::bad_alloc&) {
            pixels.clear();
        }
    }
    s.pixels.swap(pixels);
    s.width = width;
    s.height = height;
    s.update = RECT{0, 0, 0, 0};
    s.presentAreas.clear();
    const DCSurface now = SurfaceFor(s);
    MoveSurfaceDCs(before, s.pixels.empty() ? nullptr : &now);
    return made;
}

void Present(HWND window, WindowSurface& s, const RECT* areas, int count) {
    if (!presenter || count <= 0) return;
    DCView view;
    ShownView(s, &view);
    presenter->Present(window, view, areas, count);
}

// The colours a DC's palette gives every index, remembered for presentation and snapshots.
void RememberColors(WindowSurface& s, HDC dc) {
    DCView view;
    if (GetDCView(dc, &view)) TakeColors(s, view);
    HGDIOBJ selected = GetCurrentObject(dc, OBJ_PAL);
    s.shownPalette = selected == GetStockObject(DEFAULT_PALETTE) ? nullptr : selected;
}

// After a change of what indices show, every window is shown again through its palette.
void RefreshColors() {
    for (auto& [window, s] : surfaces) {
        if (!IsWindow(window)) continue;
        DCSurface surface = SurfaceFor(*s);
        surface.changedAreas = nullptr;  // draws nothing: what is pending stays pending
        HDC dc = CreateSurfaceDC(surface, window);
        if (!dc) continue;
        if (s->shownPalette) SelectPalette(dc, s->shownPalette, FALSE);
        DCView view;
        const bool changed = GetDCView(dc, &view) && TakeColors(*s, view);
        if (s->shownPalette) SelectPalette(dc, GetStockObject(DEFAULT_PALETTE), FALSE);
        DeleteDC(dc);
        // A window whose colours came out as they were shows what it showed: nothing to present
        // (a palette change elsewhere, or an animation to the colours already there).
        if (!changed) continue;
        RECT whole{0, 0, int16_t(s->width), int16_t(s->height)};
        Present(window, *s, &whole, 1);
    }
}

HDC WindowGetDC(HWND window) {
    WindowSurface* s = SurfaceOf(window);
    return s ? CreateSurfaceDC(SurfaceFor(*s), window) : nullptr;
}

// Returns 0 for a DC of another window. The colours are read while the DC still exists and before
// presenting, so the presenter gets the new pixels with the new palette.
int WindowReleaseDC(HWND window, HDC dc) {
    WindowSurface* s = SurfaceOf(window);
    if (!s || WindowFromDC(dc) != window) return 0;
    RememberColors(*s, dc);
    DeleteDC(dc);
    // The list belongs to the window, so this also presents what its other DCs have drawn so far.
    Present(window, *s, s->presentAreas.data(), int(s->presentAreas.size()));
    s->presentAreas.clear();
    return 1;
}

class SurfaceBackend : public WindowBackend {
public:
    bool Created(HWND window) override {
        auto s = std::unique_ptr<WindowSurface>(new (std::nothrow) WindowSurface);
        if (!s || !Allocate(window, *s)) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return false;
        }
        try {
            surfaces[window] = std::move(s);
        } catch (const std::bad_alloc&) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return false;
        }
        if (presenter) presenter->Attach(window);
        if (IsWindowVisible(window)) InvalidateRect(window, nullptr, TRUE);
        return true;
    }
    void Shown(HWND window, bool visible) override {
        if (presenter) presenter->Shown(window, visible);
        if (visible) InvalidateRect(window, nullptr, TRUE);
    }
    void Moved(HWND window) override {
        WindowSurface* s = SurfaceOf(window);
        if (!s) return;
        RECT r{0, 0, 0, 0};
        GetWindowRect(window, &r);
        if (r.right - r.left == s->width && r.bottom - r.top == s->height) return;
        Allocate(window, *s);
        if (presenter) presenter->Resized(window);
        InvalidateRect(window, nullptr, TRUE);
    }
    void Destroyed(HWND window) override {
        if (presenter) presenter->Detach(window);
        auto found = surfaces.find(window);
        if (found == surfaces.end()) return;
        MoveSurfaceDCs(found->second->pixels.data(), nullptr);  // DCs still held draw nothing
        surfaces.erase(found);
    }
};

SurfaceBackend backend;

}  // namespace

void InstallWindowDisplay() {
    SetWindowBackend(&backend);
    WindowDCProvider provider;
    provider.getDC = WindowGetDC;
    provider.releaseDC = WindowReleaseDC;
    SetWindowDCProvider(provider);
    SetDisplayColorHandler(RefreshColors);
}

// Hands the surfaces from the old presenter to the new one, which gets each window in full at
// once, without waiting for a WM_PAINT; null only detaches.
void SetWindowPresenter(WindowPresenter* newPresenter) {
    if (presenter)
        for (auto& entry : surfaces) presenter->Detach(entry.first);
    presenter = newPresenter;
    if (!presenter) return;
    for (auto& [window, s] : surfaces) {
        if (!IsWindow(window)) continue;
        presenter->Attach(window);
        presenter->Shown(window, IsWindowVisible(window));
        RECT whole{0, 0, int16_t(s->width), int16_t(s->height)};
        Present(window, *s, &whole, 1);
    }
}

BOOL GetClientRect(HWND window, RECT* rect) {
    WindowSurface* s = SurfaceOf(window);
    if (!s || !rect) return FALSE;
    *rect = RECT{0, 0, int16_t(s->width), int16_t(s->height)};
    return TRUE;
}

// Requests merge until BeginPaint: {0,0,10,10} and then {40,40,50,50} give one WM_PAINT for
// {0,0,50,50}, erased if either asked for it. An area outside the window succeeds without posting
// anything.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
    WindowSurface* s = SurfaceOf(window);
    if (!s) return FALSE;
    RECT area = ClipTo(*s, rect ? *rect : RECT{0, 0, int16_t(s->width), int16_t(s->height)});
    if (Empty(area)) return TRUE;
    s->update = Union(s->update, area);
    s->erase = s->erase || erase;
    if (!s->paintPosted) {
        s->paintPosted = true;
        PostMessage(window, WM_PAINT, 0, 0);
    }
    return TRUE;
}

// Partial validation changes nothing: with an update area of {0,0,50,50}, validating {0,0,50,30}
// leaves it whole. A WM_PAINT already posted stays queued and may find an empty rcPaint.
BOOL ValidateRect(HWND window, const RECT* rect) {
    WindowSurface* s = SurfaceOf(window);
    if (!s) return FALSE;
    // The update area is one rectangle: validating any part of it that covers it clears it.
    if (!rect || (rect->left <= s->update.left && rect->top <= s->update.top && rect->right >= s->update.right &&
                  rect->bottom >= s->update.bottom))
        s->update = RECT{0, 0, 0, 0};
    return TRUE;
}

// Only reports: the area stays pending, and the last argument is ignored.
BOOL GetUpdateRect(HWND window, RECT* rect, BOOL) {
    WindowSurface* s = SurfaceOf(window);
    if (!s) return FALSE;
    if (rect) *rect = s->update;
    return Empty(s->update) ? FALSE : TRUE;
}

BOOL UpdateWindow(HWND window) {
    WindowSurface* s = SurfaceOf(window);
    if (!s) return FALSE;
    if (!Empty(s->update)) SendMessage(window, WM_PAINT, 0, 0);
    return TRUE;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
    WindowSurface* s = SurfaceOf(window);
    if (!s || !paint) return nullptr;
    *paint = PAINTSTRUCT{};
    paint->rcPaint = s->update;
    paint->fErase = s->erase;
    // The pending state is cleared before WM_ERASEBKGND is sent, so an invalidation made by its
    // handler starts a new update and posts a new WM_PAINT.
    s->update = RECT{0, 0, 0, 0};
    s->erase = false;
    s->paintPosted = false;
    paint->hdc = WindowGetDC(window);
    // fErase ends TRUE only when the handler returned 0, leaving the background to the painter.
    // The surface is not used after this call, as the handler could destroy the window.
    if (paint->fErase && paint->hdc) paint->fErase = SendMessage(window, WM_ERASEBKGND, WPARAM(paint->hdc), 0) ? FALSE : TRUE;
    return paint->hdc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
    if (!paint || !paint->hdc) return FALSE;
    return ReleaseDC(window, paint->hdc) ? TRUE : FALSE;  // lets go of it too when the window is gone
}

BOOL GetWindowView(HWND window, DCView* view) {
    WindowSurface* s = SurfaceOf(window);
    if (!s || !view) return FALSE;
    ShownView(*s, view);
    return TRUE;
}

const ArgbColors& ArgbColors::For(const DCView& view) {
    if (view.colorsVersion != 0 && view.colorsVersion == version) return *this;
    for (int i = 0; i < 256; ++i) {
        const PALETTEENTRY& c = view.colors[i];
        lookup[i] = 0xFF000000u | uint32_t(c.peRed) << 16 | uint32_t(c.peGreen) << 8 | c.peBlue;
        red[i] = c.peRed;
        green[i] = c.peGreen;
        blue[i] = c.peBlue;
    }
    version = view.colorsVersion;
    return *this;
}

// Builds the table anew on each call; to convert repeatedly, keep an ArgbColors and use the other
// overload.
void IndicesToArgb(const DCView& view, const RECT& area, uint32_t* dest, ptrdiff_t destPitch) {
    ArgbColors colors;
    IndicesToArgb(view, area, dest, destPitch, colors.For(view));
}

void IndicesToArgb(const DCView& view, const RECT& area, uint32_t* dest, ptrdiff_t destPitch, const ArgbColors& colors) {
    const int left = std::max<int>(area.left, 0), top = std::max<int>(area.top, 0);
    const int right = std::min<int>(area.right, view.width), bottom = std::min<int>(area.bottom, view.height);
    if (left >= right || top >= bottom) return;
    argb::RowsFor(simd::InUse())(view.top + top * view.pitch + left, view.pitch, dest + top * destPitch + left,
                                 destPitch, right - left, bottom - top, colors);
}
