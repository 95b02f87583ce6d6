// The SDL presenter on a real X display (ctest runs this under xvfb-run at 1920 x 1080): a
// window at --scale 2 converts, for each frame, only its changed areas scaled, so a frame in
// which a little changed costs a fraction of one in which everything did.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/display_sdl.h"
#include "platform/window_scale.h"
#include "render/render_solid.h"
#include "support/director_support.h"

namespace {

TEST(ScaledPresent, ASparseFrameConvertsLessThanHalfOfAFullOne) {
    WindowScaling scaling;
    scaling.scale = 2;
    SetWindowScaling(scaling);
    ASSERT_TRUE(StartRealDisplay()) << "no X display: this test runs under xvfb-run";
    {
        StageWindow stage(640, 480);
        jDirector& director = *stage.director;
        RECT place{100, 100, 116, 116};
        auto* dot = new jRenderSolid(&place);
        dot->SetColor(255, 200, 0);
        director.Add(dot);
        director.Frame();
        stage.Pump();
        ASSERT_GT(ScaledPresentedPixels(), 0u) << "the window was not shown scaled";

        // Everything changes: the whole stage, scaled.
        uint64_t before = ScaledPresentedPixels();
        const RECT all{0, 0, 640, 480};
        director.Invalidate(&all, 1, 0);
        director.Frame();
        stage.Pump();
        const uint64_t full = ScaledPresentedPixels() - before;
        EXPECT_EQ(full, 1280u * 960u);

        // The dot moves by 8 pixels: its old and new place, scaled.
        before = ScaledPresentedPixels();
        director.Invalidate(&dot->rect, 1, 0);
        dot->rect = dot->hitRect = RECT{108, 100, 124, 116};
        director.Invalidate(&dot->rect, 1, 0);
        director.Frame();
        stage.Pump();
        const uint64_t sparse = ScaledPresentedPixels() - before;
        EXPECT_GT(sparse, 0u);
        EXPECT_LT(double(sparse), 0.5 * double(full)) << sparse << " of " << full << " pixels";
        EXPECT_LE(sparse, 4u * 24u * 16u) << "more than the changed area scaled";
        std::printf("scaled frames: full %llu pixels, sparse %llu pixels (ratio %.4f)\n", (unsigned long long)full,
                    (unsigned long long)sparse, double(sparse) / double(full));
    }
    StopRealDisplay();
    SetWindowScaling(WindowScaling{});
}

}  // namespace
