#include "render/render_list.h"

#include <algorithm>

#include "core/rect.h"
#include "platform/clock.h"
#include "render/director.h"
#include "render/renderer.h"

namespace {
jRenderList::SpritePicker spritePicker = nullptr;

// Bounds the repeated passes of Cycle when renderers keep re-ordering themselves.
constexpr int maxCyclePasses = 16;
}  // namespace

jRenderList::Walk::Walk(jRenderList& walked, bool reverse) : list(walked), backwards(reverse), outer(walked.walks) {
    walked.walks = this;
    if (list.head) {
        upcoming = backwards ? list.head->prev : list.head;
        stop = backwards ? list.head : list.head->prev;
    }
}

jRenderList::Walk::~Walk() { list.walks = outer; }  // walks end in the reverse order they began

jRenderList::Walk::Walk(jRenderList& walked, jRenderer* from)
    : list(walked), current(from), backwards(false), started(true), outer(walked.walks) {
    walked.walks = this;
    stop = list.head ? list.head->prev : nullptr;
}

// A ring has no end, so stop marks the last visit. The link is followed only now, after the
// callback: with z 0, 5 and 9, a 7 added during the visit to 0 is still reached, while a second 9
// lands behind stop and is not.
jRenderer* jRenderList::Walk::Next() {
    if (started) {
        if (!current) return nullptr;  // finished
        if (!resume) upcoming = current == stop ? nullptr : (backwards ? current->prev : current->next);
    }
    started = true;
    resume = false;
    currentRemoved = false;
    current = upcoming;
    return current;
}

void jRenderList::Walk::Forget(jRenderer* r, bool removed) {
    // Called while r is still linked: its neighbours tell where the walk goes on.
    bool alone = r->next == r;
    jRenderer* after = alone ? nullptr : (backwards ? r->prev : r->next);
    jRenderer* before = alone ? nullptr : (backwards ? r->next : r->prev);
    bool pending = !started || resume;  // `upcoming` is the next to visit
    if (started && r == current && !resume) {
        resume = true;
        currentRemoved = removed;
        upcoming = r == stop ? nullptr : after;
    } else if (pending && r == upcoming) {
        upcoming = r == stop ? nullptr : after;
    }
    if (r == stop) stop = before;
}

void jRenderList::SetSpritePicker(SpritePicker picker) { spritePicker = picker; }

jRenderList::jRenderList() : head(nullptr), now(0), director(nullptr) {}

jRenderList::~jRenderList() {
    while (jRenderer* r = head) {
        Unlink(r, true);
        r->Removed();
        // Cleared before the delete, or the renderer's destructor would call Remove on this list
        // again.
        r->renderList = nullptr;
        r->director = nullptr;
        if (--r->useCount == 0) delete r;
    }
}

void jRenderList::Insert(jRenderer* r) {
    ++changes;
    const int16_t z = r->zLevel;
    r->listedZ = z;
    // Before the first renderer of the next level up; with none, at the end (before head).
    const auto above = levels.upper_bound(z);
    if (!head) {
        r->next = r->prev = r;
        head = r;
    } else {
        jRenderer* at = above == levels.end() ? head : above->second.first;
        r->next = at;
        r->prev = at->prev;
        at->prev->next = r;
        at->prev = r;
        if (above == levels.begin()) head = r;  // below every level there is
    }
    auto [level, fresh] = levels.try_emplace(z, Level{r, r});
    if (!fresh) level->second.last = r;
}

void jRenderList::Unlink(jRenderer* r, bool removed) {
    ++changes;
    for (Walk* walk = walks; walk; walk = walk->outer) walk->Forget(r, removed);
    auto level = levels.find(r->listedZ);
    if (level != levels.end()) {
        if (level->second.first == r && level->second.last == r)
            levels.erase(level);
        else if (level->second.first == r)
            level->second.first = r->next;
        else if (level->second.last == r)
            level->second.last = r->prev;
    }
    if (r->next == r) {
        head = nullptr;
    } else {
        if (r == head) head = r->next;
        r->prev->next = r->next;
        r->next->prev = r->prev;
    }
    r->next = r->prev = nullptr;
}

