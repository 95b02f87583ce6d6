/*
 * Steps the effect for cuts, wipes and slides by hand and compares its from and to rectangles with
 * worked positions. Initialize sets the step count and the interval, and each Cycle then moves the
 * edge. The last step shows the whole to side and sets stepInterval to 0, the sign that the effect
 * has ended. A slide also moves the two sprites themselves, so its test reads their rectangles
 * too.
 */
#include <gtest/gtest.h>

#include "effect/effect_wipe.h"
#include "effect_support.h"

namespace {

TEST(EffectWipe, AWipeToTheRightStepsItsEdgeInFixedPoint) {
    Rig rig(RECT{10, 20, 210, 120}, jFXWipe, jFXRight, 1000);
    jEffectWipe wipe;
    EXPECT_TRUE(wipe.HasObjectID("EWIP"));
    wipe.Initialize(&rig.fx);
    EXPECT_EQ(wipe.stepInterval, 33u);
    EXPECT_EQ(wipe.steps, 30);
    // 200 pixels / 30 steps * 65536 = 436906.67, rounded down.
    EXPECT_EQ(wipe.fromEdgeSteps[0], 436906);
    EXPECT_EQ(Str(wipe.fromRects, wipe.fromCount), "10,20,210,120");  // before the first step
    EXPECT_EQ(wipe.toCount, 0);
    // 15 * 436906 / 65536 = 99.9998, so the edge stands at 99, not 100. The same sum after 30
    // steps would stop at 199 of 200, which is why the last step must show the whole rectangle.
    for (int i = 0; i < 15; ++i) wipe.Cycle(0);
    EXPECT_EQ(Str(wipe.fromRects, wipe.fromCount), "109,20,210,120");  // rect left + 99
    EXPECT_EQ(Str(wipe.toRects, wipe.toCount), "10,20,109,120");
    for (int i = 0; i < 14; ++i) wipe.Cycle(0);
    EXPECT_NE(wipe.stepInterval, 0u);
    wipe.Cycle(0);  // the 30th step is the last
    EXPECT_EQ(wipe.stepInterval, 0u);
    EXPECT_EQ(wipe.fromCount, 0);
    EXPECT_EQ(Str(wipe.toRects, wipe.toCount), Str(rig.to.rect));
}

TEST(EffectWipe, StepsAreBoundByThePixelsTheEdgeTravels) {
    struct Case {
        int type, path, w, h, duration;
        int steps;
        DWORD interval;
    };
    // A wipe takes one step per 33 ms, but no more than the pixels its edge travels and at least
    // one: 1000 / 33 gives 30, a width of 10 lowers that to 10, and 20 / 33 gives 0, raised to 1.
    // The interval is the duration divided by the steps, also at least 1.
    const Case cases[] = {
        {jFXWipe, jFXRight, 10, 50, 1000, 10, 100},  // one column per step
        {jFXWipe, jFXDown, 200, 8, 1000, 8, 125},
        {jFXWipe, jFXLeft | jFXUp, 12, 20, 1000, 20, 50},  // the larger side
        {jFXCut, jFXRight, 200, 100, 1000, 1, 1000},       // one step at the end
        {jFXWipe, jFXRight, 200, 100, 0, 1, 1},            // at once, after 1 ms
        {jFXWipe, jFXRight, 200, 100, 20, 1, 20},
        {jFXWipe, jFXRight, 200, 100, 1000, 30, 33},
    };
    for (const Case& c : cases) {
        Rig rig(RECT{0, 0, int16_t(c.w), int16_t(c.h)}, c.type, c.path, c.duration);
        jEffectWipe wipe;
        wipe.Initialize(&rig.fx);
        EXPECT_EQ(wipe.steps, c.steps) << c.w << "x" << c.h << " path " << c.path;
        EXPECT_EQ(wipe.stepInterval, c.interval) << c.w << "x" << c.h << " path " << c.path;
    }
}

TEST(EffectWipe, ACutChangesEverythingInItsOneStep) {
    Rig rig(RECT{0, 0, 50, 50}, jFXCut, jFXLeft, 500);
    jEffectWipe wipe;
    wipe.Initialize(&rig.fx);
    EXPECT_EQ(wipe.stepInterval, 500u);
    EXPECT_EQ(Str(wipe.fromRects, wipe.fromCount), "0,0,50,50");
    wipe.Cycle(0);
    EXPECT_EQ(wipe.stepInterval, 0u);
    EXPECT_EQ(wipe.fromCount, 0);
    EXPECT_EQ(Str(wipe.toRects, wipe.toCount), "0,0,50,50");
}

TEST(EffectWipe, ANegativeDurationEndsAtOnce) {
    // Read as an unsigned number, -500 would be 4294966796 ms.
    Rig rig(RECT{0, 0, 50, 50}, jFXWipe, jFXRight, -500);
    jEffectWipe wipe;
    wipe.Initialize(&rig.fx);
    EXPECT_EQ(wipe.steps, 1);
    EXPECT_EQ(wipe.stepInterval, 1u);  // not 4294967 s
    wipe.Cycle(0);
    EXPECT_EQ(wipe.stepInterval, 0u);
}

TEST(EffectWipe, ASlideDownPushesTheFromSpriteOutAndBringsTheToSpriteIn) {
    Rig rig(RECT{0, 0, 100, 50}, jFXSlide, jFXDown, 1000);
    jEffectWipe wipe;
    wipe.Initialize(&rig.fx);
    ASSERT_EQ(wipe.steps, 30);
    wipe.Cycle(0);
    EXPECT_EQ(Str(rig.from.rect), "0,1,100,51");     // 1.67 pixels down, truncated
    EXPECT_EQ(Str(rig.to.rect), "0,-49,100,1");      // a whole height above, less one step
    // -48.33 rounds down to -49, so the to-sprite ends at row 1, just where the from-sprite
    // begins, and no row between them is left bare.
    EXPECT_EQ(Str(wipe.toRects, wipe.toCount), "0,0,100,1");
    EXPECT_EQ(Str(wipe.fromRects, wipe.fromCount), "0,1,100,50");
    int lowest = rig.from.rect.top;
    for (int i = 0; i < 28; ++i) {
        wipe.Cycle(0);
        lowest = std::max<int>(lowest, rig.from.rect.top);
        // Where each is drawn is exactly where it now stands, inside the area.
        EXPECT_EQ(wipe.fromRects[0].top, rig.from.rect.top);
        EXPECT_EQ(wipe.toRects[0].bottom, rig.to.rect.bottom);
    }
    // 29 steps of 1.67 pixels make 48.33.
    EXPECT_EQ(lowest, 48);
    wipe.Cycle(0);
    EXPECT_EQ(wipe.stepInterval, 0u);
    EXPECT_EQ(Str(rig.from.rect), "0,0,100,50");  // put back where it was
    EXPECT_EQ(Str(rig.to.rect), "0,0,100,50");    // and the to-sprite at its place
}

TEST(EffectWipe, WithOnlyAToSpriteNothingOfTheFromSideIsShown) {
    Rig rig(RECT{0, 0, 60, 30}, jFXWipe, jFXLeft, 600, false, true);
    rig.fx.record.frameRate = 30;  // 20 steps of 3 pixels
    jEffectWipe wipe;
    wipe.Initialize(&rig.fx);
    EXPECT_EQ(wipe.fromCount, 0);
    for (int i = 0; i < 10; ++i) wipe.Cycle(0);
    EXPECT_EQ(wipe.fromCount, 0);
    // 10 steps of 3 pixels bring the edge from 60 to 30.
    EXPECT_EQ(Str(wipe.toRects, wipe.toCount), "30,0,60,30");  // uncovered from the right
}

TEST(EffectWipe, APathWithoutADirectionShowsTheFromSpriteUntilTheLastStep) {
    Rig rig(RECT{0, 0, 60, 30}, jFXWipe, jFXVertical, 600);
    jEffectWipe wipe;
    wipe.Initialize(&rig.fx);
    // jFXVertical names no side to move towards, so the edge stands still until the last step.
    while (wipe.steps > 1) {
        wipe.Cycle(0);
        EXPECT_EQ(wipe.toCount, 0);
        EXPECT_EQ(Str(wipe.fromRects, wipe.fromCount), "0,0,60,30");
    }
    wipe.Cycle(0);
    EXPECT_EQ(Str(wipe.toRects, wipe.toCount), "0,0,60,30");
    EXPECT_EQ(wipe.fromCount, 0);
}

TEST(EffectWipe, ADiagonalWipeUncoversFromTheCornerItLeaves) {
    const RECT area{0, 0, 40, 20};
    Rig rig(area, jFXWipe, jFXLeft | jFXUp, 400);  // the from side shrinks towards the top left
    jEffectWipe wipe;
    wipe.Initialize(&rig.fx);
    ASSERT_EQ(wipe.steps, 12);
    for (int i = 0; i < 6; ++i) wipe.Cycle(0);
    // Halfway, the from side keeps 20 by 10 pixels. The L-shaped rest needs two rectangles that do
    // not overlap: the right half at full height, then what remains below the from side.
    EXPECT_EQ(Str(wipe.fromRects, wipe.fromCount), "0,0,20,10");
    EXPECT_EQ(Str(wipe.toRects, wipe.toCount), "20,0,40,20 0,10,20,20");
}

}  // namespace
