// The checks every transition effect passes, as one typed suite: before the first step the
// from side covers the area; at every step both sides together cover it, every listed piece
// has pixels and lies inside it, and a pixel once on the to side stays there; the last step
// shows the to-sprite whole in its own rectangle and the from-sprite nowhere, also with one
// sprite alone; an area without pixels ends at the first step; and through a director the
// window shows what the lists say at every frame, ends on the to-picture and the done
// notification comes once.
//
// An effect joins with one line in effect_suite_test.cpp's list of kinds:
//   EffectKind<jEffectBlind, jFXBlind>,
// (the effect class and the transition type that makes it; a third argument `false` for an
// effect that does not work on the area's pixels, as the palette fade does not; a fourth, the
// paths along which its two sides do not cover the area, as a diagonal slide's do not).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "effect_support.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "support/director_support.h"
#include "support/notice_recorder.h"

inline bool EveryPath(int) { return true; }

template <class Effect, int Type, bool OnArea = true, bool (*Covers)(int path) = EveryPath>
struct EffectKind {
    static std::unique_ptr<jEffect> Make() { return std::make_unique<Effect>(); }
    static constexpr int type = Type;
    static constexpr bool onArea = OnArea;  // an area without pixels ends it at once
    // Whether the two sides cover the area at every step along `path`.
    static bool CoversAlong(int path) { return Covers(path); }
};

// Every direction bit and form alone and the combinations the choice table has, and a few it
// has not: each effect reduces any path to one it knows.
inline const std::vector<int>& SuitePaths() {
    static const std::vector<int> paths{1, 2, 4, 8, 16, 32, 5, 6, 9, 10, 17, 18, 33, 34, 3, 12, 48};
    return paths;
}

// Areas of both parities and a grain that leaves a remainder.
struct SuiteArea {
    RECT area;
    int grain, frameRate, duration;
};
inline const std::vector<SuiteArea>& SuiteAreas() {
    static const std::vector<SuiteArea> areas{{RECT{3, 4, 83, 54}, 0, 0, 600}, {RECT{0, 0, 37, 23}, 5, 20, 400}};
    return areas;
}

// Pixels on the to side in `was` that are not in `now`.
inline int LeftTheToSide(const std::vector<std::string>& was, const std::vector<std::string>& now) {
    int lost = 0;
    for (size_t y = 0; y < was.size(); ++y)
        for (size_t x = 0; x < was[y].size(); ++x) lost += was[y][x] == 't' && now[y][x] != 't';
    return lost;
}

// Listed pieces without pixels, or reaching outside `area`.
inline int StrayPieces(const jEffect& effect, const RECT& area) {
    int stray = 0;
    for (const auto& [list, count] : {std::pair{effect.fromRects, effect.fromCount}, std::pair{effect.toRects, effect.toCount}})
        for (int i = 0; list && i < count; ++i) stray += IsEmpty(list[i]) || !Contains(area, list[i]);
    return stray;
}

template <class Kind>
class EffectSuite : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDisplay();
        EnableVirtualClock(5000);
    }
    void TearDown() override { DisableVirtualClock(); }

    static std::unique_ptr<Rig> MakeRig(const SuiteArea& a, int path, bool withFrom = true, bool withTo = true) {
        auto rig = std::make_unique<Rig>(a.area, Kind::type, path, a.duration, withFrom, withTo);
        rig->fx.record.grainSize = int16_t(a.grain);
        rig->fx.record.frameRate = int16_t(a.frameRate);
        return rig;
    }
    // Steps `effect` to its end (bounded), calling `check` after every step but the last.
    template <class Check>
    static int Run(jEffect& effect, Check check) {
        int steps = 0;
        while (effect.stepInterval != 0 && steps < 5000) {
            effect.Cycle(0);
            ++steps;
            if (effect.stepInterval != 0) check(steps);
        }
        return steps;
    }
    NoticeRecorder recorder;
};

TYPED_TEST_SUITE_P(EffectSuite);

TYPED_TEST_P(EffectSuite, EveryStepCoversTheAreaAndTheLastShowsTheToSpriteWhole) {
    for (const SuiteArea& a : SuiteAreas())
        for (int path : SuitePaths()) {
            SCOPED_TRACE("path " + std::to_string(path) + " area " + Str(a.area));
            auto rig = this->MakeRig(a, path);
            auto effect = TypeParam::Make();
            effect->Initialize(&rig->fx);
            const int pixels = (a.area.right - a.area.left) * (a.area.bottom - a.area.top);
            auto was = Sides(*effect, a.area);
            EXPECT_EQ(CountSide(was, 'f'), pixels) << "before the first step";
            this->Run(*effect, [&](int step) {
                auto now = Sides(*effect, a.area);
                if (TypeParam::CoversAlong(path)) {
                    EXPECT_EQ(CountSide(now, '.'), 0) << "step " << step;
                }
                EXPECT_EQ(LeftTheToSide(was, now), 0) << "step " << step;
                EXPECT_EQ(StrayPieces(*effect, a.area), 0) << "step " << step;
                was = now;
            });
            ASSERT_EQ(effect->stepInterval, 0u) << "never finished";
            EXPECT_EQ(effect->fromCount, 0);
            EXPECT_EQ(Str(effect->toRects, effect->toCount), Str(rig->to.rect));
        }
    EXPECT_EQ(this->recorder.count(), 0u);
}

