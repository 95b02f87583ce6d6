#include "tools/play_sounds.h"

#include "audio/audio_formats.h"

#include <cstdio>

std::string DescribeSound(const jAudio& sound) {
    const jTrackInfo& track = *sound.trackInfo;
    char text[128];
    if (sound.HasObjectID("AMID")) {  // a MIDI track holds the tempo where a rate would be
        std::snprintf(text, sizeof text, "music at %u beats a minute, %.2f s", unsigned(track.samplesPerSec),
                      double(track.lengthMs) / 1000.0);
        return text;
    }
    std::snprintf(text, sizeof text, "sound %u Hz, %d bits, %d channel%s, %.2f s", unsigned(track.samplesPerSec), track.bitsPerSample,
                  track.channels, track.channels == 1 ? "" : "s", double(track.lengthMs) / 1000.0);
    return text;
}

bool SoundBoard::IsSoundFile(const std::string& name) { return FindAudioFormat(name.c_str()) != nullptr; }

bool SoundBoard::Play(const std::string& name, int loops) {
    std::unique_ptr<jAudio> sound(OpenAudio(name.c_str()));
    if (!sound) return false;
    sound->NotifyDone(window, uint16_t(message), 0);
    bool started = sound->PlayAudio(0, loops) != 0;
    if (started) ++playing;
    sounds.push_back(std::move(sound));
    return started;
}

SoundBoard::~SoundBoard() {
    for (auto& sound : sounds) sound->StopAudio();  // before the sounds (and their files) go
}
