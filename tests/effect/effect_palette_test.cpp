/*
 * Drives palette fades through a director on a virtual clock and reads the window's palette after
 * each frame. FadeTo leaves the window on the fade colour, FadeFrom brings back the director's
 * colorTable, and a Transition of type jFXPaletteFade goes to black on one sprite and returns on
 * the other. While a fade runs, jBitmap::MatchReserved and the informColorChange flag are changed,
 * and both have to be put back at its end. A fade is over when the effect sprite has left the
 * render list, which is what the loops wait for.
 */
#include <gtest/gtest.h>

#include <vector>

#include "effect/effect_palette.h"
#include "effect_support.h"
#include "platform/clock.h"
#include "platform/gdi.h"
#include "support/director_support.h"
#include "support/notice_recorder.h"

namespace {

// Each test starts on a reset display with the clock at 1000. MatchReserved is static and would
// carry over from one test to the next, so it is saved and put back here.
class EffectPaletteTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDisplay();
        EnableVirtualClock(1000);
        savedMatch = jBitmap::MatchReserved;
    }
    void TearDown() override {
        jBitmap::MatchReserved = savedMatch;
        DisableVirtualClock();
    }

    // A stage whose colours are all (level, level, level) but entry i's red is i.
    static void Paint(jDirector& director, BYTE level) {
        std::vector<RGBQUAD> colors(256);
        // RGBQUAD holds blue, green, red in that order, so the third value is the red.
        for (int i = 0; i < 256; ++i) colors[size_t(i)] = RGBQUAD{level, level, BYTE(i), 0};
        director.SetColors(colors.data(), 0, 256);
    }
    // What the window shows for entry i.
    static PALETTEENTRY Shown(jDirector& director, int i) {
        PALETTEENTRY entry{};
        // Reads the palette and not colorTable: a fade changes the first and leaves the second
        // alone.
        GetPaletteEntries(director.palette, UINT(i), 1, &entry);
        return entry;
    }
    // One effect step's worth of time, then a frame.
    static void Tick(StageWindow& stage, DWORD ms) {
        // Time has to move before the frame, since Frame runs only the steps that are due by then.
        AdvanceVirtualClock(ms);
        stage.director->Frame();
    }
    int16_t savedMatch = 1;
    NoticeRecorder recorder;
};

TEST_F(EffectPaletteTest, AFadeToBlackStepsItsUnitsAndEndsOnBlack) {
    StageWindow stage(32, 32);
    Paint(*stage.director, 128);
    auto* fx = new jSpriteFX;
    stage.director->Add(fx);
    fx->FadeTo(0, 0, 0, 1000);
    ASSERT_TRUE(fx->effect);
    EXPECT_TRUE(fx->effect->HasObjectID("EPAL"));
    EXPECT_EQ(fx->record.type, jFXPaletteFade);
    EXPECT_EQ(fx->record.path, jFXRight);
    auto* fade = static_cast<jEffectPalette*>(fx->effect);
    EXPECT_EQ(fade->stepInterval, 100u);
    std::vector<int> levels;
    for (int step = 0; step < 10; ++step) {
        Tick(stage, 100);
        levels.push_back(Shown(*stage.director, 7).peGreen);
        // The pace is looked at after the first step because that step sets it.
        if (step == 0) {
            EXPECT_EQ(fade->stepAmount, 3333);
            EXPECT_EQ(fade->totalSteps, 10);
            EXPECT_EQ(jBitmap::MatchReserved, 0);
            EXPECT_EQ(stage.director->directorFlags & jDirector::informColorChange, 0);
        }
    }
    // Entry 7's green falls by a number of levels, not in proportion: 128, 95, 62, 29, and the
    // fourth step stops at 0. Entries that start higher, such as red 200, need more of the ten
    // steps.
    EXPECT_EQ(levels, (std::vector<int>{95, 62, 29, 0, 0, 0, 0, 0, 0, 0}));  // 33, 33, 33, 34 units
    EXPECT_EQ(Shown(*stage.director, 200).peRed, 0);  // every entry black at the end
    EXPECT_EQ(fx->renderList, nullptr);  // done
    EXPECT_NE(stage.director->directorFlags & jDirector::bufferColorsOnly, 0);
    EXPECT_NE(stage.director->directorFlags & jDirector::informColorChange, 0);  // restored
    EXPECT_EQ(jBitmap::MatchReserved, savedMatch);
    EXPECT_EQ(stage.director->colorTable[7].rgbGreen, 128);  // the real colours are kept
    // With bufferColorsOnly set, new colours do not reach the window, so the screen stays black
    // until something fades it back in.
    Paint(*stage.director, 40);                              // reaches the back buffer only
    EXPECT_EQ(Shown(*stage.director, 7).peGreen, 0);
    delete fx;
}