int jRenderList::Add(jRenderer* r) {
    if (!r || r->renderList) return 0;
    r->renderList = this;
    ++r->useCount;
    Insert(r);
    r->lastTime = timeGetTime();
    if (director) {
        r->director = director;
        r->Added();
        // Drawn with the next Draw, Display or Paint, whichever comes first: adding a scene
        // renderer by renderer costs each one its own area once, not a redraw per Add.
        if (r->renderList == this) director->StageChanged(r->rect);
    }
    return 1;
}

int jRenderList::Remove(jRenderer* r) {
    if (!r || r->renderList != this) return 0;
    --r->useCount;
    r->Removed();
    r->renderList = nullptr;
    r->director = nullptr;
    bool wasOnly = r->next == r;
    Unlink(r, true);
    if (wasOnly) return 1;  // an emptied list invalidates nothing
    if (director) director->StageChanged(r->rect);
    return 1;
}

void jRenderList::ChangeZ(jRenderer* r) {
    if (!r || r->renderList != this) return;
    if (r->next == r) {  // alone it keeps its place, now as its new level
        levels.clear();
        r->listedZ = r->zLevel;
        levels.emplace(r->zLevel, Level{r, r});
        return;
    }
    Unlink(r, false);
    Insert(r);
    r->SetHitDepth(r->hitDepth);
}

DWORD jRenderList::Cycle() {
    if (!head) return 0;
    DWORD wait = 0xFFFFFFFFu;
    for (int pass = 0; pass < maxCyclePasses; ++pass) {
        now = timeGetTime();
        wait = 0xFFFFFFFFu;
        bool changed = false;
        Walk walk(*this);
        while (jRenderer* r = walk.Next()) {
            if (r->interval == 0) continue;
            DWORD elapsed = now - r->lastTime;
            if (elapsed >= r->interval) {
                int16_t z = r->zLevel;
                r->lastTime = now;
                r->Cycle(elapsed - r->interval);
                if (walk.CurrentGone()) continue;  // removed or destroyed by its own step
                if (r->zLevel != z) changed = true;
                elapsed = 0;
            }
            // A renderer that stopped its timing in its step is no longer waited for.
            if (r->interval != 0) wait = std::min(wait, r->Due(elapsed));
        }
        if (!changed) break;
    }
    return wait == 0xFFFFFFFFu ? 0 : wait;
}

namespace {
bool Collides(const jRenderer& a, const jRenderer& b) {
    return (a.hitMask & b.hitID) && a.zMax >= b.zMin && a.zMin <= b.zMax && Overlaps(a.hitRect, b.hitRect);
}
}  // namespace

const std::vector<jRenderer*>& jRenderList::InOrder() {
    if (orderSeen != changes) {
        order.clear();
        for (jRenderer* r = head; r; r = r->next == head ? nullptr : r->next) order.push_back(r);
        orderSeen = changes;
    }
    return order;
}

// The positions in `listed` of the renderers with a hit ID; their IDs together.
uint32_t jRenderList::GatherHitTargets(const std::vector<jRenderer*>& listed) {
    hitTargets.clear();
    uint32_t ids = 0;
    // The fields lie one renderer apart in memory: asking for them ahead keeps many loads in flight.
    constexpr size_t ahead = 24;
    const size_t n = listed.size();
    for (size_t i = 0; i < n; ++i) {
        if (i + ahead < n) __builtin_prefetch(&listed[i + ahead]->hitID);
        if (uint32_t id = listed[i]->hitID) {
            hitTargets.push_back(i);
            ids |= id;
        }
    }
    return ids;
}

