// Palettes: logical palettes, their realization onto the system palette, animation, and the
// system palette's static colours.
#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

#include "platform/internal/gdi_internal.h"
#include "platform/internal/nearest_color.h"

using namespace gdi;

namespace {

// A system entry that another entry may collapse onto: a static colour, or one held by a
// palette entry that is not reserved for animation.
bool Shareable(const Display& d, int slot) {
    // A free entry doesn't qualify, since a later entry may claim it and change its colour.
    // ownerFlags is read only behind the owner test because freeing an entry leaves its old flags
    // in place.
    return d.IsStatic(slot) || (d.owner[slot] && !(d.ownerFlags[slot] & PC_RESERVED));
}

}  // namespace

namespace gdi {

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

    if (palette->realizedState == d.state && palette->realizedBackground == dc->background) {
        dc->map = palette->realizedMap;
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
    std::optional<nearest::Table> shown;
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
            // With no entry left free the system colours stay as they are for the rest.
            if (!shown) shown.emplace(d.system, 256);
            chosen = shown->Find(e.peRed, e.peGreen, e.peBlue);
        }
        dc->map[i] = BYTE(chosen);
    }
    for (size_t i = count; i < 256; ++i) dc->map[i] = BYTE(i);

    UINT changed = 0;
    for (int slot = 0; slot < 256; ++slot)
        if (!SameColor(old[slot], d.system[slot])) ++changed;
    ++d.state;
    palette->realizedState = d.state;
    palette->realizedBackground = dc->background;
    palette->realizedMap = dc->map;
    if (changed || before != dc->map) d.ColorsChanged();
    return changed;
}

int IndexOfColor(const QrwDC* dc, COLORREF color) {
    if ((color >> 24) == 0x01) return int(color & 0xFF);
    const Display& d = TheDisplay();
    const BYTE red = GetRValue(color), green = GetGValue(color), blue = GetBValue(color);
    if (dc->palette->stock) return nearest::Table(d.system, 256).Find(red, green, blue);
    const auto& entries = dc->palette->entries;
    return nearest::Table(entries.data(), int(entries.size())).Find(red, green, blue);
}

}  // namespace gdi

HPALETTE CreatePalette(const LOGPALETTE* description) {
    if (!description || description->palVersion != 0x300 || description->palNumEntries == 0 ||
        description->palNumEntries > 256)
        return nullptr;
    auto* palette = new (std::nothrow) Palette;
    if (!palette) return nullptr;
    // The entries are copied, so the caller may free its description afterwards. Inserting the
    // palette into objects is what makes AsPalette accept the handle.
    palette->entries.assign(description->palPalEntry, description->palPalEntry + description->palNumEntries);
    TheDisplay().objects.insert(palette);
    return palette;
}

UINT GetPaletteEntries(HPALETTE palette, UINT first, UINT count, PALETTEENTRY* entries) {
    Palette* p = AsPalette(palette);
    if (!p) return 0;
    if (!entries) return UINT(p->entries.size());
    if (first >= p->entries.size()) return 0;
    // The check above keeps the subtraction from wrapping. With 16 entries, first 10 and count 20,
    // 6 are copied.
    UINT n = std::min<UINT>(count, UINT(p->entries.size()) - first);
    std::copy_n(p->entries.begin() + first, n, entries);
    return n;
}

UINT SetPaletteEntries(HPALETTE palette, UINT first, UINT count, const PALETTEENTRY* entries) {
    Palette* p = AsPalette(palette);
    if (!p || p->stock || !entries || first >= p->entries.size()) return 0;
    UINT n = std::min<UINT>(count, UINT(p->entries.size()) - first);
    std::copy_n(entries, n, p->entries.begin() + first);
    // Without this step Realize would find the state unchanged and return the map made for the old
    // colours.
    ++TheDisplay().state;
    // Realized palettes show their new colours at once. Foreground DCs go first so that the
    // background ones find their entries taken.
    Display& d = TheDisplay();
    // Gathered into a vector because the set has no order to sort by. A DC that has the palette
    // selected but last realized another one is left out until it realizes.
    std::vector<QrwDC*> realizedIn;
    for (QrwDC* dc : d.dcs)
        if (dc->realized == p && dc->palette == p) realizedIn.push_back(dc);
    std::stable_partition(realizedIn.begin(), realizedIn.end(), [](QrwDC* dc) { return !dc->background; });
    for (QrwDC* dc : realizedIn) Realize(dc);
    return n;
}

