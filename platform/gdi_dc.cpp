#include "platform/gdi.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_set>
#include <vector>

struct QrwGdiObject {
    explicit QrwGdiObject(DWORD kind) : type(kind) {}
    virtual ~QrwGdiObject() = default;
    const DWORD type;
    bool stock = false;
    int selections = 0;  // DCs it is selected into
};

namespace {

struct FreeBlock {
    void operator()(BYTE* p) const { std::free(p); }
};

struct Palette final : QrwGdiObject {
    Palette() : QrwGdiObject(OBJ_PAL) {}
    std::vector<PALETTEENTRY> entries;
    std::vector<int16_t> slotOf;  // system entry each entry took when last realized, or -1
};

struct Bitmap final : QrwGdiObject {
    Bitmap() : QrwGdiObject(OBJ_BITMAP) {}
    int width = 1;
    int height = 1;
    BYTE* top = nullptr;  // displayed row 0
    ptrdiff_t pitch = 0;
    std::unique_ptr<BYTE, FreeBlock> pixels;
    BYTE stubPixel[4] = {};
    RGBQUAD colors[256] = {};
    HDC selectedInto = nullptr;
};

struct Brush final : QrwGdiObject {
    Brush() : QrwGdiObject(OBJ_BRUSH) {}
    COLORREF color = 0;
    bool hollow = false;
};

// The twenty static colours of a palette display: 0-9 and 246-255.
constexpr uint32_t staticColors[20] = {
    0x000000, 0xBF0000, 0x00BF00, 0xBFBF00, 0x0000BF, 0xBF00BF, 0x00BFBF, 0xC0C0C0, 0xC0DCC0, 0xA4C8F0,
    0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

PALETTEENTRY EntryOf(uint32_t rgb) { return PALETTEENTRY{BYTE(rgb >> 16), BYTE(rgb >> 8), BYTE(rgb), 0}; }

int StaticSlot(int i) { return i < 10 ? i : 236 + i; }  // i-th static colour's system entry

}  // namespace

struct QrwDC {
    enum class Kind { Screen, Memory, Surface };
    Kind kind = Kind::Screen;
    DCSurface surface;           // Kind::Surface
    Bitmap* bitmap = nullptr;    // Kind::Memory
    Palette* palette = nullptr;  // selected palette (never null)
    Brush* brush = nullptr;
    bool background = false;
    Palette* realized = nullptr;  // the palette the map was computed for
    std::array<BYTE, 256> map{};  // palette index -> system entry
    HWND owner = nullptr;
};

namespace {

struct Display {
    PALETTEENTRY system[256];
    Palette* owner[256];  // palette whose entry holds the system entry; null when free
    BYTE ownerFlags[256];
    uint16_t ownerEntry[256];
    bool staticUse = false;
    int screenWidth = 640;
    int screenHeight = 480;
    std::vector<BYTE> screen;
    DWORD colorVersion = 0;
    std::function<void()> colorHandler;
    WindowDCProvider provider;
    std::unordered_set<QrwDC*> dcs;
    std::unordered_set<QrwGdiObject*> objects;

    Palette defaultPalette;
    Bitmap stockBitmap;
    Brush stockBrushes[6];

