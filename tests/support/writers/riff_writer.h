// Builds small RIFF files for tests: chunks, lists and forms, little-endian, padded to even.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

using Bytes = std::vector<unsigned char>;

void PutLE16(Bytes& out, uint16_t value);
void PutLE32(Bytes& out, uint32_t value);
void PutFourCC(Bytes& out, std::string_view id);

// A chunk with its id, the size of `data` (or `storedSize` when given) and the pad byte.
Bytes Chunk(std::string_view id, const Bytes& data);
Bytes ChunkWithSize(std::string_view id, uint32_t storedSize, const Bytes& data);
Bytes List(std::string_view type, const Bytes& chunks);
Bytes Form(std::string_view type, const Bytes& chunks);
Bytes Concat(std::initializer_list<Bytes> parts);
// A RIFF "PAL " form holding `count` entries (r, g, b) with the entry count stored as `storedCount`.
Bytes PaletteForm(const std::vector<uint32_t>& rgb, uint16_t storedCount);
