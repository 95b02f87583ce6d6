// The MIDI synthesiser drivers of the backend table (platform/midi_synth.cpp).
#pragma once

#include <memory>

#include "platform/midi_synth.h"

std::unique_ptr<MidiSynthDriver> MakeNoMidiSynthDriver();
