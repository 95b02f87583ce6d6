/*
 * Checks the box of jEffectExplode, which grows from the centre of the area or shrinks towards it.
 * Initialize picks the direction from the path and the steps from the duration and size; each
 * Cycle lists the box on one side and the four bands around it on the other.
 */
#include <gtest/gtest.h>

#include "effect/effect_explode.h"
#include "effect_support.h"

namespace {

TEST(EffectExplode, TheBoxGrowsFromTheCentre) {
    Rig rig(RECT{0, 0, 100, 50}, jFXExplode, jFXRight, 1000);
    jEffectExplode explode;
    EXPECT_TRUE(explode.HasObjectID("EXPL"));
    explode.Initialize(&rig.fx);
    EXPECT_EQ(explode.steps, 30);
    EXPECT_EQ(explode.stepInterval, 33u);
    EXPECT_EQ(Str(explode.fromRects, explode.fromCount), "0,0,100,50");
    EXPECT_EQ(explode.toCount, 0);
    for (int i = 0; i < 8; ++i) explode.Cycle(0);
    // After 8 of 30 steps the half sides are 50 * 8 / 30 = 13.33 and 25 * 8 / 30 = 6.67, so the
    // box spans 36.67 to 63.33 and 18.33 to 31.67, fractions dropped.
    EXPECT_EQ(Str(explode.toRects, explode.toCount), "36,18,63,31");
    // Top, left, right, bottom. The left and right bands have the full height, so the bands
    // overlap in the corners.
    EXPECT_EQ(Str(explode.fromRects, explode.fromCount), "0,0,100,18 0,0,36,50 63,0,100,50 0,31,100,50");
}

TEST(EffectExplode, TheBoxShrinksToTheCentre) {
    Rig rig(RECT{0, 0, 100, 50}, jFXExplode, jFXLeft, 1000);
    jEffectExplode explode;
    explode.Initialize(&rig.fx);
    for (int i = 0; i < 8; ++i) explode.Cycle(0);
    EXPECT_EQ(Str(explode.fromRects, explode.fromCount), "13,6,86,43");
    EXPECT_EQ(Str(explode.toRects, explode.toCount), "0,0,100,6 0,0,13,50 86,0,100,50 0,43,100,50");
}

TEST(EffectExplode, PathsReduceToExplodeOrImplode) {
    // Of these paths, the two with bit 1 set, 5 and 9, shrink the box; 18 and 0 let it grow.
    for (auto [path, implode] : {std::pair{5, true}, std::pair{18, false}, std::pair{0, false}, std::pair{9, true}}) {
        Rig rig(RECT{0, 0, 100, 50}, jFXExplode, path, 1000);
        jEffectExplode explode;
        explode.Initialize(&rig.fx);
        EXPECT_EQ(explode.fromBoxes, implode ? 1 : 4) << path;
        EXPECT_EQ(explode.toBoxes, implode ? 4 : 1) << path;
    }
}

TEST(EffectExplode, StepsAreBoundByHalfTheLargerSide) {
    Rig rig(RECT{0, 0, 20, 50}, jFXExplode, jFXRight, 1000);
    jEffectExplode explode;
    explode.Initialize(&rig.fx);
    // Half of 50. With 30 steps some would not move an edge by a whole pixel; the interval becomes
    // 1000 / 25 = 40 ms.
    EXPECT_EQ(explode.steps, 25);
    EXPECT_EQ(explode.stepInterval, 40u);
}

}  // namespace
