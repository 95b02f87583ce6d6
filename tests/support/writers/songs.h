// Whole songs made with the MIDI file writer: the demo's tune (the demo plays it, the tests
// take it as a real song) and a busy song for measuring.
#pragma once

#include <cstdint>
#include <vector>

#include "support/writers/midi_writer.h"

// The demo's tune: four bars of a little pop loop (electric piano, bass, drums), about 8 s.
std::vector<uint8_t> MakeDemoTune();
// A busy General MIDI song of `seconds` for measuring: seven instruments and drums.
std::vector<uint8_t> MakeBusySong(int seconds);
