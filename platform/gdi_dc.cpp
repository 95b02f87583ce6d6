// Device contexts and GDI objects: the emulated display's DCs, stock objects, brushes, object
// selection and deletion, and the view of a DC that presenters and snapshots read.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/internal/gdi_internal.h"

using namespace gdi;

namespace gdi {

// Fills in the stock objects once, then puts the screen and system palette into their initial
// state through Reset. The stock objects are members of the display, so they are marked stock to
// keep DeleteObject from freeing them, and entered in objects so that handle checks accept them
// like created ones.
Display::Display() {
    defaultPalette.stock = true;
    for (uint32_t rgb : staticColors) defaultPalette.entries.push_back(EntryOf(rgb));
    stockBitmap.stock = true;
    // The stock bitmap draws into storage inside the object itself, so a memory DC has pixels
    // before any DIB section is selected.
    stockBitmap.top = stockBitmap.stubPixel;
    stockBitmap.pitch = 4;
    const COLORREF grey[5] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128), RGB(64, 64, 64),
                              RGB(0, 0, 0)};
    for (int i = 0; i < 6; ++i) {
        stockBrushes[i].stock = true;
        stockBrushes[i].hollow = i == NULL_BRUSH;
        stockBrushes[i].color = i < 5 ? grey[i] : 0;
        objects.insert(&stockBrushes[i]);
    }
    objects.insert(&defaultPalette);
    objects.insert(&stockBitmap);
    Reset();
}

// Clears every system slot and its owner before the static colours are written, so nothing
// realized earlier keeps a claim. DC mappings are not touched here; ResetDisplay resets those
// afterwards.
void Display::Reset() {
    ++state;
    staticUse = SYSPAL_NOSTATIC256;
    for (int i = 0; i < 256; ++i) {
        system[i] = PALETTEENTRY{0, 0, 0, 0};
        owner[i] = nullptr;
        ownerFlags[i] = 0;
        ownerEntry[i] = 0;
    }
    for (int i = 0; i < 20; ++i) system[StaticSlot(i)] = EntryOf(staticColors[i]);
    screenWidth = 640;
    screenHeight = 480;
    screen.assign(size_t(screenWidth) * size_t(screenHeight), 0);
}

Display& TheDisplay() {
    static Display display;
    return display;
}

// Looks the handle up among the live DCs before reading through it, so a pointer that is not in
// the set is never dereferenced. Returns null for invalid DCs too; KnownDC is the variant that
// still finds them.
QrwDC* AsDC(HDC dc) {
    Display& d = TheDisplay();
    return dc && d.dcs.count(dc) && !dc->invalid ? dc : nullptr;
}

// Works out the pixels afresh on each call instead of storing them in the DC, so a resized screen,
// a newly selected bitmap or a moved surface takes effect at the next drawing call. Callers must
// not keep the result across such a change.
Target TargetOf(const QrwDC* dc) {
    Display& d = TheDisplay();
    switch (dc->kind) {
        case QrwDC::Kind::Screen: return Target{d.screen.data(), d.screenWidth, d.screenWidth, d.screenHeight};
        case QrwDC::Kind::Memory: return Target{dc->bitmap->top, dc->bitmap->pitch, dc->bitmap->width, dc->bitmap->height};
        case QrwDC::Kind::Surface:
            return Target{dc->surface.top, dc->surface.pitch, dc->surface.width, dc->surface.height};
    }
    return Target{};
}

namespace {
// What showing an area costs, in pixels: its own and, for each row, the set-up of a row.
constexpr int64_t rowCost = 16;
int64_t ShowCost(const RECT& r) { return int64_t(r.bottom - r.top) * (rowCost + (r.right - r.left)); }
RECT Around(const RECT& a, const RECT& b) {
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}
// A surface drawn into without end (a DC kept and never released) keeps no more areas than
// this; past it they become the one box around them.
constexpr size_t mostAreas = 8192;
}  // namespace

void Changed(const QrwDC* dc, int left, int top, int right, int bottom) {
    if (dc->kind != QrwDC::Kind::Surface || left >= right || top >= bottom) return;
    const RECT area{int16_t(left), int16_t(top), int16_t(right), int16_t(bottom)};
    if (std::vector<RECT>* areas = dc->surface.changedAreas) {
        // Every area is kept as it is, so that only what changed is shown; the one before it
        // takes it in when the box around both costs no more to show than the two apart (the
        // next band of a strip, a neighbour on the same rows).
        RECT* last = areas->empty() ? nullptr : &areas->back();
        const RECT both = last ? Around(*last, area) : area;
        if (last && ShowCost(both) <= ShowCost(*last) + ShowCost(area)) {
            *last = both;
        } else if (areas->size() >= mostAreas) {
            RECT box = area;
            for (const RECT& r : *areas) box = Around(box, r);
            areas->assign(1, box);
        } else {
            areas->push_back(area);
        }
    }
    if (dc->surface.changed) dc->surface.changed(area);
}

void IdentityMap(QrwDC* dc) {
    for (int i = 0; i < 256; ++i) dc->map[size_t(i)] = BYTE(i);
}

}  // namespace gdi

