#include "tools/play_sounds.h"

namespace {
std::unique_ptr<jAudioWAV> SoundFor(const std::string& name) {
    jFile probe;
    const char* n = name.c_str();
    if (probe.ExtensionCmp(n, "AU") || probe.ExtensionCmp(n, "SND")) return std::make_unique<jAudioAU>();
    if (probe.ExtensionCmp(n, "AIF") || probe.ExtensionCmp(n, "AIFF") || probe.ExtensionCmp(n, "AIFC"))
        return std::make_unique<jAudioAIF>();
    return std::make_unique<jAudioWAV>();
}
}  // namespace

bool SoundBoard::IsSoundFile(const std::string& name) {
    jFile probe;
    for (const char* ext : {"WAV", "AIF", "AIFF", "AIFC", "AU", "SND"})
        if (probe.ExtensionCmp(name.c_str(), ext)) return true;
    return false;
}

bool SoundBoard::Play(const std::string& name, int loops) {
    auto sound = SoundFor(name);
    if (!sound->Open(name.c_str(), jOpenRead)) return false;
    sound->NotifyDone(window, uint16_t(message), 0);
    bool started = sound->PlayAudio(0, loops) != 0;
    if (started) ++playing;
    sounds.push_back(std::move(sound));
    return started;
}

SoundBoard::~SoundBoard() {
    for (auto& sound : sounds) {
        sound->StopAudio();
        sound->Close();
    }
}