// Every duration ends exactly on its colour, white included, however the units divide.
TEST_F(EffectPaletteTest, EveryFadeEndsExactlyOnItsColour) {
    // Covers no time at all, less than one tick, and fades long enough to need the slowest pace.
    for (int duration : {0, 1, 99, 150, 256, 299, 1000, 2560, 25500, 30000}) {
        StageWindow stage(16, 16);
        Paint(*stage.director, 3);
        auto* fx = new jSpriteFX;
        stage.director->Add(fx);
        fx->FadeTo(255, 255, 255, duration);
        int ticks = 0;
        // 1000 ticks of 50 ms are 50 seconds, well over the longest fade, so the bound is met only
        // by a fade that does not end.
        while (fx->renderList && ticks < 1000) {
            Tick(stage, 50);
            ++ticks;
        }
        EXPECT_EQ(fx->renderList, nullptr) << duration;
        for (int i : {0, 1, 128, 254, 255}) {
            PALETTEENTRY e = Shown(*stage.director, i);
            // 255 is the highest value of a channel, so the sum is right only if all three have
            // reached it.
            EXPECT_EQ(e.peRed + e.peGreen + e.peBlue, 3 * 255) << "duration " << duration << " entry " << i;
        }
        delete fx;
    }
}

TEST_F(EffectPaletteTest, AFadeFromRedEndsOnTheRealColours) {
    StageWindow stage(16, 16);
    Paint(*stage.director, 90);
    auto* fx = new jSpriteFX;
    stage.director->Add(fx);
    fx->FadeFrom(255, 0, 0, 3000);
    EXPECT_EQ(fx->record.path, jFXLeft);
    auto* fade = static_cast<jEffectPalette*>(fx->effect);
    Tick(stage, 100);
    EXPECT_EQ(fade->totalSteps, 30);
    EXPECT_EQ(fade->stepAmount, 909);
    // A step of 909 moves 9 levels here: red from 255 down to 246, green from 0 up to 9.
    EXPECT_EQ(Shown(*stage.director, 10).peRed, 255 - 9);  // from red towards entry 10's red
    EXPECT_EQ(Shown(*stage.director, 10).peGreen, 9);
    EXPECT_EQ(stage.director->directorFlags & jDirector::informColorChange, 0);
    // The tick above was the first step.
    int steps = 1;
    while (fx->renderList && steps < 100) {
        Tick(stage, 100);
        ++steps;
    }
    EXPECT_EQ(steps, 30);
    for (int i : {0, 10, 90, 255}) {
        PALETTEENTRY e = Shown(*stage.director, i);
        EXPECT_EQ(e.peRed, i);
        EXPECT_EQ(e.peGreen, 90);
        EXPECT_EQ(e.peBlue, 90);
    }
    EXPECT_NE(stage.director->directorFlags & jDirector::informColorChange, 0);
    // Unlike after FadeTo, the window shows the real colours again, so later changes may reach it
    // directly.
    EXPECT_EQ(stage.director->directorFlags & jDirector::bufferColorsOnly, 0);
    delete fx;
}

