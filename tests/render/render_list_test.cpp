#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <algorithm>
#include <string>
#include <vector>

#include "core/rect.h"
#include "platform/clock.h"
#include "render/render_list.h"
#include "render/renderer.h"
#include "support/notice_recorder.h"

namespace {

// A renderer that records its calls and runs an optional action inside them.
class Probe : public jRenderer {
public:
    // The z level is written directly, so SetHitDepth runs afterwards to derive zMin and zMax from
    // the new value.
    explicit Probe(int z = 0, std::string label = "") : name(std::move(label)) { zLevel = int16_t(z); SetHitDepth(hitDepth); }
    // The record is made before the action runs because the action may delete this probe; no
    // member may be touched after it. Hit keeps the same order.
    void Cycle(DWORD late) override {
        lates.push_back(late);
        if (onCycle) onCycle(this);
    }
    void Hit(jRenderer* other) override {
        hits.push_back(other);
        if (onHit) onHit(this, other);
    }
    void Added() override { ++added; }
    void Removed() override { ++removed; }
    void ColorChange() override { ++colorChanges; }

    std::string name;
    std::vector<DWORD> lates;
    std::vector<jRenderer*> hits;
    std::function<void(Probe*)> onCycle;
    std::function<void(Probe*, jRenderer*)> onHit;
    int added = 0, removed = 0, colorChanges = 0;
};

// Walks the ring from the head and checks each back link on the way. The cap of 1000 ends the walk
// if a broken ring never returns to its head.
std::vector<jRenderer*> Order(const jRenderList& list) {
    std::vector<jRenderer*> out;
    if (!list.head) return out;
    jRenderer* r = list.head;
    do {
        out.push_back(r);
        EXPECT_EQ(r->next->prev, r);
        r = r->next;
    } while (r != list.head && out.size() < 1000);
    return out;
}

class RenderListTest : public ::testing::Test {
protected:
    // The clock must be virtual before a test adds anything, because Add copies the current time
    // into lastTime.
    void SetUp() override { EnableVirtualClock(1000); }
    void TearDown() override { DisableVirtualClock(); }
    NoticeRecorder recorder;
};

// Random adds, removes and z changes over a few levels, each checked against the rule walked
// out in full: a renderer goes before the first one whose z is greater, else at the end.
// Few renderers make short lists (one alone changing its z among them) often; many, long ones.
TEST_F(RenderListTest, OrderFollowsTheWalkedRuleThroughRandomChanges) {
    for (int count : {3, 40}) {
        SCOPED_TRACE(count);
        jRenderList list;
        std::vector<std::unique_ptr<Probe>> probes;
        for (int i = 0; i < count; ++i) probes.push_back(std::make_unique<Probe>(0, std::to_string(i)));
        std::vector<jRenderer*> model;
        auto place = [&](jRenderer* r) {
            auto at = std::find_if(model.begin(), model.end(), [&](jRenderer* e) { return e->zLevel > r->zLevel; });
            model.insert(at, r);
        };
        std::mt19937 random(21);
        for (int step = 0; step < 4000; ++step) {
            Probe* p = probes[random() % probes.size()].get();
            const int z = int(random() % 7) - 3;
            if (!p->renderList) {
                p->zLevel = int16_t(z);
                ASSERT_EQ(list.Add(p), 1);
                place(p);
            } else if (random() % 3 == 0) {
                ASSERT_EQ(list.Remove(p), 1);
                model.erase(std::find(model.begin(), model.end(), p));
            } else {
                model.erase(std::find(model.begin(), model.end(), p));
                p->SetZLevel(z);
                place(p);
            }
            ASSERT_EQ(Order(list), model) << "step " << step;
            ASSERT_EQ(list.head, model.empty() ? nullptr : model.front());
        }
        for (auto& p : probes)
            if (p->renderList) list.Remove(p.get());
    }
}

TEST_F(RenderListTest, KeepsAscendingZWithLaterAddsOnTop) {
    jRenderList list;
    Probe a(5), b(1), c(5), d(3);
    for (Probe* p : {&a, &b, &c, &d}) EXPECT_EQ(list.Add(p), 1);
    EXPECT_EQ(Order(list), (std::vector<jRenderer*>{&b, &d, &a, &c}));
    EXPECT_EQ(list.head, &b);
    EXPECT_EQ(a.useCount, 1);
    EXPECT_EQ(a.renderList, &list);
    EXPECT_EQ(a.lastTime, 1000u);

    jRenderList other;
    EXPECT_EQ(other.Add(&a), 0);  // already listed
    EXPECT_EQ(other.head, nullptr);
    EXPECT_EQ(a.useCount, 1);
    EXPECT_EQ(other.Remove(&a), 0);
    EXPECT_EQ(list.Add(nullptr), 0);

    a.SetZLevel(0);  // re-ordered: among equal z, last re-ordered comes last
    EXPECT_EQ(Order(list), (std::vector<jRenderer*>{&a, &b, &d, &c}));
    b.SetZLevel(0);
    EXPECT_EQ(Order(list), (std::vector<jRenderer*>{&a, &b, &d, &c}));
    EXPECT_EQ(list.Remove(&d), 1);
    EXPECT_EQ(d.removed, 1);
    EXPECT_EQ(d.renderList, nullptr);
    EXPECT_EQ(d.useCount, 0);
    EXPECT_EQ(Order(list), (std::vector<jRenderer*>{&a, &b, &c}));
    // These probes are destroyed before the list, being declared after it, so they must be taken
    // out first or their destructors would report notices.
    for (Probe* p : {&a, &b, &c}) list.Remove(p);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(recorder.count(), 0u);
}

TEST_F(RenderListTest, CycleTimingAndLateness) {
    jRenderList list;
    Probe fast, slow, still;
    fast.interval = 100;
    slow.interval = 250;
    for (Probe* p : {&fast, &slow, &still}) list.Add(p);
    // The result is the time until the next renderer is due: the smaller of 100 and 250. The probe
    // without an interval does not pull it down to 0.
    EXPECT_EQ(list.Cycle(), 100u);  // nothing due yet
    EXPECT_TRUE(fast.lates.empty());

    AdvanceVirtualClock(130);
    // At 1130 fast is 30 late and next due at 1230, while slow is due at 1250, so the nearer wait
    // is 100.
    EXPECT_EQ(list.Cycle(), 100u);
    EXPECT_EQ(fast.lates, std::vector<DWORD>{30});
    EXPECT_EQ(fast.lastTime, 1130u);  // the time of the call, not the due time
    EXPECT_TRUE(slow.lates.empty());

    AdvanceVirtualClock(120);  // 250 after the add: slow is due, fast 120 after its cycle
    EXPECT_EQ(list.Cycle(), 100u);
    EXPECT_EQ(fast.lates, (std::vector<DWORD>{30, 20}));
    EXPECT_EQ(slow.lates, std::vector<DWORD>{0});

    AdvanceVirtualClock(60);
    // At 1310 nothing is due. Fast last cycled at 1250 and is due at 1350, which leaves 40.
    EXPECT_EQ(list.Cycle(), 40u);

    jRenderList untimed;
    Probe a;
    untimed.Add(&a);
    // Zero here means that nothing is timed, not that something is due at once.
    EXPECT_EQ(untimed.Cycle(), 0u);
    jRenderList empty;
    EXPECT_EQ(empty.Cycle(), 0u);
    for (Probe* p : {&fast, &slow, &still}) list.Remove(p);
    untimed.Remove(&a);
}

TEST_F(RenderListTest, CycleWrapsModuloTwoToTheThirtyTwo) {
    SetVirtualClock(0xFFFFFFF0u);
    jRenderList list;
    Probe p;
    p.interval = 50;
    list.Add(&p);
    SetVirtualClock(0x30);  // 64 ms later, across the wrap
    list.Cycle();
    // The due time wraps as well: 0xFFFFFFF0 + 50 is 0x22, and 0x30 - 0x22 gives 14.
    EXPECT_EQ(p.lates, std::vector<DWORD>{14});
    list.Remove(&p);
}

TEST_F(RenderListTest, ZChangeInsideCycleRepeatsThePassWithoutCyclingTwice) {
    jRenderList list;
    Probe low(0, "low"), mover(1, "mover"), high(2, "high");
    for (Probe* p : {&low, &mover, &high}) {
        p->interval = 10;
        list.Add(p);
    }
    // Moving to -5 puts the probe ahead of low, which has already cycled, so a repeated pass meets
    // both again. The single entry in each record shows that neither ran twice.
    mover.onCycle = [](Probe* self) {
        if (self->zLevel == 1) self->SetZLevel(-5);
    };
    AdvanceVirtualClock(10);
    EXPECT_EQ(list.Cycle(), 10u);
    for (Probe* p : {&low, &mover, &high}) EXPECT_EQ(p->lates.size(), 1u) << p->name;
    EXPECT_EQ(list.head, &mover);
    for (Probe* p : {&low, &mover, &high}) list.Remove(p);
}

TEST_F(RenderListTest, RenderersMayRemoveOrDestroyThemselvesAndOthersWhileCycling) {
    auto list = std::make_unique<jRenderList>();
    auto* a = new Probe(0, "a");
    auto* doomed = new Probe(1, "doomed");
    auto* b = new Probe(2, "b");
    auto* c = new Probe(3, "c");
    for (Probe* p : {a, doomed, b, c}) {
        p->interval = 5;
        list->Add(p);
    }
    // The delete has to come last: the probe owns this function object and its captures, so
    // nothing in the lambda may be used afterwards. The walk must still reach c although both the
    // current and the next renderer are gone.
    doomed->onCycle = [&](Probe* self) {
        list->Remove(b);   // the next one in the walk
        delete self;       // and itself
    };
    AdvanceVirtualClock(5);
    list->Cycle();
    EXPECT_EQ(a->lates.size(), 1u);
    EXPECT_TRUE(b->lates.empty());
    EXPECT_EQ(c->lates.size(), 1u);
    EXPECT_EQ(Order(*list), (std::vector<jRenderer*>{a, c}));
    delete b;
    // The probe a cycles first and removes itself, so c's later Remove meets a renderer that is no
    // longer listed and changes nothing. The object stays alive until after the cycle, which keeps
    // that pointer valid.
    c->onCycle = [&](Probe*) { list->Remove(a); };
    a->onCycle = [&](Probe* self) { list->Remove(self); };
    AdvanceVirtualClock(5);
    list->Cycle();
    EXPECT_EQ(Order(*list), (std::vector<jRenderer*>{c}));
    delete a;
    list.reset();  // deletes c, which only the list held
    ASSERT_EQ(recorder.count(), 1u);  // doomed was destroyed while the list still held it
    EXPECT_EQ(recorder.last().text, "Still in use");
}

TEST_F(RenderListTest, HitPairsRespectMasksDepthsAndRectangles) {
    jRenderList list;
    Probe a(0), b(100);
    for (Probe* p : {&a, &b}) {
        p->hitID = 1;
        p->hitMask = 1;
        p->hitRect = RECT{0, 0, 10, 10};
        list.Add(p);
    }
    b.hitRect = RECT{5, 5, 20, 20};
    list.HitCheck();
    EXPECT_EQ(a.hits, std::vector<jRenderer*>{&b});
    EXPECT_EQ(b.hits, std::vector<jRenderer*>{&a});

    a.hits.clear();
    b.hits.clear();
    // Depth 2 reaches one level each way, giving -1 to 1 for a and 99 to 101 for b, so the ranges
    // never meet even though the rectangles overlap.
    a.SetHitDepth(2);
    b.SetHitDepth(2);
    list.HitCheck();
    EXPECT_TRUE(a.hits.empty());
    EXPECT_TRUE(b.hits.empty());

    a.SetHitDepth(32767);
    b.SetHitDepth(32767);
    // Right and bottom edges are exclusive: a ends at 10 where b begins, so they share no pixel.
    b.hitRect = RECT{10, 0, 20, 10};  // touching only
    list.HitCheck();
    EXPECT_TRUE(a.hits.empty());
    b.hitRect = RECT{5, 5, 20, 20};
    b.hitMask = 0;  // b tests nobody; a's mask still meets b's ID
    // Each direction is tested separately. Mask 1 of a matches ID 1 of b, so only a is told of the
    // hit.
    a.hitID = 2;
    list.HitCheck();
    EXPECT_TRUE(b.hits.empty());
    EXPECT_EQ(a.hits, std::vector<jRenderer*>{&b});
    a.hits.clear();
    b.hitMask = 2;  // now b's mask meets a's ID, and a's mask b's
    list.HitCheck();
    EXPECT_EQ(a.hits, std::vector<jRenderer*>{&b});
    EXPECT_EQ(b.hits, std::vector<jRenderer*>{&a});
    list.Remove(&a);
    list.Remove(&b);
}

// A hitter whose mask meets no ID is passed over, yet an ID given inside a Hit counts for the
// hitters after it in the same check.
TEST_F(RenderListTest, AnIdGivenInAHitCountsForLaterHitters) {
    jRenderList list;
    Probe a(0), b(0), c(0);
    for (Probe* p : {&a, &b, &c}) {
        p->hitRect = RECT{0, 0, 10, 10};
        list.Add(p);
    }
    a.hitMask = 1;
    b.hitID = 1;
    b.hitMask = 0;
    c.hitMask = 2;  // meets nobody's ID until a's hit gives b one
    a.onHit = [](Probe*, jRenderer* other) { other->hitID |= 2; };
    list.HitCheck();
    EXPECT_EQ(a.hits, std::vector<jRenderer*>{&b});
    EXPECT_EQ(c.hits, std::vector<jRenderer*>{&b});
    list.HitCheck();  // and b's new ID is met from the start of the next check
    EXPECT_EQ(c.hits, (std::vector<jRenderer*>{&b, &b}));
    for (Probe* p : {&a, &b, &c}) list.Remove(p);
}

// The plain rule: every ordered pair walked over the live list, A skipped when its mask is 0.
void HitCheckByEveryPair(jRenderList& list) {
    jRenderList::Walk hitters(list);
    while (jRenderer* a = hitters.Next()) {
        if (a->hitMask == 0) continue;
        jRenderList::Walk targets(list);
        while (jRenderer* b = targets.Next()) {
            if (b == a) continue;
            if ((a->hitMask & b->hitID) && a->zMax >= b->zMin && a->zMin <= b->zMax && Overlaps(a->hitRect, b->hitRect)) {
                a->Hit(b);
                if (hitters.CurrentGone()) break;
            }
        }
    }
}

// Random scenes, the same one built twice: HitCheck makes the calls the plain rule makes, in
// its order, also when hits hand out IDs, take masks away or take renderers out of the list.
TEST_F(RenderListTest, HitCheckCallsWhatEveryPairWouldInItsOrder) {
    for (int seed = 0; seed < 60; ++seed) {
        SCOPED_TRACE(seed);
        std::vector<std::string> calls[2];
        for (int run = 0; run < 2; ++run) {
            std::mt19937 random{unsigned(seed)};
            const int count = 2 + int(random() % 40);
            const bool meddle = seed % 3 == 0;
            jRenderList list;
            std::vector<std::unique_ptr<Probe>> probes;
            for (int i = 0; i < count; ++i) {
                probes.push_back(std::make_unique<Probe>(int(random() % 9) - 4, std::to_string(i)));
                Probe& p = *probes.back();
                static const uint32_t ids[] = {0, 0, 0, 1, 2, 3, 0x80000000u};
                static const uint32_t masks[] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0, 1, 2, 6};
                p.hitID = seed % 2 && random() % 10 ? 0 : ids[random() % 7];  // few targets, or many
                p.hitMask = masks[random() % 6];
                int x = int(random() % 60) - 10, y = int(random() % 60) - 10;
                p.hitRect = RECT{int16_t(x), int16_t(y), int16_t(x + random() % 25), int16_t(y + random() % 25)};
                p.SetHitDepth(random() % 4 == 0 ? int(random() % 6) : 32767);
                list.Add(&p);
            }
            std::vector<std::string>& log = calls[run];
            for (auto& probe : probes) {
                probe->onHit = [&, meddle](Probe* self, jRenderer* other) {
                    auto* hit = static_cast<Probe*>(other);
                    log.push_back(self->name + ">" + hit->name);
                    if (!meddle) return;
                    const size_t n = log.size();
                    if (n % 5 == 1) hit->hitID ^= 2;
                    if (n % 7 == 3) self->hitMask = 0;
                    if (n % 11 == 4) list.Remove(hit);
                    if (n % 13 == 6) probes[n % probes.size()]->hitID |= 1;
                };
            }
            if (run == 0)
                HitCheckByEveryPair(list);
            else
                list.HitCheck();
            for (auto& probe : probes)
                if (probe->renderList) list.Remove(probe.get());
        }
        ASSERT_EQ(calls[1], calls[0]);
    }
}

