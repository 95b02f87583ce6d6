/*
 * Steps an effect that swaps two sprites in interleaved strips and checks the rectangles it lists,
 * using a Rig instead of a director or clock. Initialize has to come first: it derives the strips,
 * their delays, the step count and the interval from the rectangle and the record. The tests then
 * call Cycle by hand and read the effect's lists directly, or count the pixels they cover through
 * Sides.
 */
#include <gtest/gtest.h>

#include <vector>

#include "effect/effect_weave.h"
#include "effect_support.h"

namespace {

TEST(EffectWeave, VerticalStripsMoveAllAtOnceFromOppositeEnds) {
    Rig rig(RECT{0, 0, 100, 50}, jFXWeave, jFXRight, 1000);
    jEffectWeave weave;
    EXPECT_TRUE(weave.HasObjectID("EWEV"));
    weave.Initialize(&rig.fx);
    EXPECT_EQ(weave.stripSize, 3);
    EXPECT_EQ(weave.fromStrips, 33);
    EXPECT_EQ(weave.steps, 30);
    EXPECT_EQ(weave.stepInterval, 33u);
    weave.Cycle(0);
    ASSERT_EQ(weave.toCount, 33);
    // 50 rows in 30 steps are 1.67 a step. Rounding down gives 0..1 for strips from the top, while
    // 50 - 1.67 = 48.33 gives 48..50 for those from the bottom.
    EXPECT_EQ(Str(weave.toRects, 3), "0,0,3,1 3,48,6,50 6,0,9,1");
}

TEST(EffectWeave, HorizontalStripsOnePixelHigh) {
    Rig rig(RECT{0, 0, 100, 50}, jFXWeave, jFXDown, 1000);
    jEffectWeave weave;
    weave.Initialize(&rig.fx);
    EXPECT_EQ(weave.stripSize, 1);
    EXPECT_EQ(weave.fromStrips, 50);
    weave.Cycle(0);
    weave.Cycle(0);
    ASSERT_EQ(weave.toCount, 50);
    // 3.33 pixels a step: even rows from the left, odd rows from the right.
    EXPECT_EQ(Str(weave.toRects, 2), "0,0,6,1 93,1,100,2");
}

TEST(EffectWeave, TheWaveStartsOneStripAfterAnother) {
    Rig rig(RECT{0, 0, 100, 50}, jFXWeaveWave, jFXRight, 1000);
    jEffectWeave weave;
    weave.Initialize(&rig.fx);
    // 33 strips get 66 steps, and 1000 / 66 = 15.15 ms is rounded down to 15.
    EXPECT_EQ(weave.steps, 66);
    EXPECT_EQ(weave.stepInterval, 15u);
    weave.Cycle(0);
    ASSERT_EQ(weave.toCount, 1);  // only the first strip has moved
    EXPECT_EQ(weave.toRects[0].left, 0);
    for (int step = 2; step <= 10; ++step) {
        weave.Cycle(0);
        EXPECT_EQ(weave.toCount, step) << "strip k starts at step k + 1";
    }
}

TEST(EffectWeave, DelaysByPath) {
    struct Case {
        int type, path, steps;
        std::vector<int> firstDelays;
        int middle;  // the delay of strip 16 of 33
    };
    const Case cases[] = {
        {jFXWeaveWave, jFXLeft, 66, {32, 31, 30}, 16},   // from the right
        {jFXWeaveWave, jFXRight, 66, {0, 1, 2}, 16},
        {jFXWeaveWave, jFXVertical, 49, {0, 1, 2}, 16},  // both sides: the middle last
        {jFXWeaveWave, 5, 49, {0, 1, 2}, 16},            // 5 is treated as 32
        {jFXWeave, jFXVertical, 30, {0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        Rig rig(RECT{0, 0, 100, 50}, c.type, c.path, 1000);
        jEffectWeave weave;
        weave.Initialize(&rig.fx);
        EXPECT_EQ(weave.steps, c.steps) << c.path;
        ASSERT_EQ(weave.fromStrips, 33);
        for (size_t k = 0; k < c.firstDelays.size(); ++k) EXPECT_EQ(weave.fromDelays[k], c.firstDelays[k]) << c.path;
        EXPECT_EQ(weave.fromDelays[16], c.middle) << c.path;
        if (c.path == jFXVertical && c.type == jFXWeaveWave) {
            // Strips 0 and 32 start together and strip 16 waits longest, 16 steps, so this wave
            // takes fewer steps than a one-sided one.
            for (int k = 0; k < 33; ++k) EXPECT_EQ(weave.fromDelays[k], std::min(k, 32 - k));
        }
        // Both sides keep the same delay for a strip, so its to piece comes in at the step its
        // from piece starts to give way.
        for (int k = 0; k < 33; ++k) EXPECT_EQ(weave.fromDelays[k], weave.toDelays[k]);
    }
}

TEST(EffectWeave, AGrainSizeSetsTheStrips) {
    Rig rig(RECT{0, 0, 100, 50}, jFXWeave, jFXRight, 1000);
    rig.fx.record.grainSize = 10;
    jEffectWeave weave;
    weave.Initialize(&rig.fx);
    EXPECT_EQ(weave.fromStrips, 10);
}

// The wave's last strip has crossed just before the last step, from whichever side it starts.
TEST(EffectWeave, TheWavesLastStripCrossesBeforeTheLastStep) {
    // The area starts away from 0,0, so a strip placed without adding the area's origin would
    // leave pixels uncovered.
    const RECT area{7, 3, 87, 43};
    for (int path : {1, 2, 4, 8, 16, 32, 5}) {
        Rig rig(area, jFXWeaveWave, path, 700);
        jEffectWeave weave;
        weave.Initialize(&rig.fx);
        while (weave.steps > 1) weave.Cycle(0);
        EXPECT_EQ(CountSide(Sides(weave, area), 't'), 80 * 40) << path;
    }
}

}  // namespace
