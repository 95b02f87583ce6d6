// The conversion with AVX2. A gather of eight table entries measured slower than eight plain
// loads on the machines at hand, and AVX2 has no byte permute wide enough for a 256-entry
// table; so each pixel is one plain load, and what the vector unit saves is the stores: eight
// entries are packed into one register and written as one 32-byte store.
#include "platform/internal/argb_kernels.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#include <immintrin.h>

#include <cstring>

#define QRW_AVX2 __attribute__((target("avx2")))

namespace argb {

namespace {

// The entries of the eight indices in `w`, lowest byte first.
QRW_AVX2 inline __m256i Eight(const uint32_t* lookup, uint64_t w) {
    __m128i low = _mm_cvtsi32_si128(int(lookup[w & 0xFF]));
    low = _mm_insert_epi32(low, int(lookup[(w >> 8) & 0xFF]), 1);
    low = _mm_insert_epi32(low, int(lookup[(w >> 16) & 0xFF]), 2);
    low = _mm_insert_epi32(low, int(lookup[(w >> 24) & 0xFF]), 3);
    __m128i high = _mm_cvtsi32_si128(int(lookup[(w >> 32) & 0xFF]));
    high = _mm_insert_epi32(high, int(lookup[(w >> 40) & 0xFF]), 1);
    high = _mm_insert_epi32(high, int(lookup[(w >> 48) & 0xFF]), 2);
    high = _mm_insert_epi32(high, int(lookup[w >> 56]), 3);
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

QRW_AVX2 void Convert(const BYTE* src, ptrdiff_t srcStep, uint32_t* dest, ptrdiff_t destStep, int width, int height,
                      const ArgbColors& colors) {
    const uint32_t* lookup = colors.lookup;
    for (int y = 0; y < height; ++y, src += srcStep, dest += destStep) {
        int x = 0;
        for (; x + 8 <= width; x += 8) {
            uint64_t w;
            std::memcpy(&w, src + x, sizeof w);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + x), Eight(lookup, w));
        }
        for (; x < width; ++x) dest[x] = lookup[src[x]];
    }
}

}  // namespace

argb::Rows Avx2Rows() { return Convert; }

}  // namespace argb

#else

argb::Rows argb::Avx2Rows() { return nullptr; }

#endif
