// The demo's own sounds, made here rather than shipped: a short chime as a RIFF WAVE file.
#pragma once

#include <vector>

// A mono 16-bit 22050 Hz chime of `milliseconds` at `frequency` Hz with a fifth above it,
// fading out; the whole file, header included.
std::vector<unsigned char> MakeChime(double frequency, int milliseconds);