TEST_F(RenderListTest, RenderersMayDestroyThemselvesInHit) {
    auto list = std::make_unique<jRenderList>();
    auto* bullet = new Probe(0);
    auto* target = new Probe(0);
    auto* bystander = new Probe(0);
    for (Probe* p : {bullet, target, bystander}) {
        p->hitID = p->hitMask = 1;
        p->hitRect = RECT{0, 0, 4, 4};
        list->Add(p);
    }
    // Once the bullet is deleted, the other half of its pair must not be delivered, because the
    // target's action passes whatever it receives to Remove.
    bullet->onHit = [&](Probe* self, jRenderer*) { delete self; };
    target->onHit = [&](Probe*, jRenderer* other) { list->Remove(other); };
    list->HitCheck();
    // The bullet is gone; the target then hit the bystander and took it out of the list.
    EXPECT_EQ(Order(*list), std::vector<jRenderer*>{target});
    EXPECT_EQ(bystander->renderList, nullptr);
    delete bystander;
    list.reset();
    EXPECT_EQ(recorder.count(), 1u);  // the bullet's own "Still in use"
}

TEST_F(RenderListTest, HitDepthSaturates) {
    struct Case {
        int z, depth, zMin, zMax;
    };
    // Half the depth, rounded down, is taken to each side of z: depth 5 at z 10 gives 8 to 12. At
    // z 32760 the upper end would be 49143 and stops at 32767.
    const Case cases[] = {{10, 5, 8, 12}, {32760, 32767, 16377, 32767}, {-20000, 32767, 0, -3617}, {0, 32767, -16383, 16383},
                          {0, 0, 0, 0}};
    for (const auto& c : cases) {
        Probe p(c.z);
        p.SetHitDepth(c.depth);
        EXPECT_EQ(p.zMin, c.zMin) << c.z << "/" << c.depth;
        EXPECT_EQ(p.zMax, c.zMax) << c.z << "/" << c.depth;
    }
    Probe moved(0);
    moved.SetHitDepth(4);
    moved.SetZLevel(100);  // the range follows z
    EXPECT_EQ(moved.zMin, 98);
    EXPECT_EQ(moved.zMax, 102);
}

