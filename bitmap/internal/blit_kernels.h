// The transparent and translating copy loops in vector forms, one set per instruction level,
// and the choice among them, made once for this processor.
#pragma once

#include <cstddef>

#include "platform/internal/simd_level.h"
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

// The level is the one the platform's vector loops use (simd_level.h).
using simd::Level;
using simd::InUse;
using simd::Name;
using simd::Supported;
using simd::Use;

// The vector kernels of the level in use; null for the scalar loops.
const Kernels* Current();

}  // namespace blit
