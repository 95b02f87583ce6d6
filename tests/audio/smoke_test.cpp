/*
 * Plays two stereo frames through the mixer into the manual device and checks the samples and the
 * single end-of-play message.
 */
#include "sound_fixtures.h"

TEST_F(SoundTest, Smoke) {
    Bytes file = WavFile(1, 2, 22050, 16, Pcm16({100, -100, 200, -200}));
    jAudioWAV sound;
    Prepare(sound, file);
    ASSERT_EQ(sound.PlayAudio(0, 1), 1);
    PlayOut();
    auto s = device.Samples();
    ASSERT_GE(s.size(), 4u);
    EXPECT_EQ(s[0], 100);
    EXPECT_EQ(s[3], -200);
    EXPECT_EQ(notify.Count(WM_SOUND_DONE), 1u);
}
