// Helpers for the effect tests: a transition sprite with its two sprites set up by hand, so an
// effect can be initialised and stepped without a director; and per-pixel views of its lists.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/rect.h"
#include "effect/sprite_fx.h"
#include "sprite/paint_sprite.h"

inline std::string Str(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

inline std::string Str(const RECT* rects, int count) {
    std::string out;
    for (int i = 0; rects && i < count; ++i) out += (i ? " " : "") + Str(rects[i]);
    return out;
}

// The record and rectangle a transition sprite hands an effect's Initialize.
struct Rig {
    Rig(RECT area, int type, int path, int duration, bool withFrom = true, bool withTo = true)
        : from(area, 1), to(area, 2) {
        fx.rect = area;
        fx.record.type = int16_t(type);
        fx.record.path = int16_t(path);
        fx.record.duration = int16_t(duration);
        fx.record.fromSprite = withFrom ? &from : nullptr;
        fx.record.toSprite = withTo ? &to : nullptr;
    }
    PaintSprite from;
    PaintSprite to;
    jSpriteFX fx;
};

// Which side an effect shows at each pixel of its area: 'f' from, 't' to (drawn over the from
// side), '.' neither. Rows top to bottom.
inline std::vector<std::string> Sides(const jEffect& effect, RECT area) {
    std::vector<std::string> rows(size_t(area.bottom - area.top), std::string(size_t(area.right - area.left), '.'));
    auto paint = [&](const RECT* list, int count, char mark) {
        for (int i = 0; list && i < count; ++i)
            for (int y = std::max(list[i].top, area.top); y < std::min(list[i].bottom, area.bottom); ++y)
                for (int x = std::max(list[i].left, area.left); x < std::min(list[i].right, area.right); ++x)
                    rows[size_t(y - area.top)][size_t(x - area.left)] = mark;
    };
    paint(effect.fromRects, effect.fromCount, 'f');
    paint(effect.toRects, effect.toCount, 't');
    return rows;
}

inline int CountSide(const std::vector<std::string>& rows, char mark) {
    int n = 0;
    for (const std::string& row : rows)
        for (char c : row) n += c == mark;
    return n;
}
