// The copies with AVX2: a byte shuffle looks up 16 table entries at once, so the 256-byte
// table is 16 slices; each pixel's low four bits index every slice and its high four bits pick
// among the 16 results through a tree of blends. 32 pixels a step; a row's last step overlaps
// the one before it (writing a pixel twice writes the same value), rows under 32 go one by one.
#include "bitmap/internal/blit_kernels.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#include <immintrin.h>

#define QRW_AVX2 __attribute__((target("avx2")))

namespace blit {

namespace {

struct Slices {
    __m256i s[16];
};

QRW_AVX2 inline Slices LoadSlices(const BYTE* table) {
    Slices t;
    for (int k = 0; k < 16; ++k)
        t.s[k] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * k)));
    return t;
}

// A blend takes its choice from bit 7 of each byte; shifting the 16-bit lanes left brings bit
// 4, 5 or 6 of each byte there (what crosses from the neighbouring byte lands below bit 7).
QRW_AVX2 inline __m256i Map(const Slices& t, __m256i v) {
    const __m256i low = _mm256_and_si256(v, _mm256_set1_epi8(0x0F));
    __m256i r[8];
    const __m256i bit4 = _mm256_slli_epi16(v, 3);
    for (int k = 0; k < 8; ++k)
        r[k] = _mm256_blendv_epi8(_mm256_shuffle_epi8(t.s[2 * k], low), _mm256_shuffle_epi8(t.s[2 * k + 1], low), bit4);
    const __m256i bit5 = _mm256_slli_epi16(v, 2);
    for (int k = 0; k < 4; ++k) r[k] = _mm256_blendv_epi8(r[2 * k], r[2 * k + 1], bit5);
    const __m256i bit6 = _mm256_slli_epi16(v, 1);
    r[0] = _mm256_blendv_epi8(r[0], r[1], bit6);
    r[1] = _mm256_blendv_epi8(r[2], r[3], bit6);
    return _mm256_blendv_epi8(r[0], r[1], v);
}

QRW_AVX2 inline __m256i Load(const BYTE* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
QRW_AVX2 inline void Store(BYTE* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// Where a row of at least 32 pixels starts its steps: 0, 32, ... and the last one at width - 32.
inline int NextStep(int i, int width) { return i + 32 <= width - 32 || i + 32 == width ? i + 32 : width - 32; }

// 32 pixels, transparent ones keeping the destination: all transparent is skipped, none is
// one plain store.
QRW_AVX2 inline void StoreKeyed(BYTE* d, __m256i v, __m256i mapped, __m256i keys) {
    const __m256i clear = _mm256_cmpeq_epi8(v, keys);
    const int which = _mm256_movemask_epi8(clear);
    if (which == -1) return;
    Store(d, which == 0 ? mapped : _mm256_blendv_epi8(mapped, Load(d), clear));
}

// Every row in steps of 32 pixels; rows under 32 pixels go to `narrow`, one pixel at a time.
template <typename Step, typename Narrow>
QRW_AVX2 inline void EachStep(const Area& a, const Step& step, const Narrow& narrow) {
    BYTE* d = a.dest;
    const BYTE* s = a.src;
    for (int y = 0; y < a.height; ++y, d += a.destStep, s += a.srcStep) {
        if (a.width < 32)
            for (int i = 0; i < a.width; ++i) narrow(d + i, s[i]);
        else
            for (int i = 0; i < a.width; i = NextStep(i, a.width)) step(d + i, Load(s + i));
    }
}

struct KeyedStep {
    __m256i keys;
    QRW_AVX2 void operator()(BYTE* d, __m256i v) const { StoreKeyed(d, v, v, keys); }
};

struct TranslatedStep {
    Slices t;
    QRW_AVX2 void operator()(BYTE* d, __m256i v) const { Store(d, Map(t, v)); }
};

struct TranslatedKeyedStep {
    Slices t;
    __m256i keys;
    QRW_AVX2 void operator()(BYTE* d, __m256i v) const { StoreKeyed(d, v, Map(t, v), keys); }
};

QRW_AVX2 void Keyed(const Area& a, BYTE key) {
    EachStep(a, KeyedStep{_mm256_set1_epi8(char(key))}, [key](BYTE* d, BYTE v) {
        if (v != key) *d = v;
    });
}

QRW_AVX2 void Translated(const Area& a, const BYTE* table) {
    EachStep(a, TranslatedStep{LoadSlices(table)}, [table](BYTE* d, BYTE v) { *d = table[v]; });
}

QRW_AVX2 void TranslatedKeyed(const Area& a, const BYTE* table, BYTE key) {
    EachStep(a, TranslatedKeyedStep{LoadSlices(table), _mm256_set1_epi8(char(key))}, [table, key](BYTE* d, BYTE v) {
        if (v != key) *d = table[v];
    });
}

const Kernels kernels{Keyed, Translated, TranslatedKeyed};

}  // namespace

const Kernels* Avx2Kernels() { return &kernels; }

}  // namespace blit

#else

const blit::Kernels* blit::Avx2Kernels() { return nullptr; }

#endif
