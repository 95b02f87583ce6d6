#include "tools/play_sounds.h"

#include "audio/audio_formats.h"
#include "audio/audio_wav.h"
#include "platform/notice.h"

#include <cstdio>
#include <cstring>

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
    const auto* wave = dynamic_cast<const jAudioWAV*>(&sound);
    return wave && !wave->Encoding().empty() ? text + (", " + wave->Encoding()) + (wave->Decoded() ? " decoded" : "") : text;
}

bool SoundBoard::IsSoundFile(const std::string& name) { return FindAudioFormat(name.c_str()) != nullptr; }

bool SoundBoard::Play(const std::string& name, int loops) {
    const unsigned notices = NoticeCount();
    std::unique_ptr<jAudio> sound(OpenAudio(name.c_str()));
    bool started = false;
    if (sound) {
        sound->NotifyDone(window, uint16_t(message), 0);
        started = sound->PlayAudio(0, loops) != 0;
        if (started) ++playing;
        sounds.push_back(std::move(sound));
    }
    // A sound whose header is not there at all is refused without a report: say it here.
    const jAudioFormat* format = FindAudioFormat(name.c_str());
    if (!started && format && NoticeCount() == notices)
        std::fprintf(stderr, "quarrow-play: %s: not %s %s file\n", name.c_str(),
                     std::strchr("AEIOU", format->extension[0]) ? "an" : "a", format->extension);
    return started;
}

SoundBoard::~SoundBoard() {
    for (auto& sound : sounds) sound->StopAudio();  // before the sounds (and their files) go
}
