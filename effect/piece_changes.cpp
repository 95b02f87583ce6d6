// The rectangle difference of a transition step: which pixels change sides.
#include "effect/internal/piece_changes.h"

#include <algorithm>
#include <cstdint>

#include "core/rect.h"

namespace {

constexpr int lookAhead = 3;

// The same piece after a step: on the same columns or the same rows, and meeting (touching
// counts: a strip that grew from nothing starts at its partner's edge); or grown or shrunk in
// place (a box growing from the centre).
bool Corresponds(const RECT& was, const RECT& now) {
    const bool meet = was.left <= now.right && now.left <= was.right && was.top <= now.bottom && now.top <= was.bottom;
    return meet && ((was.left == now.left && was.right == now.right) || (was.top == now.top && was.bottom == now.bottom) ||
                    Contains(was, now) || Contains(now, was));
}

// The pixels in one of `was` and `now` and not the other, as at most four rectangles.
void AddDifference(const RECT& was, const RECT& now, jPieceChanges& changes) {
    if (was == now) return;
    const bool both = !IsEmpty(was) && !IsEmpty(now);
    if (both && (Contains(was, now) || Contains(now, was))) {
        // Grown or shrunk in place: the frame between the two.
        const RECT& big = Contains(was, now) ? was : now;
        const RECT& small = Contains(was, now) ? now : was;
        changes.Add(RECT{big.left, big.top, big.right, small.top});
        changes.Add(RECT{big.left, small.bottom, big.right, big.bottom});
        changes.Add(RECT{big.left, small.top, small.left, small.bottom});
        changes.Add(RECT{small.right, small.top, big.right, small.bottom});
    } else if (both && Overlaps(was, now) && was.left == now.left && was.right == now.right) {
        changes.Add(RECT{was.left, std::min(was.top, now.top), was.right, std::max(was.top, now.top)});
        changes.Add(RECT{was.left, std::min(was.bottom, now.bottom), was.right, std::max(was.bottom, now.bottom)});
    } else if (both && Overlaps(was, now) && was.top == now.top && was.bottom == now.bottom) {
        changes.Add(RECT{std::min(was.left, now.left), was.top, std::max(was.left, now.left), was.bottom});
        changes.Add(RECT{std::min(was.right, now.right), was.top, std::max(was.right, now.right), was.bottom});
    } else {
        changes.Add(was);
        changes.Add(now);
    }
}

}  // namespace

int64_t DrawCost(const RECT& r, int rowCost) { return int64_t(r.bottom - r.top) * (rowCost + (r.right - r.left)); }

void jPieceChanges::Add(const RECT& r) {
    if (IsEmpty(r)) return;
    for (int i = 0; i < count; ++i)
        if (parts[i] == r) return;
    if (count < Capacity)
        parts[count++] = r;
    else
        full = true;
}

void AddPieceChanges(const RECT* was, int wasCount, const RECT* now, int nowCount, jPieceChanges& changes) {
    // Any pairing adds every pixel that changed, as each pair adds what lies in one of the two
    // and not the other: a good pairing only keeps that small.
    int i = 0;
    for (int j = 0; j < nowCount; ++j) {
        int found = -1;
        for (int k = i; k < wasCount && k < i + lookAhead && found < 0; ++k)
            if (Corresponds(was[k], now[j])) found = k;
        if (found < 0) {
            changes.Add(now[j]);  // came
            continue;
        }
        for (; i < found; ++i) changes.Add(was[i]);  // went
        AddDifference(was[found], now[j], changes);
        i = found + 1;
    }
    for (; i < wasCount; ++i) changes.Add(was[i]);
}

bool CheaperAsOne(const jPieceChanges& changes, int rowCost, RECT* box) {
    if (changes.count < 2) return false;
    int64_t partsCost = 0;
    RECT around = changes.parts[0];
    for (int i = 0; i < changes.count; ++i) {
        partsCost += DrawCost(changes.parts[i], rowCost);
        around = Bounds(around, changes.parts[i]);
    }
    if (partsCost <= DrawCost(around, rowCost)) return false;
    *box = around;
    return true;
}