namespace {

QrwDC* NewDC(QrwDC::Kind kind) {
    auto* dc = new (std::nothrow) QrwDC;
    if (!dc) return nullptr;
    Display& d = TheDisplay();
    dc->kind = kind;
    dc->palette = &d.defaultPalette;
    // Selections are counted on stock objects as well, so FreeDC and MoveSurfaceDCs can deselect
    // whatever a DC holds without asking its kind.
    d.defaultPalette.selections++;
    dc->brush = &d.stockBrushes[WHITE_BRUSH];
    dc->brush->selections++;
    IdentityMap(dc);
    d.dcs.insert(dc);
    return dc;
}

void Deselect(QrwGdiObject* object) {
    if (object) object->selections--;
}

// A DC that was made and not let go of yet, valid or invalid.
QrwDC* KnownDC(HDC dc) { return dc && TheDisplay().dcs.count(dc) ? dc : nullptr; }

// Gives up all selections before the DC goes, so that they no longer block DeleteObject. An
// invalid DC has a null palette and brush here, and only memory DCs have a bitmap.
void FreeDC(QrwDC* d) {
    Deselect(d->palette);
    Deselect(d->brush);
    if (d->bitmap) {
        Deselect(d->bitmap);
        if (d->bitmap->selectedInto == d) d->bitmap->selectedInto = nullptr;
    }
    TheDisplay().dcs.erase(d);
    delete d;
}

// Lets go of an invalid DC; the call that does reports failure, as every call on it does.
bool FreedInvalid(HDC dc) {
    QrwDC* d = KnownDC(dc);
    if (!d || !d->invalid) return false;
    FreeDC(d);
    return true;
}

}  // namespace

// --- device contexts

HDC GetDC(HWND window) {
    if (window) {
        const Display& d = TheDisplay();
        return d.provider.getDC ? d.provider.getDC(window) : nullptr;
    }
    return NewDC(QrwDC::Kind::Screen);
}

int ReleaseDC(HWND window, HDC dc) {
    // Tested first because the window of an invalid DC may be gone already; the provider is then
    // not asked.
    if (FreedInvalid(dc)) return 0;
    if (window) {
        const Display& d = TheDisplay();
        return d.provider.releaseDC ? d.provider.releaseDC(window, dc) : 0;
    }
    QrwDC* screen = AsDC(dc);
    if (!screen || screen->kind != QrwDC::Kind::Screen) return 0;
    return DeleteDC(dc);
}

HDC CreateCompatibleDC(HDC) {
    QrwDC* dc = NewDC(QrwDC::Kind::Memory);
    if (!dc) return nullptr;
    Display& d = TheDisplay();
    dc->bitmap = &d.stockBitmap;
    d.stockBitmap.selections++;
    return dc;
}

HDC CreateSurfaceDC(const DCSurface& surface, HWND owner) {
    if (!surface.top || surface.width <= 0 || surface.height <= 0) return nullptr;
    QrwDC* dc = NewDC(QrwDC::Kind::Surface);
    if (!dc) return nullptr;
    dc->surface = surface;
    dc->owner = owner;
    return dc;
}

HWND WindowFromDC(HDC dc) {
    QrwDC* d = AsDC(dc);
    return d ? d->owner : nullptr;
}

void SetWindowDCProvider(const WindowDCProvider& provider) { TheDisplay().provider = provider; }

BOOL DeleteDC(HDC dc) {
    if (FreedInvalid(dc)) return 0;
    QrwDC* d = AsDC(dc);
    if (!d) return 0;
    FreeDC(d);
    return 1;
}

// A DC looks its surface up once per call (TargetOf), so moving it here adds nothing to
// drawing. A window's DC survives a resize, as a window system's does: a host that keeps its DC
// for the window's life goes on drawing after the user drags the frame. Nothing survives the
// window itself.
void MoveSurfaceDCs(const BYTE* pixels, const DCSurface* now) {
    if (!pixels) return;
    for (QrwDC* dc : TheDisplay().dcs) {
        if (dc->kind != QrwDC::Kind::Surface || dc->invalid || dc->surface.top != pixels) continue;
        if (now) {
            dc->surface = *now;
            continue;
        }
        // The counts are given back now and the pointers cleared, so the later FreeDC does not
        // count down twice. The DC stays in the set, since its holder still has the handle and has
        // to let go of it.
        Deselect(dc->palette);
        Deselect(dc->brush);
        dc->palette = nullptr;
        dc->brush = nullptr;
        dc->realized = nullptr;
        // Also drops the changed callback and the pointer to the area list, which the surface's
        // owner may free from here on.
        dc->surface = DCSurface{};
        dc->owner = nullptr;
        dc->invalid = true;
    }
}

int GetDeviceCaps(HDC dc, int index) {
    if (!AsDC(dc)) return 0;
    const Display& d = TheDisplay();
    switch (index) {
        case TECHNOLOGY: return DT_RASDISPLAY;
        case HORZRES: return d.screenWidth;
        case VERTRES: return d.screenHeight;
        case BITSPIXEL: return 8;
        case PLANES: return 1;
        case NUMCOLORS:  // the static colours of the system palette
        case NUMRESERVED: return d.StaticCount();
        case RASTERCAPS: return RC_BITBLT | RC_PALETTE | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHDIB;
        case SIZEPALETTE: return 256;
        case COLORRES: return 24;
        default: return 0;
    }
}

