// The demo's own sounds, made here rather than shipped: RIFF WAVE files of a short chime and a
// gull's call.
#pragma once

#include <vector>

// A mono 16-bit 22050 Hz chime of `milliseconds` at `frequency` Hz with a fifth above it,
// fading out; the whole file, header included.
std::vector<unsigned char> MakeChime(double frequency, int milliseconds);
// A gull's call in the same form: two short cries, each falling in pitch.
std::vector<unsigned char> MakeCall();
