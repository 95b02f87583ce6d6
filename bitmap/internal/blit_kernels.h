// The transparent and translating copy loops in vector forms, one set per instruction level,
// and the choice among them, made once for this processor.
#pragma once

#include <cstddef>

#include "platform/types.h"

namespace blit {

// A clipped request: first pixels, row steps, size. Source and destination do not overlap.
struct Area {
    BYTE* dest;
    const BYTE* src;
    ptrdiff_t destStep;
    ptrdiff_t srcStep;
    int width;
    int height;
};

// Ordered: a level runs only where every level below it would too.
enum class Level : int { Scalar = 0, AVX2 = 1, AVX512VBMI = 2 };

// The copies of one level. `keyed` skips the source index `key`; `translated` writes table[v];
// `translatedKeyed` does both (the key is tested on the untranslated index).
struct Kernels {
    void (*keyed)(const Area& a, BYTE key);
    void (*translated)(const Area& a, const BYTE* table);
    void (*translatedKeyed)(const Area& a, const BYTE* table, BYTE key);
};

// Null where this build has no such level.
const Kernels* Avx2Kernels();
const Kernels* Avx512Kernels();

// The highest level this processor runs, lowered by QUARROW_BLIT ("scalar", "avx2",
// "avx512vbmi") when that names a lower one.
Level Supported();
// The level in use: Supported() until Use picks another.
Level InUse();
// Picks a level no higher than Supported() (a higher request gets Supported()); returns the
// level now in use.
Level Use(Level level);
const char* Name(Level level);

// The vector kernels of the level in use; null for the scalar loops.
const Kernels* Current();

}  // namespace blit
