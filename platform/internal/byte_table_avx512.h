// A 256-byte table in four AVX-512 registers, looked up 64 bytes at a time with two two-table
// byte permutes (VBMI): the translating blits and the conversion to 32-bit colour share it.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#include <immintrin.h>

#include "platform/types.h"

#define QRW_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))

namespace simd {

struct ByteTable512 {
    __m512i t0, t1, t2, t3;
};

QRW_AVX512 inline ByteTable512 LoadByteTable(const BYTE* table) {
    return ByteTable512{_mm512_loadu_si512(table), _mm512_loadu_si512(table + 64), _mm512_loadu_si512(table + 128),
                        _mm512_loadu_si512(table + 192)};
}

// Indices 0..127 come from the first two registers, 128..255 from the last two: `high` (bit 7
// of every index) picks.
QRW_AVX512 inline __m512i Lookup(const ByteTable512& t, __m512i v, __mmask64 high) {
    return _mm512_mask_blend_epi8(high, _mm512_permutex2var_epi8(t.t0, v, t.t1), _mm512_permutex2var_epi8(t.t2, v, t.t3));
}

QRW_AVX512 inline __m512i Lookup(const ByteTable512& t, __m512i v) { return Lookup(t, v, _mm512_movepi8_mask(v)); }

}  // namespace simd

#endif
