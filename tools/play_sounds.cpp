#include "tools/play_sounds.h"

#include "audio/audio_formats.h"
#include "audio/audio_wav.h"
#include "platform/notice.h"
#include "platform/wave_out.h"
#include "tools/play_pictures.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

std::string DescribeSound(const jAudio& sound) {
    const jTrackInfo& track = *sound.trackInfo;
    char text[128];
    std::string out = DescribeSource(sound.soundSource);
    if (sound.HasObjectID("AMID")) {  // a MIDI track holds the tempo where a rate would be
        std::snprintf(text, sizeof text, "music at %u beats a minute, %.2f s", unsigned(track.samplesPerSec),
                      double(track.lengthMs) / 1000.0);
        return out + text;
    }
    std::snprintf(text, sizeof text, "sound %u Hz, %d channel%s, %.2f s", unsigned(track.samplesPerSec), track.channels,
                  track.channels == 1 ? "" : "s", double(track.lengthMs) / 1000.0);
    // The file's own coding is said above; a sound decoded on its way to the mixer says so.
    const auto* wave = dynamic_cast<const jAudioWAV*>(&sound);
    return out + text + (wave && wave->Decoded() ? ", decoded to 16 bits" : "");
}

bool SoundBoard::IsSoundFile(const std::string& name) { return FindAudioFormat(name.c_str()) != nullptr; }

bool SoundBoard::Play(const std::string& name, int loops, const jAudioFormat* format) {
    if (!format) format = FindAudioFormat(name.c_str());
    const unsigned notices = NoticeCount();
    std::unique_ptr<jAudio> sound(format ? format->open(name.c_str()) : nullptr);
    const jAudio* opened = sound.get();
    bool started = false;
    if (sound) {
        sound->NotifyDone(window, uint16_t(message), 0);
        // The header first, so that the file tells its own rate and length (--verbose) and a
        // file that is no sound is refused, also with no device to play it on.
        auto* wave = dynamic_cast<jAudioWAV*>(sound.get());
        if (wave && !wave->format) wave->ReadAudioHeader(0);
        started = sound->PlayAudio(0, loops) != 0;
        if (started) {
            ++playing;
            endless = endless || loops == 0;
            longest = std::max(longest, int64_t(sound->trackInfo->lengthMs) * std::max(loops, 1));
        }
        sounds.push_back(std::move(sound));
    }
    return started || (NoticeCount() == notices && DeviceMissing(opened));
}

bool SoundBoard::DeviceMissing(const jAudio* opened) {
    // The file was read (a sampled sound has its header), nothing was said, and there is no
    // device to open.
    const auto* wave = dynamic_cast<const jAudioWAV*>(opened);
    if (!opened || (wave && !wave->format) || waveOutGetNumDevs() > 0) return false;
    if (!deviceMissing) std::fprintf(stderr, "quarrow-play: no sound device: sounds are not heard\n");
    deviceMissing = true;
    return true;
}

SoundBoard::~SoundBoard() {
    for (auto& sound : sounds) sound->StopAudio();  // before the sounds (and their files) go
}
