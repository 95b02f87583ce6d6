/// \file
/// Rectangle helpers: right and bottom are exclusive; touching or empty rectangles never overlap.
#pragma once

#include <algorithm>

#include "platform/types.h"

/// True when the rectangle holds no pixel (right not past left, or bottom not below top).
inline bool IsEmpty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

/// Each one's left is less than the other's right (and so for tops and bottoms), and neither is
/// empty: an empty rectangle lying inside another still overlaps nothing.
inline bool Overlaps(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom && !IsEmpty(a) && !IsEmpty(b);
}

/// The part both share; empty (see IsEmpty) when they do not overlap.
inline RECT Intersection(const RECT& a, const RECT& b) {
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

/// The smallest rectangle holding both (edge by edge: an empty one still widens it).
inline RECT Bounds(const RECT& a, const RECT& b) {
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

/// The rectangle moved by (dx, dy).
inline RECT Offset(const RECT& r, int dx, int dy) {
    return RECT{int16_t(r.left + dx), int16_t(r.top + dy), int16_t(r.right + dx), int16_t(r.bottom + dy)};
}

/// Every edge of `inner` lies on or inside `outer`'s.
inline bool Contains(const RECT& outer, const RECT& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right && outer.bottom >= inner.bottom;
}

/// Edge by edge: two empty rectangles of different edges are not equal.
inline bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
