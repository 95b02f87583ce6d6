/// \file
/// Little- and big-endian values read from byte buffers; callers check the length first.
#pragma once

#include <cstdint>

///@{
/// The 16- or 32-bit value whose bytes start at `p`, little-endian (LE) or big-endian (BE).
inline uint16_t GetLE16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t GetLE32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t GetBE16(const unsigned char* p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t GetBE32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
///@}
