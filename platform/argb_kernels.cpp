// The plain conversion loop, and the choice of a level's loop.
#include "platform/internal/argb_kernels.h"

namespace argb {

void ScalarRows(const BYTE* src, ptrdiff_t srcStep, uint32_t* dest, ptrdiff_t destStep, int width, int height,
                const ArgbColors& colors) {
    for (int y = 0; y < height; ++y, src += srcStep, dest += destStep)
        for (int x = 0; x < width; ++x) dest[x] = colors.lookup[src[x]];
}

Rows RowsFor(simd::Level level) {
    if (level >= simd::Level::AVX512VBMI)
        if (Rows rows = Avx512Rows()) return rows;
    if (level >= simd::Level::AVX2)
        if (Rows rows = Avx2Rows()) return rows;
    return ScalarRows;
}

}  // namespace argb