TEST_F(RenderListTest, PickFindsTheTopmostUnderThePickRectangle) {
    // The left edge is x minus half the width rounded up, and the right edge adds the full width.
    // Width 4 at 10 spans 8 to 12, height 3 spans 8 to 11, and size 0 gives an empty rectangle
    // that picks nothing.
    EXPECT_TRUE(jRenderList::PickRect(10, 10, 1, 1) == (RECT{9, 9, 10, 10}));
    EXPECT_TRUE(jRenderList::PickRect(10, 10, 4, 3) == (RECT{8, 8, 12, 11}));
    EXPECT_TRUE(jRenderList::PickRect(10, 10, 0, 0) == (RECT{10, 10, 10, 10}));

    jRenderList list;
    Probe back(0), middle(5), top(9);
    back.hitRect = RECT{0, 0, 100, 100};
    middle.hitRect = RECT{10, 10, 30, 30};
    top.hitRect = RECT{20, 20, 40, 40};
    // Added out of z order, so the picks below depend on z and not on the order of adding.
    for (Probe* p : {&top, &back, &middle}) list.Add(p);
    EXPECT_EQ(list.Pick(25, 25, 1, 1), &top);
    EXPECT_EQ(list.Pick(15, 15, 1, 1), &middle);
    EXPECT_EQ(list.Pick(20, 20, 1, 1), &middle);  // tests pixel (19, 19)
    EXPECT_EQ(list.Pick(80, 80, 1, 1), &back);
    EXPECT_EQ(list.Pick(25, 25, 0, 0), nullptr);
    EXPECT_EQ(list.Pick(500, 500, 1, 1), nullptr);
    EXPECT_EQ(list.PickSprite(25, 25, 1, 1), nullptr);  // no sprites here
    for (Probe* p : {&top, &back, &middle}) list.Remove(p);
    EXPECT_EQ(list.Pick(25, 25, 1, 1), nullptr);
}

