// Copying and filling one row of 8-bit pixels, inline: the rows of dirty rectangles are mostly
// short, where a library call per row costs more than the bytes it moves. Long rows go to
// memcpy and memset.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/types.h"

namespace rows {

// Rows from this long on are left to the C library.
inline constexpr size_t longRow = 256;

// `n` bytes from `s` to `d`; the two do not overlap. Short rows move in 16-byte pieces, the last
// one ending at the row's end (it may cover bytes already copied, with the same values).
inline void Copy(BYTE* d, const BYTE* s, size_t n) {
    if (n >= longRow) {
        std::memcpy(d, s, n);
    } else if (n >= 16) {
        for (size_t i = 0; i + 16 < n; i += 16) std::memcpy(d + i, s + i, 16);
        std::memcpy(d + n - 16, s + n - 16, 16);
    } else if (n >= 8) {
        uint64_t a, b;
        std::memcpy(&a, s, 8);
        std::memcpy(&b, s + n - 8, 8);
        std::memcpy(d, &a, 8);
        std::memcpy(d + n - 8, &b, 8);
    } else if (n >= 4) {
        uint32_t a, b;
        std::memcpy(&a, s, 4);
        std::memcpy(&b, s + n - 4, 4);
        std::memcpy(d, &a, 4);
        std::memcpy(d + n - 4, &b, 4);
    } else if (n > 0) {  // 1 to 3, written out so that no loop becomes a library call again
        d[0] = s[0];
        d[n / 2] = s[n / 2];
        d[n - 1] = s[n - 1];
    }
}

// `n` bytes of `d` set to `value`, in the same pieces.
inline void Fill(BYTE* d, BYTE value, size_t n) {
    if (n >= longRow) {
        std::memset(d, value, n);
        return;
    }
    const uint64_t v = value * 0x0101010101010101ull;
    if (n >= 16) {
        for (size_t i = 0; i + 16 < n; i += 16) {
            std::memcpy(d + i, &v, 8);
            std::memcpy(d + i + 8, &v, 8);
        }
        std::memcpy(d + n - 16, &v, 8);
        std::memcpy(d + n - 8, &v, 8);
    } else if (n >= 8) {
        std::memcpy(d, &v, 8);
        std::memcpy(d + n - 8, &v, 8);
    } else if (n >= 4) {
        const uint32_t w = uint32_t(v);
        std::memcpy(d, &w, 4);
        std::memcpy(d + n - 4, &w, 4);
    } else if (n > 0) {
        d[0] = value;
        d[n / 2] = value;
        d[n - 1] = value;
    }
}

}  // namespace rows
