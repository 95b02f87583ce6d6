/*
 * Computes short sounds sample by sample and returns them as complete WAVE files in memory. Wave
 * writes the header and then calls the given function once per sample, in rising order, turning
 * its result into 16 bits. The two public functions supply only a length and a formula of time.
 * Nothing is kept between calls.
 */
#include "chime.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "support/writers/put_bytes.h"

namespace {
constexpr uint32_t rate = 22050;

// A mono 16-bit file of `frames` samples at `rate`, each `sample(i)` from -1 to 1.
template <class Sample>
std::vector<unsigned char> Wave(uint32_t frames, Sample sample) {
    std::vector<unsigned char> out;
    out.reserve(44 + size_t(frames) * 2);
    PutId(out, "RIFF");
    // The RIFF size leaves out its own 8 bytes: 44 of header less 8 is 36.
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
    for (uint32_t i = 0; i < frames; ++i) Put16(out, uint16_t(int16_t(std::lround(std::clamp(sample(i), -1.0, 1.0) * 12000.0))));
    return out;
}
}  // namespace

std::vector<unsigned char> MakeChime(double frequency, int milliseconds) {
    const uint32_t frames = rate * uint32_t(milliseconds > 0 ? milliseconds : 1) / 1000;
    const double pi = std::numbers::pi;
    return Wave(frames, [&](uint32_t i) {
        double t = double(i) / rate;
        // Falls to exp(-6), about 0.0025, by the end, so the cut-off is hardly heard; the attack
        // reaches 1 after 2.5 ms.
        double fade = std::exp(-6.0 * t * 1000.0 / milliseconds);
        double attack = std::min(1.0, t * 400.0);  // no click at the start
        return (0.6 * std::sin(2 * pi * frequency * t) + 0.3 * std::sin(2 * pi * frequency * 1.5 * t)) * fade * attack;
    });
}

std::vector<unsigned char> MakeCall() {
    constexpr double cry = 0.22, gap = 0.08;  // seconds
    const uint32_t frames = uint32_t(rate * (2 * cry + gap));
    // Summed from sample to sample because the pitch changes; this relies on Wave calling in
    // order.
    double phase = 0;
    return Wave(frames, [&](uint32_t i) {
        const double t = double(i) / rate, within = std::fmod(t, cry + gap);
        if (within >= cry) return 0.0;
        const double pitch = 1500.0 - 700.0 * within / cry;  // each cry falls
        phase += 2 * std::numbers::pi * pitch / rate;
        const double envelope = std::sin(std::numbers::pi * within / cry);
        // A reedy tone: the fundamental with odd harmonics.
        return 0.5 * envelope * (std::sin(phase) + 0.35 * std::sin(3 * phase) + 0.15 * std::sin(5 * phase));
    });
}
