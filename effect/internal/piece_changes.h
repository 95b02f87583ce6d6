// What a transition step changes on screen: from a side's pieces before and after the step,
// the rectangles in which that side's sprite comes or goes.
#pragma once

#include <cstdint>

#include "platform/types.h"

// A set of distinct rectangles with a fixed capacity; past it, `full` is set and the rest is
// not kept (the caller then draws the whole area).
struct jPieceChanges {
    static constexpr int Capacity = 128;
    RECT parts[Capacity];
    int count = 0;
    bool full = false;
    // Keeps `r` unless it is empty or kept already (the from side gives way where the to side
    // comes: both name the same strip).
    void Add(const RECT& r);
};

// Adds to `changes` every rectangle whose pixels show `was`'s sprite before the step and not
// after, or after and not before: each piece of `now` is paired with the piece of `was` it
// grew or shrank from (the next few that meet it on the same rows or columns, or hold it or lie
// in it; lists keep their order and drop a piece while it is empty) and only the difference of
// a pair is added; a piece without a partner, or one passed over, is added whole.
void AddPieceChanges(const RECT* was, int wasCount, const RECT* now, int nowCount, jPieceChanges& changes);

// What drawing `r` costs: its pixels and, for each of its rows, `rowCost` pixels' worth of set-up.
int64_t DrawCost(const RECT& r, int rowCost);

// The one rectangle around all of `changes`, when drawing it costs less than drawing the parts
// one by one (every drawn row costs about `rowCost` pixels' worth besides its pixels): many tall,
// thin pieces are drawn faster as the box around them. False keeps the parts.
bool CheaperAsOne(const jPieceChanges& changes, int rowCost, RECT* box);
