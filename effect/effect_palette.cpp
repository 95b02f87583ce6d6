#include "effect/effect_palette.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "effect/sprite_fx.h"
#include "platform/gdi.h"
#include "render/director.h"

jEffectPalette::jEffectPalette()
    : fadeColor{0, 0, 0, 0},
      stepAmount(0),
      fraction(0),
      targetColors(nullptr),
      currentColors(nullptr),
      stepsDone(0),
      totalSteps(0),
      savedInform(0) {
    SetObjectID("EPAL");
}

jEffectPalette::jEffectPalette(unsigned char red, unsigned char green, unsigned char blue) : jEffectPalette() {
    fadeColor = RGBQUAD{blue, green, red, 0};
}

void jEffectPalette::Initialize(jSpriteFX* transition) {
    if (!transition) return;
    Begin(transition);
    if (fromSprite) {
        fromCount = 1;
        fromRects = &fromSprite->rect;
        params.path = jFXRight;
    }
    if (params.path != jFXLeft) params.path = jFXRight;
    dip = toSprite && params.path == jFXRight;
    if (toSprite && !(dip && fromSprite)) {
        toCount = 1;  // a dip shows the to-sprite only once the window is all one colour
        toRects = &toSprite->rect;
    }
    if (dip) params.duration = int16_t(params.duration / 2);
    stepInterval = params.duration < 100 ? DWORD(std::max<int>(params.duration, 1)) : 100u;
    stepsDone = totalSteps = 0;
    fraction = 0;
    started = false;
    colorMemory.reset(new (std::nothrow) RGBQUAD[3 * 256]);
    failed = !colorMemory;
    if (failed) Error(jErrOutOfMemory, nullptr);
    targetColors = failed ? nullptr : colorMemory.get();
    currentColors = failed ? nullptr : colorMemory.get() + 256;
    realColors = failed ? nullptr : colorMemory.get() + 512;
}

void jEffectPalette::Start() {
    jDirector* director = fx->director;
    // Steps: one colour unit every d ms for slow fades, several every 100 ms for faster ones,
    // and always enough units in all to cover the whole 255.
    const int d = params.duration / 256;
    if (d >= 100) {
        stepAmount = 100;
        totalSteps = 256;
        stepInterval = DWORD(d);
    } else {
        totalSteps = int16_t(std::max(1, params.duration / 100));
        stepAmount = int16_t(d > 0 ? 10000 / d : 25500);
        stepAmount = int16_t(std::max<int>(stepAmount, (25500 + totalSteps - 1) / totalSteps));
    }
    fraction = 0;
    std::copy(director->colorTable, director->colorTable + 256, realColors);
    for (int i = 0; i < 256; ++i) realColors[i].rgbReserved = 0;
    fadeColor.rgbReserved = 0;
    // Entries the system keeps (the static colours of a palette display) are left alone.
    firstShown = 0;
    lastShown = 255;
    if (HDC screen = GetDC(nullptr)) {
        if (GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE) {
            const int half = std::min(GetDeviceCaps(screen, NUMRESERVED), 256) / 2;
            firstShown = int16_t(half);
            lastShown = int16_t(255 - half);
        }
        ReleaseDC(nullptr, screen);
    }
    std::copy(realColors, realColors + 256, currentColors);
    std::copy(realColors, realColors + 256, targetColors);
    savedMatch = jBitmap::MatchReserved;
    if (params.path == jFXLeft) {
        std::fill(currentColors, currentColors + 256, fadeColor);
    } else {
        std::fill(targetColors, targetColors + 256, fadeColor);
        jBitmap::MatchReserved = 0;  // matching during the fade leaves the system colours alone
    }
    director->directorFlags &= uint16_t(~jDirector::bufferColorsOnly);
    savedInform = (director->directorFlags & jDirector::informColorChange) ? -1 : 0;
    director->InformColorChange(0);
    started = true;
}