// Recolours system entries in place and leaves the DC maps alone, so pixels already drawn with
// them change colour without being redrawn. A range that starts past the end counts as success.
BOOL AnimatePalette(HPALETTE palette, UINT first, UINT count, const PALETTEENTRY* entries) {
    Palette* p = AsPalette(palette);
    if (!p || p->stock || !entries) return 0;
    if (first >= p->entries.size()) return 1;
    Display& d = TheDisplay();
    const UINT n = std::min<UINT>(count, UINT(p->entries.size()) - first);
    ++d.state;
    // The entries first, then the system entries that hold them: two loops without dependent
    // look-ups from one to the other (a fade animates all 256 entries at every step). A system
    // entry is held by entry i of this palette exactly when owner and ownerEntry say so, as
    // realization sets them together with slotOf.
    PALETTEENTRY* held = p->entries.data();
    const UINT end = first + n;
    for (UINT i = first; i < end; ++i) {
        const uint32_t was = EntryWord(held[i]);
        // The mask takes the colour from the new entry and the flags from the old one: a reserved
        // red entry given blue becomes blue and stays reserved, so the next animation can still
        // move it. A zero mask leaves the entry as it was.
        const uint32_t taken = (held[i].peFlags & PC_RESERVED) ? colorBits : 0u;  // only reserved entries move
        SetEntryWord(held[i], (EntryWord(entries[i - first]) & taken) | (was & ~taken));
    }
    bool shown = false;
    for (int slot = 0; slot < 256; ++slot) {
        if (d.owner[slot] != p) continue;
        const UINT i = d.ownerEntry[slot];
        if (i < first || i >= end || !(held[i].peFlags & PC_RESERVED)) continue;
        const uint32_t color = EntryWord(held[i]) & colorBits;
        // Entries that already show the colour are skipped, so that an animation step without
        // visible effect doesn't call the colour handler.
        if ((EntryWord(d.system[slot]) & colorBits) == color) continue;
        SetEntryWord(d.system[slot], color);
        shown = true;
    }
    if (shown) d.ColorsChanged();
    return 1;
}

UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color) {
    Palette* p = AsPalette(palette);
    if (!p) return GDI_ERROR;
    return UINT(nearest::Table(p->entries.data(), int(p->entries.size())).Find(GetRValue(color), GetGValue(color), GetBValue(color)));
}

// Only records the choice: the DC's map and realized palette stay as they were until
// RealizePalette. The previous palette is returned so the caller can select it back.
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
    return TheDisplay().staticUse;
}

UINT SetSystemPaletteUse(HDC dc, UINT use) {
    if (!AsDC(dc) || (use != SYSPAL_STATIC && use != SYSPAL_NOSTATIC && use != SYSPAL_NOSTATIC256))
        return SYSPAL_ERROR;
    Display& d = TheDisplay();
    UINT previous = d.staticUse;
    d.staticUse = use;
    // Which entries are static decides what can be shared or claimed, so remembered maps no longer
    // hold and the next realization makes a full pass.
    ++d.state;
    // The kept entries show their colours from now on; no palette holds them any more.
    auto keep = [&d](int slot, uint32_t rgb) {
        d.system[slot] = EntryOf(rgb);
        d.owner[slot] = nullptr;
    };
    if (use == SYSPAL_STATIC) {
        // StaticSlot puts colours 0 to 9 at entries 0 to 9 and colours 10 to 19 at 246 to 255.
        for (int i = 0; i < 20; ++i) keep(StaticSlot(i), staticColors[i]);
    } else if (use == SYSPAL_NOSTATIC) {
        keep(0, 0x000000);
        keep(255, 0xFFFFFF);
    }
    if (previous != use) d.ColorsChanged();
    return previous;
}