TEST_F(RenderListTest, DestroyingTheListDeletesOnlyWhatNobodyElseHolds) {
    auto list = std::make_unique<jRenderList>();
    Probe* held = new Probe(1);
    // Add raises this count to 2 and destroying the list lowers it to 1, so the probe survives.
    // The count of owned falls from 1 to 0 and the list deletes it.
    held->useCount = 1;  // another holder
    auto* owned = new Probe(2);
    list->Add(held);
    list->Add(owned);
    list->ColorChange();
    EXPECT_EQ(held->colorChanges, 1);
    list.reset();
    EXPECT_EQ(held->renderList, nullptr);
    EXPECT_EQ(held->director, nullptr);
    EXPECT_EQ(held->removed, 1);
    EXPECT_EQ(held->useCount, 1);
    // The other holder lets go before the delete, so the destructor finds no remaining use and
    // reports nothing.
    held->useCount = 0;
    delete held;
    EXPECT_EQ(recorder.count(), 0u);
}

TEST_F(RenderListTest, DestroyingAListedRendererRemovesIt) {
    jRenderList list;
    Probe keep(0);
    list.Add(&keep);
    {
        // The inner block destroys this probe while the list is still alive and counting it, so
        // its destructor has to unlink it as well as report the notice.
        Probe temporary(1);
        list.Add(&temporary);
    }
    ASSERT_EQ(recorder.count(), 1u);  // it was still counted by the list
    EXPECT_EQ(recorder.last().text, "Still in use");
    EXPECT_EQ(recorder.last().caption, "Object ID REND");
    EXPECT_EQ(Order(list), std::vector<jRenderer*>{&keep});
    list.Remove(&keep);
}

}  // namespace