TYPED_TEST_P(EffectSuite, OneSpriteAloneIsShownOnItsOwnSide) {
    for (int path : SuitePaths()) {
        SCOPED_TRACE("path " + std::to_string(path));
        const SuiteArea& a = SuiteAreas()[0];
        auto toOnly = this->MakeRig(a, path, false, true);
        auto effect = TypeParam::Make();
        effect->Initialize(&toOnly->fx);
        auto was = Sides(*effect, a.area);
        this->Run(*effect, [&](int step) {
            auto now = Sides(*effect, a.area);
            EXPECT_EQ(effect->fromCount, 0) << "step " << step;
            EXPECT_EQ(LeftTheToSide(was, now), 0) << "step " << step;
            was = now;
        });
        EXPECT_EQ(Str(effect->toRects, effect->toCount), Str(toOnly->to.rect));

        auto fromOnly = this->MakeRig(a, path, true, false);
        effect = TypeParam::Make();
        effect->Initialize(&fromOnly->fx);
        this->Run(*effect, [&](int step) { EXPECT_EQ(effect->toCount, 0) << "step " << step; });
        EXPECT_EQ(effect->stepInterval, 0u);
        EXPECT_EQ(effect->toCount, 0);
        EXPECT_EQ(effect->fromCount, 0);
    }
}

TYPED_TEST_P(EffectSuite, AnAreaWithoutPixelsEndsAtTheFirstStep) {
    if (!TypeParam::onArea) GTEST_SKIP() << "works on the colours, not on the area";
    for (const RECT area : {RECT{10, 10, 10, 40}, RECT{10, 10, 50, 10}, RECT{10, 10, 0, 0}})
        for (int path : SuitePaths()) {
            SCOPED_TRACE("path " + std::to_string(path) + " area " + Str(area));
            Rig rig(area, TypeParam::type, path, 600);
            auto effect = TypeParam::Make();
            effect->Initialize(&rig.fx);
            effect->Cycle(0);
            EXPECT_EQ(effect->stepInterval, 0u);
            EXPECT_EQ(effect->fromCount, 0);
            EXPECT_EQ(Str(effect->toRects, effect->toCount), Str(rig.to.rect));
        }
}

// Through a director on the clock, stepping to each time its Frame says something is due.
TYPED_TEST_P(EffectSuite, OnTheStageTheWindowShowsTheListsAndTheDoneNoticeComesOnce) {
    constexpr UINT WM_DONE = WM_USER + 9;
    constexpr BYTE fromColor = 5, toColor = 9;
    const RECT area{10, 6, 130, 86};
    // The window's indices inside `area`, as an effect's Sides: 'f', 't' or '.'.
    auto seen = [&](const StageWindow& stage) {
        std::vector<BYTE> shown = stage.Shown();
        std::vector<std::string> rows;
        for (int y = area.top; y < area.bottom; ++y) {
            std::string row;
            for (int x = area.left; x < area.right; ++x) {
                BYTE v = shown[size_t(y * stage.director->width + x)];
                row += v == fromColor ? 'f' : v == toColor ? 't' : '.';
            }
            rows.push_back(row);
        }
        return rows;
    };
    for (int path : SuitePaths()) {
        SCOPED_TRACE("path " + std::to_string(path));
        StageWindow stage(140, 90);
        auto* a = new PaintSprite(area, fromColor);
        auto* b = new PaintSprite(area, toColor);
        stage.director->Add(a);
        auto* fx = new jSpriteFX;
        ++fx->useCount;  // ours, to look at after it has left the list
        fx->NotifyDone(stage.window, WM_DONE, 7);
        if (TypeParam::type == jFXCustom) fx->SetEffect(TypeParam::Make().release());
        fx->Transition(a, b, jFXType(TypeParam::type), jFXPath(path), 600);
        DWORD due = stage.director->Frame();
        EXPECT_EQ(CountSide(seen(stage), 'f'), 120 * 80);
        int frames = 0;
        while (fx->renderList && frames < 2000) {
            AdvanceVirtualClock(due ? due : 1);
            due = stage.director->Frame();
            ++frames;
            auto now = seen(stage);
            if (TypeParam::CoversAlong(path)) {
                ASSERT_EQ(CountSide(now, '.'), 0) << "frame " << frames;
            }
            if (fx->effect && fx->record.running) {
                ASSERT_EQ(now, Sides(*fx->effect, area)) << "frame " << frames;
            }
        }
        EXPECT_EQ(fx->renderList, nullptr);
        EXPECT_LE(frames, 120);  // a frame for each step, not for each millisecond
        EXPECT_EQ(CountSide(seen(stage), 't'), 120 * 80);
        EXPECT_EQ(b->renderList, stage.director->renderList);
        fx->Done();  // nothing left to end
        int notices = 0;
        MSG m;
        while (PeekMessage(&m, stage.window, WM_DONE, WM_DONE, PM_REMOVE)) {
            ++notices;
            EXPECT_EQ(m.wParam, 7u);
            EXPECT_EQ(m.lParam, reinterpret_cast<LPARAM>(fx));
        }
        EXPECT_EQ(notices, 1);
        --fx->useCount;
        delete fx;
        delete a;
    }
    EXPECT_EQ(this->recorder.count(), 0u);
}

REGISTER_TYPED_TEST_SUITE_P(EffectSuite, EveryStepCoversTheAreaAndTheLastShowsTheToSpriteWhole,
                            OneSpriteAloneIsShownOnItsOwnSide, AnAreaWithoutPixelsEndsAtTheFirstStep,
                            OnTheStageTheWindowShowsTheListsAndTheDoneNoticeComesOnce);
