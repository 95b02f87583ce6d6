// The sound format table: which class opens a file, by its extension.
#include <memory>
#include <string>

#include "audio/audio_formats.h"
#include "support/midi_support.h"
#include "support/temp_dir.h"

#include "support/sound_fixtures.h"

namespace {

using AudioFormatsTest = SoundTest;

struct Kind {
    const char* name;
    const char* id;  // of the class that opens it; null: no row takes the name
};

TEST_F(AudioFormatsTest, EachExtensionOpensItsClass) {
    TempDir dir;
    Bytes wav = WavFile(1, 1, 11025, 16, Pcm16(Silence(16)));
    RecordingSynth synth;  // music opens on a synthesiser; this one needs no SoundFont
    SmfTrack track;
    track.NoteOn(0, 60, 90).Wait(96).End();
    const std::vector<uint8_t> song = SmfFile(0, 96, {track});
    const Kind kinds[] = {
        {"a.wav", "AWAV"}, {"b.WAV", "AWAV"}, {"c.aif", "AAIF"}, {"d.aiff", "AAIF"}, {"e.AIFC", "AAIF"},
        {"f.au", "AAU "},  {"g.snd", "AAU "}, {"h.mid", "AMID"}, {"h.MIDI", "AMID"}, {"i.wave", nullptr}, {"noext", nullptr},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const bool music = std::string(kind.name).starts_with("h.");
        const std::string path = dir.Write(kind.name, music ? Bytes(song.begin(), song.end()) : wav);
        EXPECT_EQ(FindAudioFormat(path.c_str()) != nullptr, kind.id != nullptr);
        NoticeRecorder notices;
        std::unique_ptr<jAudio> sound(OpenAudio(path.c_str()));
        EXPECT_EQ(notices.count(), 0u);  // an unknown kind is the caller's to report
        if (!kind.id) {
            EXPECT_EQ(sound, nullptr);
            continue;
        }
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(std::string(sound->objectID, 4), kind.id);
    }
}

TEST_F(AudioFormatsTest, AFileThatCannotBeOpenedIsReportedOnceAndGivesNoSound) {
    TempDir dir;
    const std::string missing = (dir.path() / "missing.wav").string();
    NoticeRecorder notices;
    EXPECT_EQ(OpenAudio(missing.c_str()), nullptr);
    ASSERT_EQ(notices.count(), 1u);
    EXPECT_NE(notices.last().text.find("missing.wav"), std::string::npos);
}

}  // namespace
