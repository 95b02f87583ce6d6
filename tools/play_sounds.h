// The sounds quarrow-play plays: files from its command line, several at once through the
// mixer, each told to report its end to the player's window.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_base.h"
#include "audio/audio_formats.h"

// "sound 22050 Hz, 16 bits, 2 channels, 1.50 s": what --verbose says of a sound playing.
std::string DescribeSound(const jAudio& sound);

class SoundBoard {
public:
    SoundBoard(HWND notify, UINT doneMessage) : window(notify), message(doneMessage) {}
    ~SoundBoard();
    SoundBoard(const SoundBoard&) = delete;
    SoundBoard& operator=(const SoundBoard&) = delete;

    static bool IsSoundFile(const std::string& name);
    // Opens and plays a file `loops` times (0: for ever), read as `format` says (null: as its
    // name says); false when it cannot (the sound said why, or a sound whose header is not
    // there at all was refused without a word).
    // A sound that is fine but finds no device to play on is no failure: the first such says
    // once that sounds are not heard, and the scene goes on silently.
    bool Play(const std::string& name, int loops, const jAudioFormat* format = nullptr);
    // One sound reported its end.
    void Ended() {
        if (playing > 0) --playing;
    }
    int Playing() const { return playing; }
    // A sound plays for ever (--loops 0).
    bool Endless() const { return endless; }
    // The longest time a sound takes, passes included, in milliseconds.
    long Longest() const { return long(std::min<int64_t>(longest, INT32_MAX)); }  // kept within 32 bits
    // The sound opened last, or null.
    const jAudio* Last() const { return sounds.empty() ? nullptr : sounds.back().get(); }

private:
    // After a play that failed without a report: true (said once) when it was for want of a device.
    bool DeviceMissing(const jAudio* opened);
    bool deviceMissing = false;
    HWND window;
    UINT message;
    int playing = 0;
    bool endless = false;
    int64_t longest = 0;
    std::vector<std::unique_ptr<jAudio>> sounds;
};
