// The copies with AVX-512 VBMI: the whole 256-byte translation table lives in four registers
// and two two-table byte permutes map 64 pixels a step; row ends and transparent pixels are
// byte masks on the loads and stores, so no row needs a scalar tail.
#include "bitmap/internal/blit_kernels.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#include <cstdint>

#include "platform/internal/byte_table_avx512.h"

namespace blit {

namespace {

using Table = simd::ByteTable512;

inline __mmask64 TailMask(int width) {
    const int n = width & 63;
    return n ? ~uint64_t(0) >> (64 - n) : 0;
}

// Every row in steps of 64 pixels; each step gets its pixels and the mask of those in the row.
template <typename Step>
QRW_AVX512 inline void EachStep(const Area& a, const Step& step) {
    const int full = a.width & ~63;
    const __mmask64 tail = TailMask(a.width);
    BYTE* d = a.dest;
    const BYTE* s = a.src;
    for (int y = 0; y < a.height; ++y, d += a.destStep, s += a.srcStep) {
        for (int i = 0; i < full; i += 64) step(d + i, _mm512_loadu_si512(s + i), ~__mmask64(0));
        if (tail) step(d + full, _mm512_maskz_loadu_epi8(tail, s + full), tail);
    }
}

struct KeyedStep {
    __m512i keys;
    QRW_AVX512 void operator()(BYTE* d, __m512i v, __mmask64 in) const {
        _mm512_mask_storeu_epi8(d, in & _mm512_cmpneq_epi8_mask(v, keys), v);
    }
};

struct TranslatedStep {
    Table t;
    QRW_AVX512 void operator()(BYTE* d, __m512i v, __mmask64 in) const { _mm512_mask_storeu_epi8(d, in, simd::Lookup(t, v)); }
};

struct TranslatedKeyedStep {
    Table t;
    __m512i keys;
    QRW_AVX512 void operator()(BYTE* d, __m512i v, __mmask64 in) const {
        const __mmask64 opaque = in & _mm512_cmpneq_epi8_mask(v, keys);
        if (opaque) _mm512_mask_storeu_epi8(d, opaque, simd::Lookup(t, v));
    }
};

QRW_AVX512 void Keyed(const Area& a, BYTE key) { EachStep(a, KeyedStep{_mm512_set1_epi8(char(key))}); }

QRW_AVX512 void Translated(const Area& a, const BYTE* table) { EachStep(a, TranslatedStep{simd::LoadByteTable(table)}); }

QRW_AVX512 void TranslatedKeyed(const Area& a, const BYTE* table, BYTE key) {
    EachStep(a, TranslatedKeyedStep{simd::LoadByteTable(table), _mm512_set1_epi8(char(key))});
}

const Kernels kernels{Keyed, Translated, TranslatedKeyed};

}  // namespace

const Kernels* Avx512Kernels() { return &kernels; }

}  // namespace blit

#else

const blit::Kernels* blit::Avx512Kernels() { return nullptr; }

#endif
