/*
 * Builds a complete WAV file in memory: the small helpers append each field low byte first, so the
 * bytes come out the same on any host, and the header and samples both go through them.
 */
#include "tools/chime.h"

#include <cmath>
#include <cstdint>

namespace {
void Put16(std::vector<unsigned char>& out, uint32_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}
void Put32(std::vector<unsigned char>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
void PutId(std::vector<unsigned char>& out, const char* id) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(id[i]));
}
}  // namespace

std::vector<unsigned char> MakeChime(double frequency, int milliseconds) {
    constexpr uint32_t rate = 22050;
    const uint32_t frames = rate * uint32_t(milliseconds > 0 ? milliseconds : 1) / 1000;
    std::vector<unsigned char> out;
    out.reserve(44 + size_t(frames) * 2);
    PutId(out, "RIFF");
    // The RIFF size leaves out the id and this field itself: 44 header bytes less 8, plus two for
    // every frame.
    Put32(out, 36 + frames * 2);
    PutId(out, "WAVE");
    PutId(out, "fmt ");
    Put32(out, 16);
    Put16(out, 1);         // PCM
    Put16(out, 1);         // mono
    Put32(out, rate);
    Put32(out, rate * 2);  // bytes per second
    Put16(out, 2);         // block align
    Put16(out, 16);        // bits
    PutId(out, "data");
    Put32(out, frames * 2);
    const double pi = 3.14159265358979323846;
    for (uint32_t i = 0; i < frames; ++i) {
        double t = double(i) / rate;
        // For any positive length the exponent reaches -6 at the end, about 0.0025 of full level.
        double fade = std::exp(-6.0 * t * 1000.0 / milliseconds);
        double attack = std::min(1.0, t * 400.0);  // no click at the start
        // The two partials add up to 0.9 at most, so samples stay within 10800, inside 16 bits.
        double sample = (0.6 * std::sin(2 * pi * frequency * t) + 0.3 * std::sin(2 * pi * frequency * 1.5 * t)) * fade * attack;
        Put16(out, uint16_t(int16_t(std::lround(sample * 12000.0))));
    }
    return out;
}