DWORD GetObjectType(HGDIOBJ object) {
    if (object && TheDisplay().objects.count(object)) return object->type;
    return 0;
}

// --- objects

HGDIOBJ GetStockObject(int which) {
    Display& d = TheDisplay();
    if (which >= WHITE_BRUSH && which <= NULL_BRUSH) return &d.stockBrushes[which];
    if (which == DEFAULT_PALETTE) return &d.defaultPalette;
    return nullptr;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    QrwDC* d = AsDC(dc);
    if (!d) return nullptr;
    if (Brush* brush = AsBrush(object)) {
        Brush* previous = d->brush;
        previous->selections--;
        brush->selections++;
        d->brush = brush;
        return previous;
    }
    if (Bitmap* bitmap = AsBitmap(object)) {
        if (d->kind != QrwDC::Kind::Memory) return nullptr;
        // A DIB section belongs to one DC at a time, while the stock bitmap may be in many, so
        // selectedInto is not set for it.
        if (!bitmap->stock && bitmap->selectedInto && bitmap->selectedInto != dc) return nullptr;
        Bitmap* previous = d->bitmap;
        if (previous == bitmap) return previous;
        previous->selections--;
        if (previous->selectedInto == dc) previous->selectedInto = nullptr;
        bitmap->selections++;
        if (!bitmap->stock) bitmap->selectedInto = dc;
        d->bitmap = bitmap;
        return previous;
    }
    return nullptr;
}

BOOL DeleteObject(HGDIOBJ object) {
    Display& d = TheDisplay();
    if (!object || !d.objects.count(object)) return 0;
    if (object->stock) return 1;
    if (object->selections > 0) return 0;
    if (object->type == OBJ_PAL) {
        ++d.state;
        // Slots and DCs may still point at a palette that is no longer selected anywhere; these
        // pointers are cleared before the object is freed, so that none of them is left dangling.
        for (int slot = 0; slot < 256; ++slot)
            if (d.owner[slot] == object) d.owner[slot] = nullptr;  // the colours stay on show
        for (QrwDC* dc : d.dcs)
            if (dc->realized == object) dc->realized = nullptr;
    }
    d.objects.erase(object);
    delete object;
    return 1;
}

HBRUSH CreateSolidBrush(COLORREF color) {
    auto* brush = new (std::nothrow) Brush;
    if (!brush) return nullptr;
    brush->color = color;
    TheDisplay().objects.insert(brush);
    return brush;
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
    QrwDC* d = AsDC(dc);
    if (!d) return nullptr;
    switch (type) {
        case OBJ_PAL: return d->palette;
        case OBJ_BRUSH: return d->brush;
        case OBJ_BITMAP: return d->kind == QrwDC::Kind::Memory ? d->bitmap : nullptr;
        default: return nullptr;
    }
}

// --- the display behind the calls

BOOL GetDCView(HDC dc, DCView* view) {
    QrwDC* d = AsDC(dc);
    if (!d || !view) return 0;
    Target t = TargetOf(d);
    view->top = t.top;
    view->pitch = t.pitch;
    view->width = t.width;
    view->height = t.height;
    const Display& display = TheDisplay();
    // Goes from pixel index through the DC's map to a system slot and takes that slot's colour
    // without its flags: if map[7] is 42, index 7 shows system[42]. The colours are a snapshot,
    // while top points at the live pixels.
    for (int i = 0; i < 256; ++i) {
        SetEntryWord(view->colors[i], EntryWord(display.system[d->map[size_t(i)]]) & colorBits);
    }
    return 1;
}

int GetDCIndex(HDC dc, int x, int y) {
    QrwDC* d = AsDC(dc);
    if (!d) return -1;
    Target t = TargetOf(d);
    if (x < 0 || y < 0 || x >= t.width || y >= t.height) return -1;
    return t.top[y * t.pitch + x];
}

DWORD GetDisplayColorVersion() { return TheDisplay().colorVersion; }

void SetDisplayColorHandler(std::function<void()> handler) { TheDisplay().colorHandler = std::move(handler); }

void SetScreenSize(int width, int height) {
    Display& d = TheDisplay();
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return;
    d.screenWidth = width;
    d.screenHeight = height;
    // Resizing may move the pixel memory. Screen DCs follow because TargetOf reads it at each
    // call, but a DCView taken before may hold an old pointer.
    d.screen.assign(size_t(width) * size_t(height), 0);
}

void ResetDisplay() {
    Display& d = TheDisplay();
    // Reset alone would leave DCs mapped for a system palette that is gone, so each DC, memory and
    // surface ones included, returns to the identity map. ColorsChanged comes last, when palette
    // and maps agree again.
    d.Reset();
    for (QrwDC* dc : d.dcs) {
        IdentityMap(dc);
        dc->realized = nullptr;
    }
    d.ColorsChanged();
}