TEST_F(EffectPaletteTest, AFadeFromAfterAFadeToComesBackToTheRealColours) {
    StageWindow stage(16, 16);
    Paint(*stage.director, 77);
    auto* fx = new jSpriteFX;
    stage.director->Add(fx);
    fx->FadeTo(0, 0, 0, 500);
    while (fx->renderList) Tick(stage, 100);
    EXPECT_EQ(Shown(*stage.director, 50).peGreen, 0);
    // The finished fade took fx off the list, so it is added again before it can run a second
    // time.
    stage.director->Add(fx);
    // The window's palette is all black now; the colours to return to can only come from
    // colorTable.
    fx->FadeFrom(0, 0, 0, 500);
    while (fx->renderList) Tick(stage, 100);
    EXPECT_EQ(Shown(*stage.director, 50).peGreen, 77);
    EXPECT_EQ(Shown(*stage.director, 50).peRed, 50);
    delete fx;
}

TEST_F(EffectPaletteTest, TheApplicationsMatchReservedIsRestored) {
    // A fade sets MatchReserved to 0 while it runs, so a lost restore would show only with 1; 0
    // checks that the end does not simply write 1.
    for (int16_t setting : {int16_t(0), int16_t(1)}) {
        jBitmap::MatchReserved = setting;
        StageWindow stage(16, 16);
        auto* fx = new jSpriteFX;
        stage.director->Add(fx);
        fx->FadeTo(0, 0, 0, 300);
        while (fx->renderList) Tick(stage, 100);
        EXPECT_EQ(jBitmap::MatchReserved, setting);
        delete fx;
    }
}

TEST_F(EffectPaletteTest, SlowFadesStepOneUnitAndLateCallsCatchUp) {
    StageWindow stage(16, 16);
    Paint(*stage.director, 255);
    auto* fx = new jSpriteFX;
    stage.director->Add(fx);
    fx->FadeTo(0, 0, 0, 30000);
    auto* fade = static_cast<jEffectPalette*>(fx->effect);
    Tick(stage, 100);  // the first step sets the pace: one unit every 117 ms
    // One level per step is the least a fade can move, so 30000 ms are split into 256 steps of
    // 30000 / 256 = 117 ms.
    EXPECT_EQ(fade->totalSteps, 256);
    EXPECT_EQ(fade->stepInterval, 117u);
    EXPECT_EQ(Shown(*stage.director, 1).peGreen, 254);
    // 367 ms hold three whole intervals of 117, so the level goes from 254 to 251 in a single
    // frame.
    Tick(stage, 117 + 250);  // 250 ms late: three steps at once
    EXPECT_EQ(Shown(*stage.director, 1).peGreen, 251);
    delete fx;
}

TEST_F(EffectPaletteTest, NoPixelIsDrawnAgainWhileTheColoursFade) {
    StageWindow stage(40, 20);
    Paint(*stage.director, 100);
    auto* a = new PaintSprite(RECT{0, 0, 40, 20}, 5);
    auto* b = new PaintSprite(RECT{0, 0, 40, 20}, 9);
    stage.director->Add(a);
    auto* fx = new jSpriteFX;
    fx->Transition(a, b, jFXPaletteFade, jFXRight, 1000);  // a dip: out on a, back in on b
    stage.director->Frame();
    std::vector<BYTE> start = stage.Shown();
    EXPECT_EQ(start[0], 5);
    // The first frame had to draw; counting starts after it, so a draw seen below comes from the
    // fade.
    a->drawn = b->drawn = 0;
    std::vector<int> green;
    int turnedAt = -1;
    for (int step = 1; fx->renderList && step < 40; ++step) {
        Tick(stage, 100);
        green.push_back(Shown(*stage.director, 5).peGreen);
        if (turnedAt < 0 && stage.Shown()[0] == 9) turnedAt = step;
        // Checked only up to the turn: in that step the picture changes from a to b and pixels
        // have to be drawn.
        if (turnedAt < 0) {
            EXPECT_EQ(a->drawn + b->drawn, 0) << "step " << step;
        }
    }
    EXPECT_EQ(turnedAt, 5);  // half of the time: 5 steps of 100 ms to black
    // The fifth step, the one in which b appears, is fully black, so the exchange is not seen.
    EXPECT_EQ(green[4], 0);
    EXPECT_EQ(green.back(), 100);  // and back on the real colours
    // After the transition b stands in the director's render list in its own right.
    EXPECT_EQ(b->renderList, stage.director->renderList);
    delete a;
    delete fx;
}

}  // namespace
