#include "audio/audio_au.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/bytes.h"

jAudioAU::jAudioAU() { SetObjectID("AAU "); }

int jAudioAU::ReadAudioHeader(uint32_t) {
    if (!isOpen) return 0;
    FreeFormat();
    dataStart = 0;
    unsigned char h[24];
    if (Read(h, sizeof h) != long(sizeof h) || std::memcmp(h, ".snd", 4) != 0) return 0;
    const uint32_t offset = GetBE32(h + 4);
    const uint32_t size = GetBE32(h + 8);
    const uint32_t encoding = GetBE32(h + 12);
    uint16_t tag;
    int bits;
    switch (encoding) {
        case 1: tag = WAVE_FORMAT_MULAW, bits = 8; break;
        case 2: tag = WAVE_FORMAT_PCM, bits = 8; break;
        case 3: tag = WAVE_FORMAT_PCM, bits = 16; break;
        default: {
            // Every other encoding (24- and 32-bit, floats, A-law, ADPCM) is decoded as it streams.
            char what[32];
            std::snprintf(what, sizeof what, "AU encoding %u", unsigned(encoding));
            return OpenDecoder(what, false) ? 1 : 0;
        }
    }
    if (!SetFormat(tag, GetBE32(h + 16), GetBE32(h + 20) & 0xFFFF, bits)) return 0;

    // The header is 24 bytes at least: a smaller offset would play the header itself.
    uint64_t here = uint64_t(GetPosition(readPtr));
    if (offset > 24) SeekBoundary(uint32_t(std::min<uint64_t>(here + (offset - 24), 0xFFFFFFFF)));
    dataStart = uint32_t(GetPosition(readPtr));
    // The size may be unknown (all ones) or larger than the file: what is there plays.
    uint32_t present = fileSize > int32_t(dataStart) ? uint32_t(fileSize) - dataStart : 0;
    trackInfo->lengthBytes = std::min(size, present);
    if (size != 0xFFFFFFFF && size > present) ReportCut();
    trackInfo->lengthSamples = BytesToSamples(trackInfo->lengthBytes);
    trackInfo->lengthMs = SamplesToMilliseconds(trackInfo->lengthSamples);
    soundSource.Set("AU", bits, tag == WAVE_FORMAT_MULAW ? "mu-law" : "PCM");
    audioInfo->position = 0;
    return 1;
}
