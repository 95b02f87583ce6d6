// MIDI output devices (see midi_out.h).
#include "platform/midi_out.h"

#include <atomic>
#include <cstring>

#include "platform/midi_synth.h"
#include "platform/wave_out.h"

namespace {
// Starts at full scale on both channels. A value of 0x8000FFFF would leave the left full and halve
// the right.
std::atomic<DWORD> volume{0xFFFFFFFF};

// The driver is asked on every call, so an ID can become valid or invalid between calls, for
// instance when the SoundFont setting changes.
bool Valid(UINT deviceID) { return (deviceID == 0 || deviceID == MIDI_MAPPER) && midiOutGetNumDevs() > 0; }
}  // namespace

UINT midiOutGetNumDevs() { return CurrentMidiSynthDriver()->Available(nullptr) ? 1 : 0; }

UINT midiOutGetDevCaps(UINT deviceID, MIDIOUTCAPS* caps, UINT size) {
    if (!caps || size < sizeof(MIDIOUTCAPS)) return MMSYSERR_INVALPARAM;
    if (!Valid(deviceID)) return MMSYSERR_BADDEVICEID;
    MidiSynthDriver* driver = CurrentMidiSynthDriver();
    *caps = MIDIOUTCAPS{};
    // At most 31 bytes are copied, and the struct was zeroed just before, so a longer name is cut
    // but still terminated.
    std::strncpy(caps->szPname, driver->Name(), sizeof caps->szPname - 1);
    caps->vDriverVersion = 0x0100;
    caps->wTechnology = MOD_SWSYNTH;
    const int voices = driver->Voices();
    // Clamped before narrowing: 70000 voices become 65535 instead of wrapping to 4464.
    caps->wVoices = WORD(voices < 0 ? 0 : voices > 0xFFFF ? 0xFFFF : voices);
    caps->wNotes = caps->wVoices;
    caps->wChannelMask = 0xFFFF;
    caps->dwSupport = MIDICAPS_VOLUME | MIDICAPS_LRVOLUME;
    return MMSYSERR_NOERROR;
}

UINT midiOutGetVolume(UINT deviceID, DWORD* value) {
    if (!value) return MMSYSERR_INVALPARAM;
    if (!Valid(deviceID)) return MMSYSERR_BADDEVICEID;
    *value = volume.load();
    return MMSYSERR_NOERROR;
}

UINT midiOutSetVolume(UINT deviceID, DWORD value) {
    if (!Valid(deviceID)) return MMSYSERR_BADDEVICEID;
    volume.store(value);
    return MMSYSERR_NOERROR;
}

DWORD MidiOutCurrentVolume() { return volume.load(); }
