// The conversion of index rows to 0xAARRGGBB, one loop per instruction level: the plain loop
// is the reference every vector loop is tested against.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/internal/simd_level.h"
#include "platform/types.h"
#include "platform/window_display.h"

namespace argb {

// `height` rows of `width` indices from `src` (rows `srcStep` bytes apart) to `dest` (rows
// `destStep` pixels apart). The two do not overlap.
using Rows = void (*)(const BYTE* src, ptrdiff_t srcStep, uint32_t* dest, ptrdiff_t destStep, int width, int height,
                      const ArgbColors& colors);

void ScalarRows(const BYTE* src, ptrdiff_t srcStep, uint32_t* dest, ptrdiff_t destStep, int width, int height,
                const ArgbColors& colors);
// Null where this build has no such level.
Rows Avx2Rows();
Rows Avx512Rows();

// The loop of a level (the scalar one for a level this build lacks).
Rows RowsFor(simd::Level level);

}  // namespace argb
