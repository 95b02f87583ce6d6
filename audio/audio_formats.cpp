// The rows of the sound format table.
#include "audio/audio_formats.h"

#include "audio/audio_aif.h"
#include "audio/audio_au.h"
#include "audio/audio_coded.h"
#include "audio/audio_midi.h"
#include "audio/audio_wav.h"

namespace {

// FindAudioFormat and AudioFormats hand out pointers into this constant array, so they stay valid
// while the program runs and are not to be freed.
const jAudioFormat formats[] = {
    {"WAV", OpenAudioFile<jAudioWAV>},
    {"AIF", OpenAudioFile<jAudioAIF>},
    {"AIFF", OpenAudioFile<jAudioAIF>},
    {"AIFC", OpenAudioFile<jAudioAIF>},
    {"AU", OpenAudioFile<jAudioAU>},
    {"SND", OpenAudioFile<jAudioAU>},
    {"FLAC", OpenAudioFile<jAudioCoded>},
    {"OGG", OpenAudioFile<jAudioCoded>},
    {"OGA", OpenAudioFile<jAudioCoded>},
    {"OPUS", OpenAudioFile<jAudioCoded>},
    {"MP3", OpenAudioFile<jAudioCoded>},
    {"MID", OpenMIDIFile},
    {"MIDI", OpenMIDIFile},
};

}  // namespace

std::span<const jAudioFormat> AudioFormats() { return formats; }

const jAudioFormat* FindAudioFormat(const char* name) {
    // Never opened: it is here only to call ExtensionCmp, so the file need not exist.
    jFile probe;
    for (const jAudioFormat& format : formats)
        if (probe.ExtensionCmp(name, format.extension)) return &format;
    return nullptr;
}

jAudio* OpenAudio(const char* name) {
    const jAudioFormat* format = FindAudioFormat(name);
    // The extension alone chooses the class; the contents are not looked at before the row's
    // function runs.
    return format ? format->open(name) : nullptr;
}
