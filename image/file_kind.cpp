// The signatures of the files the player and hosts are given, and the rows that read them.
#include "image/file_kind.h"

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "platform/internal/read_file.h"

namespace {

using namespace std::string_view_literals;

// One row per signature: the bytes at the start of the file ('?' stands for any byte), the
// format's name, and an extension by which the format tables find the reader (none may: PNG
// before its reader, TIFF, FLAC ... are known by what they are, to say so).
struct Signature {
    std::string_view bytes;
    const char* name;
    const char* extension;
};

const Signature signatures[] = {
    {"BM"sv, "BMP", "BMP"},
    {"\x0A?\x01"sv, "PCX", "PCX"},
    {"\xB1\x68\xDE\x3A"sv, "DCX", "DCX"},
    {"\xFF\xD8\xFF"sv, "JPEG", "JPEG"},
    {"RIFF????AVI "sv, "AVI", "AVI"},
    {"????\x11\xAF"sv, "FLI", "FLI"},
    {"????\x12\xAF"sv, "FLC", "FLC"},
    {"GIF87a"sv, "GIF", "GIF"},
    {"GIF89a"sv, "GIF", "GIF"},
    {"\x89PNG\r\n\x1A\n"sv, "PNG", "PNG"},
    {"II*\0"sv, "TIFF", "TIF"},
    {"MM\0*"sv, "TIFF", "TIF"},
    {"RIFF????WEBP"sv, "WebP", "WEBP"},
    {"RIFF????WAVE"sv, "WAV", "WAV"},
    {"FORM????AIFF"sv, "AIFF", "AIFF"},
    {"FORM????AIFC"sv, "AIFF-C", "AIFC"},
    {".snd"sv, "AU", "AU"},
    {"MThd"sv, "MIDI", "MID"},
    {"fLaC"sv, "FLAC", "FLAC"},
    {"OggS"sv, "Ogg", "OGG"},
    {"ID3"sv, "MP3", "MP3"},
};

bool Matches(std::string_view pattern, const unsigned char* bytes, size_t count) {
    if (count < pattern.size()) return false;
    for (size_t i = 0; i < pattern.size(); ++i)
        if (pattern[i] != '?' && static_cast<unsigned char>(pattern[i]) != bytes[i]) return false;
    return true;
}

// The name's own rows read it with another class than the ones the bytes call for.
bool NameSaysOtherwise(const char* name, const jFileKind& kind) {
    if (!name || !kind.name) return false;
    const jImageFormat* picture = FindImageFormat(name);
    const jAudioFormat* sound = FindAudioFormat(name);
    if (!picture && !sound) return false;
    const bool samePicture = picture && kind.picture && picture->create == kind.picture->create;
    const bool sameSound = sound && kind.sound && sound->open == kind.sound->open;
    return !samePicture && !sameSound;
}

}  // namespace

jFileKind RecognizeBytes(const unsigned char* bytes, size_t count, const char* name) {
    jFileKind kind;
    kind.empty = count == 0;
    for (const Signature& s : signatures) {
        if (!Matches(s.bytes, bytes, count)) continue;
        const std::string probe = std::string("x.") + s.extension;
        kind.name = s.name;
        kind.picture = FindImageFormat(probe.c_str());
        kind.sound = FindAudioFormat(probe.c_str());
        break;
    }
    kind.misnamed = NameSaysOtherwise(name, kind);
    return kind;
}

bool RecognizeFile(const char* name, jFileKind& kind) {
    kind = jFileKind{};
    if (!name) {
        errno = EINVAL;
        return false;
    }
    std::vector<unsigned char> head;
    std::string problem;
    switch (ReadFileBytes(name, 16, false, &head, &problem)) {
        case FileRead::Read: kind = RecognizeBytes(head.data(), head.size(), name); return true;
        case FileRead::NotRegular:
            kind.directory = errno == EISDIR;
            kind.regular = false;
            return true;
        case FileRead::Missing:
        case FileRead::TooLarge:
        case FileRead::OutOfMemory:
        case FileRead::Unreadable: break;
    }
    return false;
}
