// Little-endian numbers and four-character codes appended to a file being built in memory, as
// the demo's generators write them.
#pragma once

#include <cstdint>
#include <vector>

inline void Put16(std::vector<unsigned char>& out, uint32_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}
inline void Put32(std::vector<unsigned char>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
inline void PutId(std::vector<unsigned char>& out, const char* id) { out.insert(out.end(), id, id + 4); }
