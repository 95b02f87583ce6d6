// The state behind the device-context calls, shared by the files that implement them:
// gdi_dc.cpp (DCs, objects, the display), gdi_palette.cpp (palettes and their realization) and
// gdi_dib.cpp (DIB sections, blits and fills). Not part of the library's interface.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <unordered_set>
#include <vector>

#include "platform/gdi.h"

struct QrwGdiObject {
    explicit QrwGdiObject(DWORD kind) : type(kind) {}
    virtual ~QrwGdiObject() = default;
    const DWORD type;
    bool stock = false;
    int selections = 0;  // DCs it is selected into
};

namespace gdi {

struct FreeBlock {
    void operator()(BYTE* p) const { std::free(p); }
};

struct Palette final : QrwGdiObject {
    Palette() : QrwGdiObject(OBJ_PAL) {}
    std::vector<PALETTEENTRY> entries;
    std::vector<int16_t> slotOf;  // system entry each entry took when last realized, or -1
    // The map of the last realization and the display state it left: realizing again from
    // that state, in the same place, gives the same map and changes nothing.
    uint64_t realizedState = 0;
    bool realizedBackground = false;
    std::array<BYTE, 256> realizedMap{};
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

}  // namespace gdi

struct QrwDC {
    enum class Kind { Screen, Memory, Surface };
    Kind kind = Kind::Screen;
    DCSurface surface;                // Kind::Surface
    gdi::Bitmap* bitmap = nullptr;    // Kind::Memory
    gdi::Palette* palette = nullptr;  // selected palette (never null)
    gdi::Brush* brush = nullptr;
    bool background = false;
    gdi::Palette* realized = nullptr;  // the palette the map was computed for
    std::array<BYTE, 256> map{};       // palette index -> system entry
    HWND owner = nullptr;
    // Its surface was freed under it (MoveSurfaceDCs): AsDC no longer finds it, and only
    // letting go of it frees the record, so the handle is not reused while the caller holds it.
    bool invalid = false;
};

namespace gdi {

// The twenty static colours of a palette display: 0-9 and 246-255.
inline constexpr uint32_t staticColors[20] = {
    0x000000, 0xBF0000, 0x00BF00, 0xBFBF00, 0x0000BF, 0xBF00BF, 0x00BFBF, 0xC0C0C0, 0xC0DCC0, 0xA4C8F0,
    0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

inline PALETTEENTRY EntryOf(uint32_t rgb) { return PALETTEENTRY{BYTE(rgb >> 16), BYTE(rgb >> 8), BYTE(rgb), 0}; }

inline int StaticSlot(int i) { return i < 10 ? i : 236 + i; }  // i-th static colour's system entry

// The one emulated display: its system palette, screen, and every live DC and object.
struct Display {
    PALETTEENTRY system[256];
    Palette* owner[256];  // palette whose entry holds the system entry; null when free
    BYTE ownerFlags[256];
    uint16_t ownerEntry[256];
    UINT staticUse = SYSPAL_NOSTATIC256;  // the system palette use
    int screenWidth = 640;
    int screenHeight = 480;
    std::vector<BYTE> screen;
    DWORD colorVersion = 0;
    // Counts every change of the system palette, its owners or a palette's entries (never 0).
    uint64_t state = 1;
    std::function<void()> colorHandler;
    WindowDCProvider provider;
    std::unordered_set<QrwDC*> dcs;
    std::unordered_set<QrwGdiObject*> objects;

    Palette defaultPalette;
    Bitmap stockBitmap;
    Brush stockBrushes[6];

    Display();
    void Reset();

    // Entries the system keeps: 20, 2 or none, half at each end.
    int StaticCount() const { return staticUse == SYSPAL_STATIC ? 20 : staticUse == SYSPAL_NOSTATIC ? 2 : 0; }
    bool IsStatic(int slot) const {
        const int h = StaticCount() / 2;
        return slot < h || slot >= 256 - h;
    }

    void ColorsChanged() {
        ++colorVersion;
        if (colorHandler) colorHandler();
    }
};

Display& TheDisplay();

// The DC or object behind a handle, or null when the handle is not a live one of that kind
// (an invalid DC is not a live one).
QrwDC* AsDC(HDC dc);
template <typename T>
T* As(HGDIOBJ object, DWORD type) {
    Display& d = TheDisplay();
    if (!object || !d.objects.count(object) || object->type != type) return nullptr;
    return static_cast<T*>(object);
}
inline Palette* AsPalette(HGDIOBJ object) { return As<Palette>(object, OBJ_PAL); }
inline Bitmap* AsBitmap(HGDIOBJ object) { return As<Bitmap>(object, OBJ_BITMAP); }
inline Brush* AsBrush(HGDIOBJ object) { return As<Brush>(object, OBJ_BRUSH); }

// The index surface a DC draws into.
struct Target {
    BYTE* top = nullptr;
    ptrdiff_t pitch = 0;
    int width = 0;
    int height = 0;
};
Target TargetOf(const QrwDC* dc);

// Tells the owner of a surface DC which rectangle changed.
void Changed(const QrwDC* dc, int left, int top, int right, int bottom);

void IdentityMap(QrwDC* dc);

// An entry as one word, and the bits of the word that hold its colour (not its flags): loops
// over many entries load and store whole words, as a byte written into a word that is read
// back at once stalls the load.
inline uint32_t EntryWord(const PALETTEENTRY& e) {
    uint32_t w;
    std::memcpy(&w, &e, sizeof w);
    return w;
}
inline void SetEntryWord(PALETTEENTRY& e, uint32_t w) { std::memcpy(&e, &w, sizeof w); }
// Red, green, blue then flags in memory: the flags are the word's top byte on a little-endian
// machine, its bottom byte on a big-endian one.
inline constexpr uint32_t colorBits = std::endian::native == std::endian::little ? 0x00FFFFFFu : 0xFFFFFF00u;
static_assert(sizeof(PALETTEENTRY) == 4 && offsetof(PALETTEENTRY, peFlags) == 3);

inline bool SameColor(const PALETTEENTRY& a, const PALETTEENTRY& b) {
    return a.peRed == b.peRed && a.peGreen == b.peGreen && a.peBlue == b.peBlue;
}

// Maps the DC's selected palette onto the system palette; returns how many system entries
// changed colour.
UINT Realize(QrwDC* dc);

// The index a colour (or PALETTEINDEX) draws with in the DC.
int IndexOfColor(const QrwDC* dc, COLORREF color);

}  // namespace gdi
