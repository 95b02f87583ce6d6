/// \file
/// The synthesiser behind the MIDI output device: takes channel messages and renders 16-bit
/// stereo PCM on demand, on the application's thread. Synthesisers come from a driver (by
/// default FluidSynth with a General MIDI SoundFont); a test or a host may install its own.
/// The SoundFont is a setting: SetMidiSoundFont, else QUARROW_SOUNDFONT, else the Debian
/// path of TimGM6mb.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

/// One synthesiser, made by a driver.
class MidiSynth {
public:
    virtual ~MidiSynth() = default;
    /// A channel message (status 0x80-0xEF); it sounds from the next rendered sample on.
    virtual void Send(uint8_t status, uint8_t data1, uint8_t data2) = 0;
    /// Every note silenced at once and every controller and program back to its power-on value.
    virtual void Reset() = 0;
    /// `frames` stereo frames, left then right, added to nothing: `out` is overwritten.
    virtual void Render(int16_t* out, uint32_t frames) = 0;
    /// Whether any voice still sounds (a release or an effect may outlast its note).
    virtual bool Sounding() { return true; }
};

/// A kind of synthesiser: FluidSynth, or a host's or test's own.
class MidiSynthDriver {
public:
    virtual ~MidiSynthDriver() = default;
    /// The driver's name, as MIDIOUTCAPS shows it.
    virtual const char* Name() const = 0;
    /// Whether a synthesiser can be made; if not, `problem` says why (e.g. a missing SoundFont).
    virtual bool Available(std::string* problem) = 0;
    virtual int Voices() = 0;  ///< the polyphony of one synthesiser
    /// A synthesiser rendering at `rate` samples per second; null and `problem` on failure.
    virtual std::unique_ptr<MidiSynth> Create(uint32_t rate, std::string* problem) = 0;
};

/// Installs a driver (null: back to the build's default).
void SetMidiSynthDriver(std::unique_ptr<MidiSynthDriver> driver);
/// The driver in use: the one installed, else the build's default (FluidSynth; in a browser,
/// the page's synthesiser; in a build with neither, one that stays silent and says why).
MidiSynthDriver* CurrentMidiSynthDriver();
/// A new FluidSynth driver (in builds with the FluidSynth backend).
std::unique_ptr<MidiSynthDriver> MakeFluidSynthDriver();

/// Sets the SoundFont the FluidSynth driver loads (null or empty: back to the
/// environment/default).
void SetMidiSoundFont(const char* path);
/// The SoundFont the FluidSynth driver loads: the one set, else QUARROW_SOUNDFONT, else
/// DefaultSoundFont.
const char* MidiSoundFont();
/// Debian's General MIDI SoundFont (package timgm6mb-soundfont).
constexpr const char* DefaultSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
