/*
 * Turns the hands of the sweep effect by hand and checks which side of them each sprite shows. The
 * effect cuts the area into bands, works out where the hands cross each one, and hands out
 * rectangles for both sprites. The first tests fix the sine table, the step angle and the band
 * counts; the later ones paint the rectangles into a grid and compare it with exact angles or look
 * for gaps.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "effect/effect_radial.h"
#include "effect_support.h"

namespace {

// Angles are 16.16 fixed point, so this is one degree; sines use the same scale, with 65536 as
// 1.0.
constexpr int32_t deg = 65536;

TEST(EffectRadial, SineAndCosineFromTheTable) {
    struct Case {
        int degrees;
        int32_t sine;
    };
    for (const Case& c : {Case{30, 32767}, Case{150, 32767}, Case{210, -32767}, Case{390, 32767}, Case{-30, -32767},
                          Case{90, 65536}, Case{0, 0}, Case{360, 0}, Case{270, -65536}})
        EXPECT_EQ(jEffectRadial::SineFixed(c.degrees * deg), c.sine) << c.degrees;
    EXPECT_EQ(jEffectRadial::CosineFixed(0), 65536);
    EXPECT_EQ(jEffectRadial::CosineFixed(60 * deg), 32767);
    // Half a degree goes up to the next table entry, and one unit less still gives 30 degrees.
    EXPECT_EQ(jEffectRadial::SineFixed(30 * deg + deg / 2), jEffectRadial::SineFixed(31 * deg));  // nearest degree
    EXPECT_EQ(jEffectRadial::SineFixed(30 * deg + deg / 2 - 1), 32767);
}

TEST(EffectRadial, OneHandHalfwayShowsTheLeftHalf) {
    for (int path : {jFXRight, jFXLeft}) {
        Rig rig(RECT{0, 0, 100, 50}, jFXSweep1, path, 1000);
        jEffectRadial radial;
        EXPECT_TRUE(radial.HasObjectID("EFCT"));
        radial.Initialize(&rig.fx);
        EXPECT_EQ(radial.steps, 30);
        EXPECT_EQ(radial.stepInterval, 33u);
        EXPECT_EQ(radial.angleStep, 12 * deg);
        EXPECT_EQ(radial.bandHeight, 1);
        // Half of the 50 rows in one-pixel bands, as a band lies on both sides of the centre.
        EXPECT_EQ(radial.bands, 25);
        // 50 + 25 is more than the 55.9 pixels from the centre to a corner, so a hand of this
        // length leaves the area at any angle.
        EXPECT_EQ(radial.radius, 75);
        EXPECT_EQ(Str(radial.fromRects, radial.fromCount), "0,0,100,50");
        for (int i = 0; i < 15; ++i) radial.Cycle(0);
        // 15 steps of 12 degrees make 180. Bands with the same edges come out joined, so each half
        // is one rectangle.
        EXPECT_EQ(Str(radial.toRects, radial.toCount), path == jFXRight ? "0,0,50,50" : "50,0,100,50");
        EXPECT_EQ(Str(radial.fromRects, radial.fromCount), path == jFXRight ? "50,0,100,50" : "0,0,50,50");
    }
}

TEST(EffectRadial, StepsAndBandsFromDurationGrainAndIntervals) {
    for (int type : {jFXSweep2, jFXSweep4}) {
        Rig rig(RECT{0, 0, 100, 50}, type, jFXRight, 900);
        jEffectRadial radial;
        radial.Initialize(&rig.fx);
        EXPECT_EQ(radial.steps, 27);
        // The hands share the full turn, so with two each turns 180 degrees and with four 90.
        EXPECT_EQ(radial.angleStep, (type == jFXSweep2 ? 180 : 90) * deg / 27);
    }
    Rig rig(RECT{0, 0, 100, 50}, jFXSweep1, jFXRight, 900);
    rig.fx.record.grainSize = 5;
    rig.fx.record.intervals = 10;
    jEffectRadial radial;
    radial.Initialize(&rig.fx);
    EXPECT_EQ(radial.bandHeight, 5);
    EXPECT_EQ(radial.bands, 5);
}

// The to side of every row is what the hands have swept, to the nearest pixel: checked against
// the angle of each pixel's centre seen from the centre of the rectangle.
TEST(EffectRadial, TheToSideIsWhatTheHandsHaveSwept) {
    const RECT area{0, 0, 120, 80};
    for (int type : {jFXSweep1, jFXSweep2, jFXSweep4})
        for (int path : {jFXRight, jFXLeft}) {
            Rig rig(area, type, path, 990);  // 30 steps
            jEffectRadial radial;
            radial.Initialize(&rig.fx);
            const int hands = type == jFXSweep4 ? 4 : type == jFXSweep2 ? 2 : 1;
            for (int step = 1; step < 30; ++step) {
                radial.Cycle(0);
                const double swept = 360.0 / hands * step / 30.0;
                auto sides = Sides(radial, area);
                ASSERT_EQ(CountSide(sides, '.'), 0) << type << " step " << step;
                int wrong = 0;
                for (int y = 0; y < 80; ++y)
                    for (int x = 0; x < 120; ++x) {
                        // Rows count downwards, so dy is turned round to make angles grow
                        // counter-clockwise.
                        double dx = x + 0.5 - 60, dy = 40 - (y + 0.5);
                        if (path == jFXLeft) dx = -dx;
                        double a = std::atan2(dy, dx) * 180.0 / 3.14159265358979323846;
                        if (a < 0) a += 360;
                        // Turned from each hand's start (up, then a quarter, half... further).
                        bool inside = false;
                        for (int hand = 0; hand < hands; ++hand) {
                            // Adding 720 keeps the value above zero for fmod, which would
                            // otherwise return a negative remainder: a = 0 with the last of four
                            // hands gives -360 before it.
                            double from = std::fmod(a - 90.0 - 360.0 / hands * hand + 720.0, 360.0);
                            inside = inside || from < swept;
                        }
                        // Only pixels well away from a hand's edge count (a pixel is a square).
                        double margin = 1.5 * 180.0 / 3.14159265358979323846 / std::max(1.0, std::hypot(dx, dy));
                        bool nearEdge = false;
                        for (int hand = 0; hand < hands; ++hand) {
                            double from = std::fmod(a - 90.0 - 360.0 / hands * hand + 720.0, 360.0);
                            // The margin is 1.5 pixels seen as an angle, about 2.9 degrees at 30
                            // pixels from the centre. It applies around the moving hand and on
                            // both sides of its start.
                            nearEdge = nearEdge || std::fabs(from - swept) < margin || from < margin || 360.0 - from < margin;
                        }
                        if (!nearEdge) wrong += (sides[size_t(y)][size_t(x)] == 't') != inside;
                    }
                EXPECT_EQ(wrong, 0) << "type " << type << " path " << path << " step " << step;
                for (int k = 0; k < radial.toCount; ++k) EXPECT_FALSE(IsEmpty(radial.toRects[k]));
            }
            radial.Cycle(0);
            EXPECT_EQ(radial.stepInterval, 0u);
            EXPECT_EQ(Str(radial.toRects, radial.toCount), Str(area));
            EXPECT_EQ(radial.fromCount, 0);
        }
}

TEST(EffectRadial, AnOddHeightIsCoveredToItsLastRow) {
    // Half the height is 23.5 rows, which 10-pixel bands do not divide, so the outermost band is a
    // partial one.
    const RECT area{5, 5, 66, 52};  // 61 × 47, 10-pixel bands
    Rig rig(area, jFXSweep4, jFXRight, 500);
    rig.fx.record.grainSize = 10;
    jEffectRadial radial;
    radial.Initialize(&rig.fx);
    while (radial.steps > 1) {
        radial.Cycle(0);
        EXPECT_EQ(CountSide(Sides(radial, area), '.'), 0);
    }
}

}  // namespace
