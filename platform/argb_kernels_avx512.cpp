// The conversion with AVX-512 VBMI: each channel's 256 bytes live in four registers, and two
// two-table byte permutes give one channel of 64 pixels. The channels are then interleaved
// into 32-bit pixels by the unpacks, which work within 128-bit lanes; one permute of the
// indices beforehand puts them where the unpacks bring them out in order. Row ends are byte
// masks on the load and the stores, so no row needs a scalar tail.
#include "platform/internal/argb_kernels.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#include <array>

#include "platform/internal/byte_table_avx512.h"

namespace argb {

namespace {

// Byte p of lane L (p = 16 L + 4 k + j) comes out in output register k at pixel 16 k + 4 L + j:
// the unpacks of bytes then of words take bytes 0-7 / 8-15 and then words 0-3 / 4-7 of each
// lane. So that byte is loaded from pixel 16 k + 4 L + j.
constexpr std::array<BYTE, 64> InterleaveOrder() {
    std::array<BYTE, 64> order{};
    for (int p = 0; p < 64; ++p) order[size_t(p)] = BYTE(16 * ((p >> 2) & 3) + 4 * (p >> 4) + (p & 3));
    return order;
}
alignas(64) constexpr std::array<BYTE, 64> interleaveOrder = InterleaveOrder();

QRW_AVX512 void Convert(const BYTE* src, ptrdiff_t srcStep, uint32_t* dest, ptrdiff_t destStep, int width, int height,
                        const ArgbColors& colors) {
    const simd::ByteTable512 blue = simd::LoadByteTable(colors.blue), green = simd::LoadByteTable(colors.green),
                             red = simd::LoadByteTable(colors.red);
    const __m512i order = _mm512_load_si512(interleaveOrder.data());
    const __m512i alpha = _mm512_set1_epi8(char(0xFF));
    for (int y = 0; y < height; ++y, src += srcStep, dest += destStep) {
        for (int x = 0; x < width; x += 64) {
            const int n = width - x < 64 ? width - x : 64;
            const __mmask64 in = n == 64 ? ~__mmask64(0) : (__mmask64(1) << n) - 1;
            // (The zero-masking form: the plain one leaves GCC warning of its undefined pass-through.)
            const __m512i v = _mm512_maskz_permutexvar_epi8(~__mmask64(0), order, _mm512_maskz_loadu_epi8(in, src + x));
            const __mmask64 high = _mm512_movepi8_mask(v);
            const __m512i b = simd::Lookup(blue, v, high), g = simd::Lookup(green, v, high), r = simd::Lookup(red, v, high);
            const __m512i bgLow = _mm512_unpacklo_epi8(b, g), bgHigh = _mm512_unpackhi_epi8(b, g);
            const __m512i raLow = _mm512_unpacklo_epi8(r, alpha), raHigh = _mm512_unpackhi_epi8(r, alpha);
            uint32_t* d = dest + x;
            _mm512_mask_storeu_epi32(d, __mmask16(in), _mm512_unpacklo_epi16(bgLow, raLow));
            _mm512_mask_storeu_epi32(d + 16, __mmask16(in >> 16), _mm512_unpackhi_epi16(bgLow, raLow));
            _mm512_mask_storeu_epi32(d + 32, __mmask16(in >> 32), _mm512_unpacklo_epi16(bgHigh, raHigh));
            _mm512_mask_storeu_epi32(d + 48, __mmask16(in >> 48), _mm512_unpackhi_epi16(bgHigh, raHigh));
        }
    }
}

}  // namespace

argb::Rows Avx512Rows() { return Convert; }

}  // namespace argb

#else

argb::Rows argb::Avx512Rows() { return nullptr; }

#endif
