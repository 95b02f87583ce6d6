/*
 * Checks the slat arithmetic of jEffectBlind for plain blinds, split blinds and door wipes.
 * Initialize derives the slats, steps and interval from the area, path, duration and grain; each
 * Cycle then moves one step and rewrites the two lists, toRects for what is uncovered and
 * fromRects for what is still covered.
 */
#include <gtest/gtest.h>

#include "effect/effect_blind.h"
#include "effect_support.h"

namespace {

TEST(EffectBlind, PlainBlindsUncoverEachSlatFromItsLeftEdge) {
    Rig rig(RECT{0, 0, 100, 50}, jFXBlind, jFXRight, 1000);
    jEffectBlind blind;
    EXPECT_TRUE(blind.HasObjectID("EBLD"));
    blind.Initialize(&rig.fx);
    EXPECT_EQ(blind.slatSize, 6);  // 50 / 8: from the height, as bit 16 is not set
    EXPECT_EQ(blind.fromStrips, 16);
    EXPECT_EQ(blind.steps, 6);
    EXPECT_EQ(blind.stepInterval, 166u);
    EXPECT_EQ(blind.toCount, 0);
    EXPECT_EQ(blind.fromCount, 16);
    blind.Cycle(0);
    ASSERT_GE(blind.toCount, 3);
    // 100 / 6 gives 16 slats of 6.25 pixels, and one step uncovers 6.25 / 6 = 1.04 of each. Edges
    // are rounded: the third slat runs from 12.5 to 13.54, listed as 13 to 14.
    EXPECT_EQ(Str(blind.toRects, 3), "0,0,1,50 6,0,7,50 13,0,14,50");
}

TEST(EffectBlind, PlainBlindsDownAreHorizontalSlatsUncoveredFromTheirTops) {
    Rig rig(RECT{10, 20, 110, 70}, jFXBlind, jFXDown, 1000);
    jEffectBlind blind;
    blind.Initialize(&rig.fx);
    EXPECT_EQ(blind.toStrips, 8);  // 8 slats of 6.25 pixels
    for (int i = 0; i < 3; ++i) blind.Cycle(0);
    // Three steps of 1.04 pixels from each slat's top.
    ASSERT_EQ(blind.toCount, 8);
    EXPECT_EQ(Str(blind.toRects, 2), "10,20,110,23 10,26,110,29");
    EXPECT_EQ(Str(blind.fromRects, 1), "10,23,110,26");
}

TEST(EffectBlind, SplitBlindsOpenFromTheSlatCentres) {
    Rig rig(RECT{0, 0, 100, 50}, jFXSplitBlind, jFXHorizontal | jFXRight, 1000);
    jEffectBlind blind;
    blind.Initialize(&rig.fx);
    // 100 / 8, from the width this time; a slat opens both ways, so half of it, 6, is the number
    // of steps.
    EXPECT_EQ(blind.slatSize, 12);
    EXPECT_EQ(blind.steps, 6);
    EXPECT_EQ(blind.stepInterval, 166u);
    ASSERT_EQ(blind.fromCount, 9);
    // Eight slats of 12.5 pixels have centres at 6.25, 18.75, 31.25 and so on, with fractions
    // dropped here. The closed pieces run from centre to centre, plus one at each edge, which
    // makes nine.
    EXPECT_EQ(Str(blind.fromRects, 3), "0,0,6,50 6,0,18,50 18,0,31,50");
    EXPECT_EQ(Str(blind.fromRects + 8, 1), "93,0,100,50");
    EXPECT_EQ(blind.toCount, 0);
}

TEST(EffectBlind, AWipeAlongADoorPathIsOneSlatOpeningFromTheMiddle) {
    Rig rig(RECT{0, 0, 100, 50}, jFXWipe, jFXHorizontal | jFXRight, 1000);
    jEffectBlind blind;
    blind.Initialize(&rig.fx);
    EXPECT_EQ(blind.steps, 15);
    EXPECT_EQ(blind.stepInterval, 66u);
    blind.Cycle(0);
    // Each half of 50 pixels opens by 50 / 15 = 3.33 a step: 46.67 to 53.33.
    EXPECT_EQ(Str(blind.toRects, blind.toCount), "46,0,53,50");
    EXPECT_EQ(Str(blind.fromRects, blind.fromCount), "0,0,46,50 53,0,100,50");
}

TEST(EffectBlind, ADoorClosingVerticallyComesInFromTopAndBottom) {
    Rig rig(RECT{0, 0, 100, 50}, jFXWipe, jFXVertical | jFXLeft, 500);
    jEffectBlind blind;
    blind.Initialize(&rig.fx);
    for (int i = 0; i < 3; ++i) blind.Cycle(0);
    ASSERT_EQ(blind.toCount, 2);
    EXPECT_EQ(blind.toRects[0].top, 0);  // from the top edge down
    EXPECT_EQ(blind.toRects[1].bottom, 50);  // and from the bottom edge up
    EXPECT_EQ(blind.toRects[0].right - blind.toRects[0].left, 100);
    // What remains must be exactly the gap between the two pieces.
    EXPECT_EQ(Str(blind.fromRects, blind.fromCount),
              Str(RECT{0, blind.toRects[0].bottom, 100, blind.toRects[1].top}));
}

TEST(EffectBlind, AGrainSizeSetsTheSlats) {
    Rig rig(RECT{0, 0, 100, 50}, jFXBlind, jFXRight, 1000);
    // Has to be set before Initialize, which works out the slats: 100 / 30 gives 3.
    rig.fx.record.grainSize = 30;
    jEffectBlind blind;
    blind.Initialize(&rig.fx);
    EXPECT_EQ(blind.fromStrips, 3);
    EXPECT_EQ(blind.steps, 30);
}

}  // namespace
