/*
 * Appends little-endian numbers and four-character ids to a byte vector and wraps the results into
 * RIFF chunks. A list or form is itself a chunk whose data starts with its type id, so nested
 * files are built from the inside out: the inner bytes come first and are passed outward.
 */
#include "support/writers/riff_writer.h"

void PutLE16(Bytes& out, uint16_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void PutLE32(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

void PutFourCC(Bytes& out, std::string_view id) {
    // A short id is filled up with spaces and a long one cut, so the field stays four bytes wide.
    for (size_t i = 0; i < 4; ++i) out.push_back(i < id.size() ? uint8_t(id[i]) : uint8_t(' '));
}

Bytes ChunkWithSize(std::string_view id, uint32_t storedSize, const Bytes& data) {
    Bytes out;
    PutFourCC(out, id);
    PutLE32(out, storedSize);
    out.insert(out.end(), data.begin(), data.end());
    // Padding follows the real length of the data, not `storedSize`: three bytes given to Chunk
    // store 3 and occupy 4.
    if (data.size() % 2) out.push_back(0);
    return out;
}

Bytes Chunk(std::string_view id, const Bytes& data) { return ChunkWithSize(id, uint32_t(data.size()), data); }

Bytes List(std::string_view type, const Bytes& chunks) {
    Bytes body;
    PutFourCC(body, type);
    body.insert(body.end(), chunks.begin(), chunks.end());
    return Chunk("LIST", body);
}

Bytes Form(std::string_view type, const Bytes& chunks) {
    Bytes body;
    PutFourCC(body, type);
    body.insert(body.end(), chunks.begin(), chunks.end());
    return Chunk("RIFF", body);
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes PaletteForm(const std::vector<uint32_t>& rgb, uint16_t storedCount) {
    Bytes data;
    PutLE16(data, 0x300);
    PutLE16(data, storedCount);
    // The colour 0x112233 becomes the bytes 11 22 33 00.
    for (uint32_t colour : rgb) {
        data.push_back(uint8_t(colour >> 16));
        data.push_back(uint8_t(colour >> 8));
        data.push_back(uint8_t(colour));
        data.push_back(0);
    }
    return Form("PAL ", Chunk("data", data));
}
