/// \file
/// Compressed sound files that only a codec can read: FLAC, Ogg Vorbis, Ogg Opus and MP3.
#pragma once

#include <cstdint>

#include "audio/audio_wav.h"

/// A FLAC, Ogg (Vorbis or Opus) or MP3 file, decoded by libsndfile while it streams into the
/// mixer as 16-bit PCM of one or two channels (more are mixed down to stereo). It plays, loops,
/// seeks and selects like a jAudioWAV; positions and lengths count the decoded bytes. A file
/// that is no sound at all is refused without a report; one libsndfile cannot decode says so.
class jAudioCoded : public jAudioWAV {
public:
    jAudioCoded();

    /// Reads the stream's header (the argument is not used).
    int ReadAudioHeader(uint32_t param) override;
};