void jRenderList::HitCheck() {
    // Only a renderer with a hit ID can be hit, and few have one while everything hits by
    // default: each hitter is tested against those alone, gathered once, in list order, so the
    // calls come in the order of the plain walk over every pair. The renderers are read from a
    // copy of the order (no pointer chase through the list). A Hit may change IDs and masks, so
    // the fields are read again after one: the targets are gathered again (or, when they are
    // many, the hitter's remaining pairs are read from the order and the targets gathered once
    // after it). A Hit that changes the list itself sends the rest of the check over the live list.
    if (!head) return;
    if (hitChecking) {  // a check from inside a Hit: the copies belong to the outer one
        Walk hitters(*this);
        if (hitters.Next()) LiveHitCheck(hitters, nullptr);
        return;
    }
    struct Checking {
        bool& on;
        ~Checking() { on = false; }
    } checking{hitChecking = true};
    const std::vector<jRenderer*>& hitOrder = InOrder();
    const uint64_t before = changes;
    uint32_t ids = GatherHitTargets(hitOrder);
    // One Hit; false when it changed the list, and the rest of the check has gone live.
    auto hit = [&](jRenderer* a, jRenderer* b) {
        Walk hitter(*this, a);
        Walk target(*this, b);
        a->Hit(b);
        if (changes == before) return true;
        LiveHitCheck(hitter, &target);
        return false;
    };
    for (size_t ai = 0; ai < hitOrder.size(); ++ai) {
        jRenderer* a = hitOrder[ai];
        if ((a->hitMask & ids) == 0) continue;
        for (size_t t = 0; t < hitTargets.size();) {
            const size_t bi = hitTargets[t++];
            jRenderer* b = hitOrder[bi];
            if (b == a || !Collides(*a, *b)) continue;
            if (!hit(a, b)) return;
            if (hitTargets.size() * 8 < hitOrder.size()) {
                // Few targets: gather them again and go on through those after b.
                ids = GatherHitTargets(hitOrder);
                t = size_t(std::upper_bound(hitTargets.begin(), hitTargets.end(), bi) - hitTargets.begin());
                continue;
            }
            // Many: the rest of this hitter's pairs read straight from the order, one gathering after.
            for (size_t ci = bi + 1; ci < hitOrder.size(); ++ci) {
                jRenderer* c = hitOrder[ci];
                if (c != a && Collides(*a, *c) && !hit(a, c)) return;
            }
            ids = GatherHitTargets(hitOrder);
            break;
        }
    }
}

void jRenderList::LiveHitCheck(Walk& hitters, Walk* targets) {
    // The plain walk over every pair, going on from where `hitters` and `targets` stand (the
    // hitter's walk over its targets, when given, is not finished).
    auto everyID = [this] {
        uint32_t ids = 0;
        Walk walk(*this);
        while (jRenderer* r = walk.Next()) ids |= r->hitID;
        return ids;
    };
    uint32_t ids = everyID();
    jRenderer* a = hitters.CurrentGone() ? nullptr : hitters.current;
    bool first = true;
    while (first || (a = hitters.Next())) {
        Walk fresh(*this);
        Walk& walk = first && targets ? *targets : fresh;
        first = false;
        if (!a || (a->hitMask & ids) == 0) continue;
        bool hit = false;
        while (jRenderer* b = walk.Next()) {
            if (b == a || !Collides(*a, *b)) continue;
            a->Hit(b);
            hit = true;
            if (hitters.CurrentGone()) break;
        }
        if (hit || &walk == targets) ids = everyID();
    }
}

void jRenderList::ColorChange() {
    Walk walk(*this);
    while (jRenderer* r = walk.Next()) r->ColorChange();
}

RECT jRenderList::PickRect(int x, int y, int w, int h) {
    // An odd size puts the extra pixel on the low side: x 10 and w 3 give 8 to 11, w 4 gives 8 to
    // 12.
    return RECT{int16_t(x - (w + 1) / 2), int16_t(y - (h + 1) / 2), int16_t(x + w / 2), int16_t(y + h / 2)};
}

jRenderer* jRenderList::Pick(int x, int y, int w, int h) {
    RECT pick = PickRect(x, y, w, h);
    Walk walk(*this, true);
    while (jRenderer* r = walk.Next())
        if (Overlaps(r->hitRect, pick)) return r;
    return nullptr;
}

jSprite* jRenderList::PickSprite(int x, int y, int w, int h) {
    if (!spritePicker) return nullptr;
    RECT pick = PickRect(x, y, w, h);
    Walk walk(*this, true);
    while (jRenderer* r = walk.Next()) {
        if (!Overlaps(r->hitRect, pick)) continue;
        if (jSprite* found = spritePicker(r, pick, x, y, w, h)) return found;
    }
    return nullptr;
}
