/// \file
/// What a file is by its first bytes, whatever its name says: the one place that knows the
/// signatures of pictures, animations, videos, sounds and music, and which row of the picture
/// or sound format table (image/image_formats.h, audio/audio_formats.h) reads each.
#pragma once

#include <cstddef>

#include "audio/audio_formats.h"
#include "image/image_formats.h"

/// The answer of RecognizeFile.
struct jFileKind {
    const char* name = nullptr;            ///< the format the bytes show ("GIF", "AIFF", "PNG"); null: none known
    const jImageFormat* picture = nullptr;  ///< the picture row that reads it; null when none does
    const jAudioFormat* sound = nullptr;    ///< the sound row that plays it; null when none does
    bool empty = false;      ///< the file holds no byte
    bool directory = false;  ///< the name is a directory
    bool regular = true;     ///< a plain file (not a FIFO, socket or device, which are not read)
    /// The name's extension belongs to a table row that reads the file with another class than
    /// its bytes call for ("x.wav" holding AIFF); such a file is read by what it is.
    bool misnamed = false;
};

/// What the file `name` is: its kind by its first bytes, and whether its name says otherwise.
/// Opens without waiting (a FIFO is not read) and reports nothing; false when the file cannot be
/// opened or read (errno tells why). A file whose bytes show no known format keeps `name`
/// null: its extension is then all there is to go by.
bool RecognizeFile(const char* name, jFileKind& kind);

/// The same for the first `count` bytes of a file in memory (16 are enough); `name`, when
/// given, is the file name whose extension is compared.
jFileKind RecognizeBytes(const unsigned char* bytes, size_t count, const char* name = nullptr);
