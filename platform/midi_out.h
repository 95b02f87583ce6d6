/// \file
/// MIDI output devices: their number, capabilities and volume. There is one device, the
/// synthesiser the sequencer plays on (platform/midi_synth.h), when a synthesiser can be made
/// (for FluidSynth: when its SoundFont is there). Device 0 and MIDI_MAPPER both address it.
/// The volume scales what the synthesiser renders: left in the low word, right in the high word.
#pragma once

#include "platform/types.h"

/// What the MIDI output device can do (midiOutGetDevCaps).
struct MIDIOUTCAPS {
    WORD wMid;             ///< manufacturer number (0 here)
    WORD wPid;             ///< product number (0 here)
    UINT vDriverVersion;   ///< driver version, major in the high byte
    char szPname[32];      ///< the synthesiser driver's name, terminated
    WORD wTechnology;      ///< MOD_* kind: MOD_SWSYNTH here
    WORD wVoices;          ///< voices it can sound at once
    WORD wNotes;           ///< notes it can sound at once (as many as voices)
    WORD wChannelMask;     ///< bit n: channel n + 1 plays (all 16)
    DWORD dwSupport;       ///< MIDICAPS_* bits
};

constexpr UINT MIDI_MAPPER = UINT(-1);  ///< the device ID meaning "the best device" (here: the one device)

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

///@{
/// MIDIOUTCAPS::dwSupport: volume control, separate left and right volumes, patch caching.
constexpr DWORD MIDICAPS_VOLUME = 0x0001;
constexpr DWORD MIDICAPS_LRVOLUME = 0x0002;
constexpr DWORD MIDICAPS_CACHE = 0x0004;
///@}

/// Output devices there are: 1 when a synthesiser can be made, else 0.
UINT midiOutGetNumDevs();
/// Fills `caps` (`size` its size) for device 0 or MIDI_MAPPER; MMSYSERR_NOERROR or an error.
UINT midiOutGetDevCaps(UINT deviceID, MIDIOUTCAPS* caps, UINT size);
///@{
/// The device's volume: left in the low word, right in the high word, 0xFFFF full.
UINT midiOutGetVolume(UINT deviceID, DWORD* volume);
UINT midiOutSetVolume(UINT deviceID, DWORD volume);
///@}

/// For the sequencer: the volume now in effect.
DWORD MidiOutCurrentVolume();
