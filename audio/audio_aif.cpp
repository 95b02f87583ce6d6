/*
 * Walks the IFF chunks of a big-endian sound file and turns its samples into what the mixer reads.
 * ReadAudioHeader finds the form, takes the format from COMM and the data's place and length from
 * SSND; LoadNextBuffer later converts the samples in place. The chunk methods share the read
 * position, chunkSize, chunkEnd and the search bounds: listEnds[0] is the file's end, listEnds[1]
 * the form's, and listDepth picks the one in force. IFFBeginAIF has to run first, since it sets
 * those bounds.
 */
#include "audio/audio_aif.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audio/wave_mix.h"

#include "core/bytes.h"

namespace {
constexpr uint32_t formId = MakeFourCC('F', 'O', 'R', 'M');
constexpr uint32_t aiffId = MakeFourCC('A', 'I', 'F', 'F');
constexpr uint32_t aifcId = MakeFourCC('A', 'I', 'F', 'C');
constexpr uint32_t commId = MakeFourCC('C', 'O', 'M', 'M');
constexpr uint32_t ssndId = MakeFourCC('S', 'S', 'N', 'D');

// Chunk bodies are padded to an even length: a header at 12 with size 5 ends at 12 + 8 + 6 = 26.
// The sum is 64-bit so that a size near 0xFFFFFFFF cannot wrap to a small position.
uint64_t PaddedEnd(uint64_t header, uint32_t size) { return header + 8 + ((uint64_t(size) + 1) & ~uint64_t(1)); }
}  // namespace

jAudioAIF::jAudioAIF() { SetObjectID("AAIF"); }

uint16_t jAudioAIF::BEtoLE(uint16_t value) { return uint16_t(value << 8 | value >> 8); }

uint32_t jAudioAIF::BEtoLE(uint32_t value) {
    return value << 24 | (value & 0xFF00) << 8 | (value >> 8 & 0xFF00) | value >> 24;
}

// Shifts the top 32 bits of the mantissa down by what the exponent leaves over. For 44100 the
// exponent field is 16398, so e is 15, and 0xAC440000 >> 16 gives 0xAC44. The two tests on e keep
// the shift within 0 to 31.
uint32_t jAudioAIF::ExtendedToLong(const unsigned char* p) {
    int e = int(GetBE16(p)) - 16383;
    uint32_t m = GetBE32(p + 2);
    if (e < 0) return 0;
    if (e > 31) return 0xFFFFFFFF;
    return m >> (31 - e);
}

int jAudioAIF::IFFSkipChunk() {
    ReadCheck(8);
    uint64_t here = uint64_t(GetPosition(readPtr));
    if (Available() < 8) {
        SeekBoundary(listEnds[0]);
        return 0;
    }
    // The next header is at least 8 bytes further on, even for a size of 0, so a search by
    // IFFBeginChunk cannot stay in one place.
    uint64_t next = PaddedEnd(here, GetBE32(readPtr + 4));
    if (next <= listEnds[listDepth]) {
        SeekBoundary(uint32_t(next));
        return uint64_t(GetPosition(readPtr)) == next ? 1 : 0;
    }
    SeekBoundary(listEnds[0]);
    return 0;
}

int jAudioAIF::IFFBeginChunk(uint32_t chunkId) {
    if (!isOpen) return 0;
    for (;;) {
        uint32_t limit = listEnds[listDepth];
        ReadCheck(8);
        uint64_t here = uint64_t(GetPosition(readPtr));
        if (Available() < 8 || here + 8 > limit) {
            SeekBoundary(listEnds[0]);
            return 0;
        }
        if (GetLE32(readPtr) == chunkId) {
            // chunkSize stays as the file states it, while chunkEnd is held to the enclosing
            // limit; code that uses chunkSize has to bound it itself.
            chunkSize = GetBE32(readPtr + 4);
            chunkEnd = uint32_t(std::min<uint64_t>(PaddedEnd(here, chunkSize), limit));
            readPtr += 8;
            return 1;
        }
        if (!IFFSkipChunk()) return 0;
    }
}

int jAudioAIF::IFFBeginAIF() {
    if (!isOpen) return 0;
    listEnds[0] = uint32_t(std::max<int32_t>(fileSize, 0));
    listDepth = 0;
    for (;;) {
        if (!IFFBeginChunk(formId)) return 0;
        ReadCheck(4);
        if (Available() < 4) return 0;
        uint32_t type = GetLE32(readPtr);
        if (type == aiffId || type == aifcId) {
            listDepth = 1;
            listEnds[1] = chunkEnd;
            readPtr += 4;
            return 1;
        }
        // Another kind of form: the search goes on from its form type.
    }
}