    Display() {
        defaultPalette.stock = true;
        for (uint32_t rgb : staticColors) defaultPalette.entries.push_back(EntryOf(rgb));
        stockBitmap.stock = true;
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

    void Reset() {
        staticUse = false;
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

    bool IsStatic(int slot) const { return staticUse && (slot < 10 || slot >= 246); }

    void ColorsChanged() {
        ++colorVersion;
        if (colorHandler) colorHandler();
    }
};

Display& TheDisplay() {
    static Display display;
    return display;
}

QrwDC* AsDC(HDC dc) {
    Display& d = TheDisplay();
    return dc && d.dcs.count(dc) ? dc : nullptr;
}

template <typename T>
T* As(HGDIOBJ object, DWORD type) {
    Display& d = TheDisplay();
    if (!object || !d.objects.count(object) || object->type != type) return nullptr;
    return static_cast<T*>(object);
}

Palette* AsPalette(HGDIOBJ object) { return As<Palette>(object, OBJ_PAL); }
Bitmap* AsBitmap(HGDIOBJ object) { return As<Bitmap>(object, OBJ_BITMAP); }
Brush* AsBrush(HGDIOBJ object) { return As<Brush>(object, OBJ_BRUSH); }

struct Target {
    BYTE* top = nullptr;
    ptrdiff_t pitch = 0;
    int width = 0;
    int height = 0;
};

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

void Changed(const QrwDC* dc, int left, int top, int right, int bottom) {
    if (dc->kind == QrwDC::Kind::Surface && dc->surface.changed && left < right && top < bottom)
        dc->surface.changed(RECT{int16_t(left), int16_t(top), int16_t(right), int16_t(bottom)});
}

void IdentityMap(QrwDC* dc) {
    for (int i = 0; i < 256; ++i) dc->map[size_t(i)] = BYTE(i);
}

QrwDC* NewDC(QrwDC::Kind kind) {
    auto* dc = new (std::nothrow) QrwDC;
    if (!dc) return nullptr;
    Display& d = TheDisplay();
    dc->kind = kind;
    dc->palette = &d.defaultPalette;
    d.defaultPalette.selections++;
    dc->brush = &d.stockBrushes[WHITE_BRUSH];
    dc->brush->selections++;
    IdentityMap(dc);
    d.dcs.insert(dc);
    return dc;
}

uint32_t Distance(const PALETTEENTRY& a, BYTE red, BYTE green, BYTE blue) {
    int dr = int(a.peRed) - red, dg = int(a.peGreen) - green, db = int(a.peBlue) - blue;
    return uint32_t(dr * dr + dg * dg + db * db);
}

bool SameColor(const PALETTEENTRY& a, const PALETTEENTRY& b) {
    return a.peRed == b.peRed && a.peGreen == b.peGreen && a.peBlue == b.peBlue;
}

// A system entry that another entry may collapse onto: a static colour, or one held by a
// palette entry that is not reserved for animation.
bool Shareable(const Display& d, int slot) {
    return d.IsStatic(slot) || (d.owner[slot] && !(d.ownerFlags[slot] & PC_RESERVED));
}

UINT Realize(QrwDC* dc) {
    Display& d = TheDisplay();
    Palette* palette = dc->palette;
    std::array<BYTE, 256> before = dc->map;
    dc->realized = palette;
    if (palette->stock) {  // the default palette shows the system palette as it is
        IdentityMap(dc);
        if (before != dc->map) d.ColorsChanged();
        return 0;
    }

    PALETTEENTRY old[256];
    std::memcpy(old, d.system, sizeof old);
    if (!dc->background) {
        for (int slot = 0; slot < 256; ++slot)
            if (!d.IsStatic(slot)) d.owner[slot] = nullptr;
    } else {
        for (int slot = 0; slot < 256; ++slot)
            if (d.owner[slot] == palette) d.owner[slot] = nullptr;
    }

    int nextFree = 0;
    const size_t count = palette->entries.size();
    palette->slotOf.assign(count, -1);
    for (size_t i = 0; i < count; ++i) {
        const PALETTEENTRY& e = palette->entries[i];
        if (e.peFlags & PC_EXPLICIT) {
            dc->map[i] = e.peRed;  // low byte of the entry's low word
            continue;
        }
        int chosen = -1;
        if (!(e.peFlags & (PC_RESERVED | PC_NOCOLLAPSE))) {
            for (int slot = 0; slot < 256 && chosen < 0; ++slot)
                if (Shareable(d, slot) && SameColor(d.system[slot], e)) chosen = slot;
        }
        if (chosen < 0) {
            while (nextFree < 256 && (d.IsStatic(nextFree) || d.owner[nextFree])) ++nextFree;
            if (nextFree < 256) {
                chosen = nextFree;
                d.system[chosen] = PALETTEENTRY{e.peRed, e.peGreen, e.peBlue, 0};
                d.owner[chosen] = palette;
                d.ownerFlags[chosen] = e.peFlags;
                d.ownerEntry[chosen] = uint16_t(i);
                palette->slotOf[i] = int16_t(chosen);
            }
        }
        if (chosen < 0) {  // no free entry: the nearest colour that is shown anyway
            uint32_t best = UINT32_MAX;
            for (int slot = 0; slot < 256; ++slot) {
                uint32_t distance = Distance(d.system[slot], e.peRed, e.peGreen, e.peBlue);
                if (distance < best) best = distance, chosen = slot;
            }
        }
        dc->map[i] = BYTE(chosen);
    }
    for (size_t i = count; i < 256; ++i) dc->map[i] = BYTE(i);

    UINT changed = 0;
    for (int slot = 0; slot < 256; ++slot)
        if (!SameColor(old[slot], d.system[slot])) ++changed;
    if (changed || before != dc->map) d.ColorsChanged();
    return changed;
}

int IndexOfColor(const QrwDC* dc, COLORREF color) {
    if ((color >> 24) == 0x01) return int(color & 0xFF);
    const Display& d = TheDisplay();
    BYTE red = GetRValue(color), green = GetGValue(color), blue = GetBValue(color);
    uint32_t best = UINT32_MAX;
    int chosen = 0;
    if (dc->palette->stock) {
        for (int slot = 0; slot < 256; ++slot) {
            uint32_t distance = Distance(d.system[slot], red, green, blue);
            if (distance < best) best = distance, chosen = slot;
        }
        return chosen;
    }
    const auto& entries = dc->palette->entries;
    for (size_t i = 0; i < entries.size(); ++i) {
        uint32_t distance = Distance(entries[i], red, green, blue);
        if (distance < best) best = distance, chosen = int(i);
    }
    return chosen;
}

// Fills a rectangle of the DC with one index, clipped to its surface.
void FillIndex(QrwDC* dc, int left, int top, int right, int bottom, BYTE index) {
    Target t = TargetOf(dc);
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, t.width);
    bottom = std::min(bottom, t.height);
    if (left >= right || top >= bottom) return;
    BYTE* row = t.top + top * t.pitch + left;
    for (int y = top; y < bottom; ++y, row += t.pitch) std::memset(row, index, size_t(right - left));
    Changed(dc, left, top, right, bottom);
}

void Deselect(QrwGdiObject* object) {
    if (object) object->selections--;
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
    QrwDC* d = AsDC(dc);
    if (!d) return 0;
    Deselect(d->palette);
    Deselect(d->brush);
    if (d->bitmap) {
        Deselect(d->bitmap);
        if (d->bitmap->selectedInto == dc) d->bitmap->selectedInto = nullptr;
    }
    TheDisplay().dcs.erase(d);
    delete d;
    return 1;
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
        case NUMRESERVED: return d.staticUse ? 20 : 0;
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

// --- palettes

HPALETTE CreatePalette(const LOGPALETTE* description) {
    if (!description || description->palVersion != 0x300 || description->palNumEntries == 0 ||
        description->palNumEntries > 256)
        return nullptr;
    auto* palette = new (std::nothrow) Palette;
    if (!palette) return nullptr;
    palette->entries.assign(description->palPalEntry, description->palPalEntry + description->palNumEntries);
    TheDisplay().objects.insert(palette);
    return palette;
}

UINT GetPaletteEntries(HPALETTE palette, UINT first, UINT count, PALETTEENTRY* entries) {
    Palette* p = AsPalette(palette);
    if (!p) return 0;
    if (!entries) return UINT(p->entries.size());
    if (first >= p->entries.size()) return 0;
    UINT n = std::min<UINT>(count, UINT(p->entries.size()) - first);
    std::copy_n(p->entries.begin() + first, n, entries);
    return n;
}

UINT SetPaletteEntries(HPALETTE palette, UINT first, UINT count, const PALETTEENTRY* entries) {
    Palette* p = AsPalette(palette);
    if (!p || p->stock || !entries || first >= p->entries.size()) return 0;
    UINT n = std::min<UINT>(count, UINT(p->entries.size()) - first);
    std::copy_n(entries, n, p->entries.begin() + first);
    // Realized palettes show their new colours at once. Foreground DCs go first so that the
    // background ones find their entries taken.
    Display& d = TheDisplay();
    std::vector<QrwDC*> realizedIn;
    for (QrwDC* dc : d.dcs)
        if (dc->realized == p && dc->palette == p) realizedIn.push_back(dc);
    std::stable_partition(realizedIn.begin(), realizedIn.end(), [](QrwDC* dc) { return !dc->background; });
    for (QrwDC* dc : realizedIn) Realize(dc);
    return n;
}

BOOL AnimatePalette(HPALETTE palette, UINT first, UINT count, const PALETTEENTRY* entries) {
    Palette* p = AsPalette(palette);
    if (!p || p->stock || !entries) return 0;
    if (first >= p->entries.size()) return 1;
    Display& d = TheDisplay();
    UINT n = std::min<UINT>(count, UINT(p->entries.size()) - first);
    bool shown = false;
    for (UINT k = 0; k < n; ++k) {
        PALETTEENTRY& e = p->entries[first + k];
        if (!(e.peFlags & PC_RESERVED)) continue;
        e.peRed = entries[k].peRed;
        e.peGreen = entries[k].peGreen;
        e.peBlue = entries[k].peBlue;
        // The system entry this palette entry holds, if it still holds one.
        int slot = first + k < p->slotOf.size() ? p->slotOf[first + k] : -1;
        if (slot >= 0 && d.owner[slot] == p && d.ownerEntry[slot] == first + k && !SameColor(d.system[slot], e)) {
            d.system[slot] = PALETTEENTRY{e.peRed, e.peGreen, e.peBlue, 0};
            shown = true;
        }
    }
    if (shown) d.ColorsChanged();
    return 1;
}

UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color) {
    Palette* p = AsPalette(palette);
    if (!p) return GDI_ERROR;
    uint32_t best = UINT32_MAX;
    UINT chosen = 0;
    for (size_t i = 0; i < p->entries.size(); ++i) {
        uint32_t distance = Distance(p->entries[i], GetRValue(color), GetGValue(color), GetBValue(color));
        if (distance < best) best = distance, chosen = UINT(i);
    }
    return chosen;
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground) {
    QrwDC* d = AsDC(dc);
    Palette* p = AsPalette(palette);
    if (!d || !p) return nullptr;
    Palette* previous = d->palette;
    previous->selections--;
    p->selections++;
    d->palette = p;
    d->background = forceBackground != 0;
    return previous;
}

UINT RealizePalette(HDC dc) {
    QrwDC* d = AsDC(dc);
    return d ? Realize(d) : GDI_ERROR;
}

UINT GetSystemPaletteEntries(HDC dc, UINT first, UINT count, PALETTEENTRY* entries) {
    if (!AsDC(dc)) return 0;
    if (!entries) return 256;
    if (first >= 256) return 0;
    UINT n = std::min<UINT>(count, 256 - first);
    std::copy_n(TheDisplay().system + first, n, entries);
    return n;
}

UINT GetSystemPaletteUse(HDC dc) {
    if (!AsDC(dc)) return SYSPAL_ERROR;
    return TheDisplay().staticUse ? SYSPAL_STATIC : SYSPAL_NOSTATIC;
}

UINT SetSystemPaletteUse(HDC dc, UINT use) {
    if (!AsDC(dc) || (use != SYSPAL_STATIC && use != SYSPAL_NOSTATIC)) return SYSPAL_ERROR;
    Display& d = TheDisplay();
    UINT previous = d.staticUse ? SYSPAL_STATIC : SYSPAL_NOSTATIC;
    d.staticUse = use == SYSPAL_STATIC;
    if (d.staticUse) {
        for (int i = 0; i < 20; ++i) {
            int slot = StaticSlot(i);
            d.system[slot] = EntryOf(staticColors[i]);
            d.owner[slot] = nullptr;
        }
    }
    if (previous != use) d.ColorsChanged();
    return previous;
}

// --- DIBs and blits

namespace {

struct DibLayout {
    int width = 0;
    int height = 0;  // positive
    bool topDown = false;
    size_t stride = 0;
    size_t colors = 0;  // entries of the colour table that follows the header
    DWORD headerSize = 0;
};

// An uncompressed 8-bit DIB header with sane sizes.
bool ReadDibHeader(const BITMAPINFO* info, DibLayout* layout) {
    if (!info) return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < 40 || h.biSize > 124 || h.biPlanes != 1 || h.biBitCount != 8 || h.biCompression != BI_RGB)
        return false;
    if (h.biWidth <= 0 || h.biWidth > 32767 || h.biHeight == 0 || h.biHeight < -32767 || h.biHeight > 32767)
        return false;
    layout->width = int(h.biWidth);
    layout->height = h.biHeight < 0 ? int(-h.biHeight) : int(h.biHeight);
    layout->topDown = h.biHeight < 0;
    layout->stride = (size_t(layout->width) + 3) & ~size_t(3);
    layout->colors = h.biClrUsed == 0 ? 256 : std::min<size_t>(h.biClrUsed, 256);
    layout->headerSize = h.biSize;
    return true;
}

// Row copy between two index surfaces, clipped to both; rows are taken in the order that keeps
// an overlapping copy within one surface correct.
void CopyIndices(const Target& dest, int x, int y, int width, int height, const Target& source, int sx, int sy,
                 int* outLeft, int* outTop, int* outRight, int* outBottom) {
    *outLeft = *outTop = *outRight = *outBottom = 0;
    if (width <= 0 || height <= 0) return;
    if (x < 0) width += x, sx -= x, x = 0;
    if (y < 0) height += y, sy -= y, y = 0;
    if (sx < 0) width += sx, x -= sx, sx = 0;
    if (sy < 0) height += sy, y -= sy, sy = 0;
    width = std::min({width, dest.width - x, source.width - sx});
    height = std::min({height, dest.height - y, source.height - sy});
    if (width <= 0 || height <= 0) return;
    const BYTE* from = source.top + sy * source.pitch + sx;
    BYTE* to = dest.top + y * dest.pitch + x;
    ptrdiff_t fromStep = source.pitch, toStep = dest.pitch;
    if (to > from) {  // walk from the last row so that an overlapping source is read first
        from += (height - 1) * fromStep;
        to += (height - 1) * toStep;
        fromStep = -fromStep;
        toStep = -toStep;
    }
    for (int row = 0; row < height; ++row, from += fromStep, to += toStep) std::memmove(to, from, size_t(width));
    *outLeft = x, *outTop = y, *outRight = x + width, *outBottom = y + height;
}

}  // namespace

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, void* section, DWORD) {
    if (bits) *bits = nullptr;
    DibLayout layout;
    if ((dc && !AsDC(dc)) || usage != DIB_RGB_COLORS || section || !ReadDibHeader(info, &layout)) return nullptr;
    auto* bitmap = new (std::nothrow) Bitmap;
    if (!bitmap) return nullptr;
    bitmap->pixels.reset(static_cast<BYTE*>(std::calloc(layout.stride * size_t(layout.height), 1)));
    if (!bitmap->pixels) {
        delete bitmap;
        return nullptr;
    }
    bitmap->width = layout.width;
    bitmap->height = layout.height;
    BYTE* memory = bitmap->pixels.get();
    if (layout.topDown) {
        bitmap->top = memory;
        bitmap->pitch = ptrdiff_t(layout.stride);
    } else {
        bitmap->top = memory + layout.stride * size_t(layout.height - 1);
        bitmap->pitch = -ptrdiff_t(layout.stride);
    }
    std::memcpy(bitmap->colors, reinterpret_cast<const BYTE*>(info) + layout.headerSize,
                layout.colors * sizeof(RGBQUAD));
    TheDisplay().objects.insert(bitmap);
    if (bits) *bits = memory;
    return bitmap;
}

UINT SetDIBColorTable(HDC dc, UINT first, UINT count, const RGBQUAD* colors) {
    QrwDC* d = AsDC(dc);
    if (!d || d->kind != QrwDC::Kind::Memory || d->bitmap->stock || !colors || first >= 256) return 0;
    UINT n = std::min<UINT>(count, 256 - first);
    std::copy_n(colors, n, d->bitmap->colors + first);
    return n;
}

UINT GetDIBColorTable(HDC dc, UINT first, UINT count, RGBQUAD* colors) {
    QrwDC* d = AsDC(dc);
    if (!d || d->kind != QrwDC::Kind::Memory || d->bitmap->stock || !colors || first >= 256) return 0;
    UINT n = std::min<UINT>(count, 256 - first);
    std::copy_n(d->bitmap->colors + first, n, colors);
    return n;
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop) {
    QrwDC* to = AsDC(dest);
    if (!to) return 0;
    if (rop == BLACKNESS || rop == WHITENESS) {
        if (width > 0 && height > 0)
            FillIndex(to, x, y, x + width, y + height, rop == BLACKNESS ? 0 : 255);
        return 1;
    }
    QrwDC* from = AsDC(source);
    if (!from || rop != SRCCOPY) return 0;
    int left, top, right, bottom;
    CopyIndices(TargetOf(to), x, y, width, height, TargetOf(from), sourceX, sourceY, &left, &top, &right, &bottom);
    Changed(to, left, top, right, bottom);
    return 1;
}

int StretchDIBits(HDC dc, int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                  int sourceHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
    QrwDC* d = AsDC(dc);
    DibLayout layout;
    if (!d || !bits || rop != SRCCOPY || (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS) ||
        !ReadDibHeader(info, &layout) || width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0)
        return 0;
    Target dib;
    const BYTE* memory = static_cast<const BYTE*>(bits);
    dib.width = layout.width;
    dib.height = layout.height;
    if (layout.topDown) {
        dib.top = const_cast<BYTE*>(memory);
        dib.pitch = ptrdiff_t(layout.stride);
    } else {
        dib.top = const_cast<BYTE*>(memory) + layout.stride * size_t(layout.height - 1);
        dib.pitch = -ptrdiff_t(layout.stride);
    }
    Target t = TargetOf(d);
    int left, top, right, bottom;
    if (width == sourceWidth && height == sourceHeight) {
        CopyIndices(t, x, y, width, height, dib, sourceX, sourceY, &left, &top, &right, &bottom);
    } else {
        // Nearest pixel: destination column c takes source column sourceX + c * sourceWidth / width.
        left = std::max(x, 0), top = std::max(y, 0);
        right = std::min(x + width, t.width), bottom = std::min(y + height, t.height);
        for (int row = top; row < bottom; ++row) {
            int64_t sy = sourceY + int64_t(row - y) * sourceHeight / height;
            if (sy < 0 || sy >= dib.height) continue;
            const BYTE* from = dib.top + sy * dib.pitch;
            BYTE* to = t.top + row * t.pitch;
            for (int column = left; column < right; ++column) {
                int64_t sx = sourceX + int64_t(column - x) * sourceWidth / width;
                if (sx >= 0 && sx < dib.width) to[column] = from[sx];
            }
        }
        if (left >= right || top >= bottom) left = top = right = bottom = 0;
    }
    Changed(d, left, top, right, bottom);
    return bottom - top;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    QrwDC* d = AsDC(dc);
    Brush* b = AsBrush(brush);
    if (!d || !rect || !b) return 0;
    if (!b->hollow) FillIndex(d, rect->left, rect->top, rect->right, rect->bottom, BYTE(IndexOfColor(d, b->color)));
    return 1;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
    QrwDC* d = AsDC(dc);
    Brush* b = AsBrush(brush);
    if (!d || !rect || !b) return 0;
    if (b->hollow || rect->left >= rect->right || rect->top >= rect->bottom) return 1;
    BYTE index = BYTE(IndexOfColor(d, b->color));
    int l = rect->left, t = rect->top, r = rect->right, bt = rect->bottom;
    FillIndex(d, l, t, r, t + 1, index);
    FillIndex(d, l, bt - 1, r, bt, index);
    FillIndex(d, l, t + 1, l + 1, bt - 1, index);
    FillIndex(d, r - 1, t + 1, r, bt - 1, index);
    return 1;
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
    for (int i = 0; i < 256; ++i) {
        view->colors[i] = display.system[d->map[size_t(i)]];
        view->colors[i].peFlags = 0;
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
    d.screen.assign(size_t(width) * size_t(height), 0);
}

void ResetDisplay() {
    Display& d = TheDisplay();
    d.Reset();
    for (QrwDC* dc : d.dcs) {
        IdentityMap(dc);
        dc->realized = nullptr;
    }
    d.ColorsChanged();
}