void jEffectPalette::ShowColors(BYTE units) {
    // The window's palette alone: the back buffer keeps the director's colours, so nothing is
    // drawn again and the real colours are there to come back to. The palette is realized in
    // the window already (the director keeps it so), and the change shows at once.
    jDirector* director = fx->director;
    const bool animate = director->directorFlags & jDirector::animatePalette;
    PALETTEENTRY entries[256];
    MoveAndPack(units, entries, animate ? PC_RESERVED : PC_NOCOLLAPSE);
    if (!director->palette || lastShown < firstShown) return;
    const UINT first = UINT(firstShown), count = UINT(lastShown - firstShown + 1);
    if (animate)
        AnimatePalette(director->palette, first, count, entries + first);
    else
        SetPaletteEntries(director->palette, first, count, entries + first);
}

void jEffectPalette::MoveAndPack(BYTE units, PALETTEENTRY* entries, BYTE entryFlags) {
    // One pass: every byte towards its target without passing it (saturating steps, then the
    // target as the bound; the fourth bytes are 0 in both arrays and stay), and the entry packed
    // word by word (blue, green, red, 0 into red, green, blue, flags). Plain byte and word
    // arithmetic that the compiler vectorises; storing the fields one by one went byte by byte
    // through the stack.
    const uint32_t flags = uint32_t(entryFlags) << 24;
    for (int i = 0; i < 256; ++i) {
        BYTE* current = &currentColors[i].rgbBlue;
        const BYTE* target = &targetColors[i].rgbBlue;
        BYTE moved[4];
        for (int k = 0; k < 4; ++k) {
            const BYTE c = current[k], t = target[k];
            const BYTE up = BYTE(c + units) < c ? BYTE(255) : BYTE(c + units);
            const BYTE down = BYTE(c - units) > c ? BYTE(0) : BYTE(c - units);
            moved[k] = c < t ? std::min(up, t) : std::max(down, t);
        }
        std::memcpy(current, moved, 4);
        if constexpr (std::endian::native == std::endian::little) {
            uint32_t q;
            std::memcpy(&q, moved, 4);
            const uint32_t e = ((q >> 16) & 0xFFu) | (q & 0xFF00u) | ((q & 0xFFu) << 16) | flags;
            std::memcpy(&entries[i], &e, 4);
        } else {
            entries[i] = PALETTEENTRY{moved[2], moved[1], moved[0], entryFlags};
        }
    }
}

void jEffectPalette::Finish() {
    stepInterval = 0;
    listsChanged = 1;
    if (started) {
        jDirector* director = fx->director;
        // After a fade to the colour later palette changes reach the back buffer only, so the
        // window stays at the colour until a fade from it.
        if (params.path == jFXRight) director->directorFlags |= jDirector::bufferColorsOnly;
        director->InformColorChange(savedInform);
        jBitmap::MatchReserved = savedMatch;  // the application's own setting
    }
    if (toSprite) {
        toCount = 1;
        toRects = &toSprite->rect;
    }
    if (fromSprite) {
        fromCount = 0;  // the last step leaves the from-sprite nowhere, as every effect's does
        fromRects = nullptr;
    }
    colorMemory.reset();
    targetColors = currentColors = realColors = nullptr;
}

void jEffectPalette::Step() {
    if (failed || !fx || !fx->director || !fx->director->colorTable) {
        Finish();
        return;
    }
    if (!started) Start();
    listsChanged = 0;  // only the window's colours change
    ++stepsDone;
    int units = stepAmount / 100;
    fraction = int16_t(fraction + stepAmount % 100);
    if (fraction >= 100) {
        fraction = int16_t(fraction - 100);  // carried, not dropped
        ++units;
    }
    ShowColors(BYTE(std::min(units, 255)));
    if (stepsDone < totalSteps) return;
    if (dip) {
        // All one colour now: the to-sprite takes the from-sprite's place unseen, and the
        // colours come back.
        dip = false;
        listsChanged = 1;
        params.path = jFXLeft;
        std::copy(realColors, realColors + 256, targetColors);
        stepsDone = 0;
        fraction = 0;
        if (toSprite) {
            toCount = 1;
            toRects = &toSprite->rect;
        }
        if (fromSprite) {
            fromCount = 0;
            fromRects = nullptr;
        }
        return;
    }
    Finish();
}

void jEffectPalette::Cycle(DWORD late) {
    // Late calls catch up: one step for every interval the call comes after its time.
    for (int caughtUp = 0; caughtUp <= 256; ++caughtUp) {
        Step();
        if (stepInterval == 0 || late <= stepInterval) break;
        late -= stepInterval;
    }
}