int jAudioAIF::ReadAudioHeader(uint32_t) {
    if (!isOpen) return 0;
    FreeFormat();
    dataStart = 0;
    if (!IFFBeginAIF()) return 0;
    const uint32_t afterType = uint32_t(GetPosition(readPtr));
    // IFFBeginAIF has just stepped over the form type, so it still lies right behind readPtr; it
    // must be read before the next chunk search.
    const bool compressible = GetLE32(readPtr - 4) == aifcId;

    if (!IFFBeginChunk(commId)) return 0;
    // Only the chunk's own bytes are read; an AIFF COMM has no compression type.
    unsigned char comm[22] = {};
    // COMM holds channels at 0, frames at 2, bits at 6, the rate at 8 and, in AIFF-C, the
    // compression type at 18. Fields missing from a short chunk stay zero.
    long take = long(std::min<uint32_t>(chunkSize, sizeof comm));
    if (take > 0) Read(comm, take);
    SeekBoundary(chunkEnd);
    const int channels = GetBE16(comm), bits = int16_t(GetBE16(comm + 6));
    const bool plain = !compressible || std::memcmp(comm + 18, "NONE", 4) == 0 || std::memcmp(comm + 18, "twos", 4) == 0;
    // Depths and channel counts out of any range are refused as such below.
    const bool sane = channels >= 1 && channels <= MaxChannels && bits >= 1 && bits <= MaxBits;
    if (!plain || (sane && !jWaveMix::ReadsAsStored(WAVE_FORMAT_PCM, bits, channels))) {
        // Another encoding, depth or channel count: decoded as it streams.
        char what[48];
        if (!plain)
            std::snprintf(what, sizeof what, "AIFF-C compression '%.4s'", reinterpret_cast<const char*>(comm + 18));
        else
            std::snprintf(what, sizeof what, "%d-bit %d-channel AIFF", bits, channels);
        return OpenDecoder(what, false) ? 1 : 0;
    }

    uint32_t rate = ExtendedToLong(comm + 8);
    // Rates near the two common ones are rounded to them: 22254 becomes 22050 and 11127 becomes
    // 11025.
    if (rate / 1000 == 22)
        rate = 22050;
    else if (rate / 1000 == 11)
        rate = 11025;
    if (!SetFormat(WAVE_FORMAT_PCM, rate, channels, bits)) return 0;
    // The count in COMM is in frames, lengthSamples in single values; the product is 64-bit
    // because 2^31 stereo frames already exceed 32 bits.
    uint64_t samples = uint64_t(GetBE32(comm + 2)) * uint32_t(trackInfo->channels);
    trackInfo->lengthSamples = uint32_t(std::min<uint64_t>(samples, 0xFFFFFFFF));
    trackInfo->lengthBytes = SamplesToBytes(trackInfo->lengthSamples);

    if (!IFFBeginChunk(ssndId)) {
        // SSND may come before COMM: search the form once more from its start.
        listDepth = 1;
        // The failed search left the position at the end of the file.
        SeekBoundary(afterType);
        if (!IFFBeginChunk(ssndId)) {
            Error(jErrBadChunkType, fileName);
            FreeFormat();
            return 0;
        }
    }
    uint64_t ssndData = uint64_t(GetPosition(readPtr));
    uint64_t ssndEnd = std::min<uint64_t>(ssndData + chunkSize, listEnds[1]);
    unsigned char fields[8] = {};
    Read(fields, 8);
    // SSND begins with two 32-bit fields, the first being the offset from their end to the first
    // sample.
    uint64_t start = ssndData + 8 + GetBE32(fields);
    dataStart = uint32_t(std::min<uint64_t>(start, listEnds[0]));
    // Sample frames beyond the chunk or the file are not there to be played.
    uint64_t present = ssndEnd > start ? ssndEnd - start : 0;
    // With 1000 bytes present and 1200 announced, 16-bit sound is cut to 1000 bytes, or 500
    // samples.
    if (trackInfo->lengthBytes > present) {
        trackInfo->lengthBytes = uint32_t(present);
        trackInfo->lengthSamples = BytesToSamples(trackInfo->lengthBytes);
        // Frames the header counts in a sound chunk that runs past the end of the file: cut.
        if (ssndData + chunkSize > uint64_t(std::max<int32_t>(fileSize, 0))) ReportCut();
    }
    trackInfo->lengthMs = SamplesToMilliseconds(trackInfo->lengthSamples);
    soundSource.Set(compressible ? "AIFF-C" : "AIFF", trackInfo->bitsPerSample, "PCM");
    audioInfo->position = 0;
    return 1;
}

int jAudioAIF::LoadNextBuffer(uint32_t count) {
    jStreamBuffer* b = StartLoad(count);
    if (!b) return 0;
    unsigned char* p = b->data;
    const uint32_t n = b->byteCount;
    if (Decoded()) {
        // Decoded samples arrive in the mixer's layout already.
    } else if (trackInfo->bitsPerSample == 8 && FormatTag() == WAVE_FORMAT_PCM) {
        // Signed to unsigned: -128 becomes 0, 0 becomes 0x80, 127 becomes 0xFF. The format tag
        // test above keeps the mu-law bytes of jAudioAU, which inherits this method, unchanged.
        for (uint32_t i = 0; i < n; ++i) p[i] = uint8_t(p[i] + 0x80);
    } else if (trackInfo->bitsPerSample == 16) {
        for (uint32_t i = 0; i + 1 < n; i += 2) std::swap(p[i], p[i + 1]);
    }
    return FinishLoad(b);
}
