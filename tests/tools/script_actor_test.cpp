/*
 * Runs short sprite scripts on a live director and checks the marker, sounds and captions they
 * produce. Start writes the script to a temporary file and hands it to StartScriptShow; each Step
 * then advances the virtual clock, draws one frame and pumps messages, which carries the script to
 * its next ENDCYCLE. A show puts its items in the director's render list, so it has to go before
 * the director does: the tests hold it in a local, which ends before TearDown.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "audio/audio.h"
#include "support/sound_fixtures.h"
#include "core/rect.h"
#include "platform/clock.h"
#include "platform/gdi.h"
#include "platform/window.h"
#include "render/director.h"
#include "support/notice_recorder.h"
#include "support/temp_dir.h"
#include "support/wave_support.h"
#include "tools/play_options.h"
#include "tools/captions.h"
#include "tools/script_actor.h"

namespace {

class ScriptActorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDisplay();
        // The static initialiser registers the window class once for the process, however many
        // tests run SetUp.
        static bool registered = [] {
            WNDCLASS windowClass{};
            windowClass.lpfnWndProc = DefWindowProc;
            windowClass.lpszClassName = "ScriptActorStage";
            return RegisterClass(&windowClass) != 0;
        }();
        (void)registered;
        // The 200 by 100 size matters to the tests: an actor starts in the middle, at (100, 50).
        window = CreateWindow("ScriptActorStage", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                              nullptr, nullptr, nullptr);
        director = std::make_unique<jDirector>(window, 64);
        // A stage of 256 black entries would draw the yellow marker in black: give it greys.
        RGBQUAD greys[256];
        for (int i = 0; i < 256; ++i) greys[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
        director->SetColors(greys, 0, 256);
    }
    // The director goes first because it was made on this window. The last pump handles messages
    // left by the destruction, so the next test does not receive them.
    void TearDown() override {
        director.reset();
        DestroyWindow(window);
        PumpMessages();
    }

    // Returns null when StartScriptShow refuses the script, so callers check before using the
    // show.
    std::unique_ptr<ScriptShow> Start(const std::string& text) {
        PlayOptions options;
        options.script = dir.Write("script.txt", text);
        return StartScriptShow(*director, options);
    }

    // The clock must move before the frame, so that the director finds a full interval gone by and
    // the script takes its next cycle.
    void Step() {
        AdvanceVirtualClock(ScriptActor::DefaultInterval);
        director->Frame();
        PumpMessages();
    }

    // Members are built before SetUp and destroyed after TearDown, so virtual time covers the
    // director's whole life.
    VirtualClockScope clock;
    NoticeRecorder recorder;
    TempDir dir;
    HWND window = nullptr;
    std::unique_ptr<jDirector> director;
};

TEST_F(ScriptActorTest, TheMarkerFollowsThePositionAndVisibility) {
    // Three cycles: the first moves to (10, 20), the second steps x to 15 and hides, the third
    // shows again.
    auto show = Start("POSX 10\nPOSY 20\nENDCYCLE\nMOVEX 5\nHIDE\nENDCYCLE\nSHOW\n");
    ASSERT_NE(show, nullptr);
    ScriptActor* actor = show->Actor();
    EXPECT_EQ(actor->posX, 100);  // starts in the middle
    EXPECT_EQ(actor->posY, 50);
    EXPECT_EQ(actor->marker->rect, (RECT{94, 44, 106, 56}));
    EXPECT_EQ(actor->marker->renderList, director->renderList);

    Step();
    // The marker is 12 pixels square and centred on the position: 10 - 6 = 4 to 16 across, 20 - 6
    // = 14 to 26 down.
    EXPECT_EQ(actor->marker->rect, (RECT{4, 14, 16, 26}));
    EXPECT_EQ(actor->hitRect, (RECT{4, 14, 16, 26}));
    Step();
    // Hiding empties the rectangle but the move still counts, so the next step shows the marker
    // around x = 15, from 9 to 21.
    EXPECT_TRUE(IsEmpty(actor->marker->rect));
    Step();
    EXPECT_EQ(actor->marker->rect, (RECT{9, 14, 21, 26}));

    // Drawn: the marker's colour sits at its place in the back buffer.
    const BYTE markerIndex = BYTE(actor->marker->colorIndex);
    EXPECT_EQ(director->topRow[20 * director->rowStep + 15], markerIndex);
    EXPECT_NE(director->topRow[60 * director->rowStep + 100], markerIndex);  // nothing left behind

    show.reset();
    EXPECT_EQ(director->renderList->head->next, director->renderList->head);  // only the background
    EXPECT_EQ(recorder.count(), 0u);
}

TEST_F(ScriptActorTest, SoundPlaysTheScriptsSoundsThroughTheMixer) {
    // Declared before the show, so the device outlives the sounds that play through it.
    ManualWaveDevice device;
    std::vector<int16_t> tone(2000);
    // A square wave with a period of 40 samples. At 22050 samples a second, the 2000 samples last
    // about 91 ms.
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(i % 40 < 20 ? 8000 : -8000);
    std::string sound = dir.Write("tone.wav", WavFile(1, 1, 22050, 16, Pcm16(tone)));
    auto show = Start("WAVEFILE " + sound + "\nENDCYCLE\nSOUND 0\n");
    ASSERT_NE(show, nullptr);
    // A borrowed pointer, good only while the show lives.
    jAudio* audio = show->Actor()->sounds->audio;
    Step();
    EXPECT_EQ(audio->audioInfo->playing, 0);  // not before SOUND
    Step();
    EXPECT_NE(audio->audioInfo->playing, 0);
    EXPECT_TRUE(device.IsOpen());
    PlayUntil(device, [&] { return audio->audioInfo->playing == 0; });
    std::vector<int16_t> played = device.Samples();
    EXPECT_TRUE(std::any_of(played.begin(), played.end(), [](int16_t s) { return s != 0; }));
    EXPECT_EQ(recorder.count(), 0u) << (recorder.count() ? recorder.last().text : "");
}

TEST_F(ScriptActorTest, AFileWithoutScriptGivesNoActor) {
    // This call must stay silent as well: the count of one report below covers both attempts.
    EXPECT_EQ(Start("// nothing to do\n"), nullptr);
    PlayOptions missing;
    missing.script = (dir.path() / "missing.txt").string();
    EXPECT_EQ(StartScriptShow(*director, missing), nullptr);
    EXPECT_EQ(recorder.count(), 1u);  // the file's own report of the open
    EXPECT_EQ(director->renderList->head->next, director->renderList->head);
}

TEST_F(ScriptActorTest, TextLinesPutCaptionsOnTheStageAndTheirWordsAreNoKeywords) {
    // "SHOW" and "HIDE" in a caption's words would be sprite keywords if the compiler read them.
    auto show = Start("TEXT 10, 20, 16, Press to SHOW or HIDE\nPOSX 30\ntext=4,60,24,Two\\nlines\n");
    ASSERT_NE(show, nullptr);
    ASSERT_EQ(show->Captions().size(), 2u);
    const jSpriteText* first = show->Captions()[0];
    EXPECT_EQ(first->Text(), "Press to SHOW or HIDE");
    EXPECT_EQ(first->Style().size, 16);
    EXPECT_EQ(first->Box().left, 10);
    EXPECT_EQ(first->Box().top, 20);
    EXPECT_EQ(first->renderList, director->renderList);
    // The script holds a backslash followed by n, which the caption turns into a real line break,
    // hence two lines. This entry also shows that the keyword may be lower case and followed by
    // "=".
    EXPECT_EQ(show->Captions()[1]->Text(), "Two\nlines");
    EXPECT_EQ(show->Captions()[1]->layout.lines, 2);
    EXPECT_EQ(show->Actor()->script->count, 1) << "only POSX is a sprite instruction";
    Step();
    EXPECT_EQ(show->Actor()->posX, 30);
    // The caption is drawn: its glyphs change the stage inside its box.
    const RECT box = first->Box();
    // Counts bytes other than index 0, the black end of the grey ramp set in SetUp.
    int painted = 0;
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x) painted += director->topRow[y * director->rowStep + x] != 0;
    EXPECT_GT(painted, 100);
    // The caption pointers taken above must not be used after this; the box was copied.
    show.reset();
    EXPECT_EQ(director->renderList->head->next, director->renderList->head) << "the captions leave with the show";
    EXPECT_EQ(recorder.count(), 0u) << (recorder.count() ? recorder.last().text : "");
}

TEST_F(ScriptActorTest, AMalformedTextLineGivesNoShow) {
    // In turn: a field too few, an x that is no number, a size of 0, and words that are only
    // blanks.
    for (const char* line : {"TEXT 10, 20, Hello", "TEXT ten, 20, 16, Hello", "TEXT 1, 2, 0, tiny", "TEXT 1, 2, 16,   "}) {
        std::vector<Caption> captions;
        std::string script = std::string("POSX 3\n") + line + "\n";
        std::string problem;
        EXPECT_FALSE(TakeCaptions(script, captions, problem)) << line;
        EXPECT_EQ(problem, "line 2: TEXT needs x, y, size and the words") << line;
        EXPECT_EQ(Start(std::string("POSX 3\n") + line + "\n"), nullptr) << line;
    }
    // A script of captions alone is a show.
    EXPECT_NE(Start("TEXT 0,0,12,only words\n"), nullptr);
}

}  // namespace
