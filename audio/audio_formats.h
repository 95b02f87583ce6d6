/// \file
/// The sound formats by file extension: which audio class plays a file. Nothing else in the
/// library or its tools decides a sound's format.
#pragma once

#include <new>
#include <span>

#include "audio/audio_base.h"
#include "core/file.h"

/// One row of the sound format table.
struct jAudioFormat {
    const char* extension;              ///< compared with jFile::ExtensionCmp (case-blind)
    jAudio* (*open)(const char* name);  ///< a new sound opened on `name`; null after it said why
};

/// A new sound of class Sound opened on the named file (jFile's Open, which reports a file that
/// cannot be opened); null when it cannot be, or memory fails. What a row's `open` is for the
/// sounds read from files; a class opened otherwise gives its own function.
template <class Sound>
jAudio* OpenAudioFile(const char* name) {
    auto* sound = new (std::nothrow) Sound;
    if (!sound) return nullptr;
    if (!sound->Open(name, jOpenRead)) {
        delete sound;
        return nullptr;
    }
    return sound;
}

/// Every row, in the order they are tried. A sound class joins with one row in
/// audio/audio_formats.cpp (and the include of its header):
///   {"MID", OpenMIDIFile},
std::span<const jAudioFormat> AudioFormats();

/// The first row whose extension is that of `name`, or null. Reports nothing.
const jAudioFormat* FindAudioFormat(const char* name);

/// A new sound opened on `name`, by its extension; null when no row takes the extension
/// (reported by nobody: the caller knows what that means to it) or the sound could not be opened
/// (reported once by the sound).
jAudio* OpenAudio(const char* name);
