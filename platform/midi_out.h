/// \file
/// MIDI output devices: their number, capabilities and volume. There is one device, the
/// synthesiser the sequencer plays on (platform/midi_synth.h), when a synthesiser can be made
/// (for FluidSynth: when its SoundFont is there). Device 0 and MIDI_MAPPER both address it.
/// The volume scales what the synthesiser renders: left in the low word, right in the high word.
#pragma once

#include "platform/types.h"

struct MIDIOUTCAPS {
    WORD wMid;
    WORD wPid;
    UINT vDriverVersion;
    char szPname[32];
    WORD wTechnology;
    WORD wVoices;
    WORD wNotes;
    WORD wChannelMask;
    DWORD dwSupport;
};

constexpr UINT MIDI_MAPPER = UINT(-1);

///@{
/// Technologies.
constexpr WORD MOD_MIDIPORT = 1;
constexpr WORD MOD_SYNTH = 2;
constexpr WORD MOD_SQSYNTH = 3;
constexpr WORD MOD_FMSYNTH = 4;
constexpr WORD MOD_MAPPER = 5;
constexpr WORD MOD_WAVETABLE = 6;
constexpr WORD MOD_SWSYNTH = 7;
///@}

constexpr DWORD MIDICAPS_VOLUME = 0x0001;
constexpr DWORD MIDICAPS_LRVOLUME = 0x0002;
constexpr DWORD MIDICAPS_CACHE = 0x0004;

UINT midiOutGetNumDevs();
UINT midiOutGetDevCaps(UINT deviceID, MIDIOUTCAPS* caps, UINT size);
UINT midiOutGetVolume(UINT deviceID, DWORD* volume);
UINT midiOutSetVolume(UINT deviceID, DWORD volume);

/// For the sequencer: the volume now in effect.
DWORD MidiOutCurrentVolume();
