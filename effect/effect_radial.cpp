#include "effect/effect_radial.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "effect/sprite_fx.h"

namespace {

constexpr int32_t degree = 65536;  // one degree in 16.16

// sin(i degrees) × 65536, truncated toward zero, for 0 to 90.
struct SineTable {
    int32_t entry[91];
    SineTable() {
        for (int i = 0; i <= 90; ++i) entry[i] = int32_t(std::sin(i * 3.14159265358979323846 / 180.0) * 65536.0);
    }
};
const SineTable sineTable;

// One x interval of a band's row, in pixels.
struct Span {
    int left, right;
};

constexpr int maxHands = 4;

// A direction (degrees, counter-clockwise from the right) with its sine and cosine; `end` -1 or
// +1 when it is the start or the end of its half's range, where it runs along the rows.
struct Direction {
    Direction() = default;
    Direction(double a, double lo, double hi) : end(a <= lo ? -1 : a >= hi ? 1 : 0) {
        const double radians = a * 3.14159265358979323846 / 180.0;
        s = std::sin(radians);
        c = std::cos(radians);
    }
    int end = 0;
    double s = 0, c = 0;
};

// A swept sector of one half, from one direction to the other.
struct Sector {
    Direction from, to;
};

// The x offset from the centre at which direction `d` crosses the row at height `dy` above the
// centre line, limited to the half width `hw`; off either end of the row at its range's ends.
double Crossing(const Direction& d, double dy, bool upper, double hw) {
    if (d.end < 0) return upper ? hw : -hw;
    if (d.end > 0) return upper ? -hw : hw;
    const double x = std::fabs(d.s) < 1e-12 ? (d.c * dy >= 0 ? 1e9 : -1e9) : dy * d.c / d.s;
    return std::clamp(x, -hw, hw);
}

}  // namespace

int32_t jEffectRadial::SineFixed(int32_t a) {
    int64_t v = a;
    while (v < 0) v += 360 * int64_t(degree);
    while (v > 360 * int64_t(degree)) v -= 360 * int64_t(degree);
    int c = int((v + degree / 2) >> 16);  // the nearest whole degree
    if (c < 90) return sineTable.entry[c];
    if (c < 180) return sineTable.entry[180 - c];
    if (c < 270) return -sineTable.entry[c - 180];
    return -sineTable.entry[std::min(360 - c, 90)];
}

int32_t jEffectRadial::CosineFixed(int32_t a) { return SineFixed(int32_t(int64_t(90) * degree - a)); }

jEffectRadial::jEffectRadial()
    : steps(0),
      divisions(0),
      bandHeight(0),
      bands(0),
      radius(0),
      quadrant(0),
      halfWidth(0),
      halfHeight(0),
      angle(0),
      angleStep(0),
      toList(nullptr),
      fromList(nullptr),
      bandEdges(nullptr) {}

bool jEffectRadial::AllocRects() {
    // Both halves: 2 × bands rows of bands, up to PiecesPerBand rectangles each per side.
    const size_t pieces = size_t(bands) * 2 * PiecesPerBand;
    listMemory.reset(new (std::nothrow) RECT[pieces * 2]());
    edgeMemory.reset(new (std::nothrow) int32_t[size_t(bands)][4]());
    if (!listMemory || !edgeMemory) {
        Error(jErrOutOfMemory, nullptr);
        listMemory.reset();
        edgeMemory.reset();
    }
    toList = listMemory ? listMemory.get() : nullptr;
    fromList = listMemory ? listMemory.get() + pieces : nullptr;
    bandEdges = edgeMemory.get();
    return toList != nullptr;
}

void jEffectRadial::Initialize(jSpriteFX* transition) {
    if (!transition) return;
    Begin(transition);
    steps = 0;
    const int w = AreaWidth(), h = AreaHeight();
    if (w <= 0 || h <= 0) return;
    params.path = (params.path & jFXLeft) ? jFXLeft : jFXRight;
    divisions = int16_t(params.intervals > 0 ? params.intervals : 48);
    int band = params.grainSize > 0 ? params.grainSize : h / divisions;
    bandHeight = int16_t(std::max(1, std::min(band, h)));

    stepInterval = FrameInterval();
    steps = int16_t(std::max<int32_t>(int32_t(params.duration) / int32_t(stepInterval), 1));
    stepInterval = DWORD(params.duration / steps);
    if (stepInterval == 0) stepInterval = 1;

    bands = int16_t(std::max(1, (h / 2) / bandHeight));
    halfWidth = int32_t(int64_t(w) * jFixedOne / 2);
    halfHeight = int32_t(int64_t(h) * jFixedOne / 2);
    radius = int16_t(std::min((w + h) / 2, 8191));
    quadrant = 0;
    angle = 90 * degree;
    const int turn = params.type == jFXSweep4 ? 90 : params.type == jFXSweep2 ? 180 : 360;
    hands = int16_t(params.type == jFXSweep4 ? 4 : params.type == jFXSweep2 ? 2 : 1);
    angleStep = int32_t(int64_t(turn) * degree / steps);

    if (!AllocRects()) {
        steps = 0;  // no lists: the to-sprite is shown whole at the first step
        return;
    }
    for (int i = 0; i < bands; ++i) {
        bandEdges[i][0] = bandEdges[i][1] = 0;
        bandEdges[i][2] = bandHeight * (i + 1) * jFixedOne;
        bandEdges[i][3] = bandHeight * i * jFixedOne;
    }
    if (fromSprite) {
        fromCount = 1;
        fromRects = &fromSprite->rect;
    }
    toCount = 0;
    toRects = nullptr;
}

void jEffectRadial::MakeLists() {
    const RECT area = Area();
    const int w = AreaWidth(), h = AreaHeight();
    const int centreRow = area.top + h / 2;
    const double swept = (90.0 * degree - double(angle)) / degree;  // degrees turned so far
    const double hw = double(halfWidth) / jFixedOne;
    const bool mirrored = params.path == jFXLeft;  // clockwise: the counter-clockwise sweep mirrored
    toCount = fromCount = 0;

    // The swept sectors of the hands, as angle intervals in each half (upper: 0 to 180 degrees,
    // lower: 180 to 360), with the sine and cosine of both ends: the same for every band of a
    // half, so worked out once per step.
    Sector sectors[2][2 * maxHands];
    int sectorCount[2] = {0, 0};
    for (int half = 0; half < 2; ++half) {
        const double lo = half == 0 ? 0.0 : 180.0, hi = half == 0 ? 180.0 : 360.0;
        for (int hand = 0; hand < hands; ++hand) {
            const double start = std::fmod(90.0 + 360.0 / hands * hand, 360.0);
            const double pieces[2][2] = {{start, std::min(start + swept, 360.0)}, {0.0, start + swept - 360.0}};
            for (const auto& piece : pieces) {
                const double a0 = std::max(piece[0], lo), a1 = std::min(piece[1], hi);
                if (a1 <= a0) continue;
                sectors[half][sectorCount[half]++] = Sector{Direction(a0, lo, hi), Direction(a1, lo, hi)};
            }
        }
    }

    // Rectangles of the last band, so that a band with the same spans extends them downwards.
    int openTo[PiecesPerBand], openFrom[PiecesPerBand], openToCount = 0, openFromCount = 0;
    auto add = [&](RECT* list, int16_t& count, int* open, int& openCount, int* nowOpen, int& nowCount, Span s, int top,
                   int bottom) {
        for (int k = 0; k < openCount; ++k) {
            RECT& r = list[open[k]];
            if (r.left == s.left && r.right == s.right && r.bottom == top) {
                r.bottom = int16_t(bottom);
                nowOpen[nowCount++] = open[k];
                return;
            }
        }
        list[count] = RECT{int16_t(s.left), int16_t(top), int16_t(s.right), int16_t(bottom)};
        nowOpen[nowCount++] = count++;
    };

    // Bands from the top of the rectangle to its bottom: the upper half's outermost first.
    for (int row = 0; row < 2 * bands; ++row) {
        const bool upper = row < bands;
        const int i = upper ? bands - 1 - row : row - bands;  // band index, 0 at the centre line
        int top, bottom;
        if (upper) {
            top = i == bands - 1 ? area.top : centreRow - bandHeight * (i + 1);
            bottom = centreRow - bandHeight * i;
        } else {
            top = centreRow + bandHeight * i;
            bottom = i == bands - 1 ? area.bottom : centreRow + bandHeight * (i + 1);
        }
        if (top >= bottom) continue;
        const double dy = centreRow - (top + bottom) / 2.0;  // above the centre: positive

        // The swept sectors of the hands on this row, as x intervals.
        Span spans[2 * maxHands];
        int spanCount = 0;
        const int half = upper ? 0 : 1;
        for (int k = 0; k < sectorCount[half]; ++k) {
            const Sector& sector = sectors[half][k];
            const double x0 = Crossing(upper ? sector.to : sector.from, dy, upper, hw);
            const double x1 = Crossing(upper ? sector.from : sector.to, dy, upper, hw);
            int left = area.left + int(std::lround(hw + x0)), right = area.left + int(std::lround(hw + x1));
            if (left < right) spans[spanCount++] = Span{left, right};
        }
        for (int k = 1; k < spanCount; ++k)  // by left edge (at most eight)
            for (int j = k; j > 0 && spans[j].left < spans[j - 1].left; --j) std::swap(spans[j], spans[j - 1]);
        Span merged[PiecesPerBand];
        int mergedCount = 0;
        for (int k = 0; k < spanCount; ++k) {
            if (mergedCount && spans[k].left <= merged[mergedCount - 1].right)
                merged[mergedCount - 1].right = std::max(merged[mergedCount - 1].right, spans[k].right);
            else if (mergedCount < PiecesPerBand)
                merged[mergedCount++] = spans[k];
        }
        if (mirrored)
            for (int k = 0; k < mergedCount; ++k)
                merged[k] = Span{area.left + area.right - merged[k].right, area.left + area.right - merged[k].left};
        if (mirrored) std::reverse(merged, merged + mergedCount);

        // The from side is the rest of the row.
        Span rest[PiecesPerBand];
        int restCount = 0;
        int x = area.left;
        for (int k = 0; k < mergedCount; ++k) {
            if (merged[k].left > x && restCount < PiecesPerBand) rest[restCount++] = Span{x, merged[k].left};
            x = merged[k].right;
        }
        if (x < area.right && restCount < PiecesPerBand) rest[restCount++] = Span{x, area.left + w};

        int nowTo[PiecesPerBand], nowFrom[PiecesPerBand], nowToCount = 0, nowFromCount = 0;
        if (toSprite)
            for (int k = 0; k < mergedCount; ++k)
                add(toList, toCount, openTo, openToCount, nowTo, nowToCount, merged[k], top, bottom);
        if (fromSprite)
            for (int k = 0; k < restCount; ++k)
                add(fromList, fromCount, openFrom, openFromCount, nowFrom, nowFromCount, rest[k], top, bottom);
        std::copy(nowTo, nowTo + nowToCount, openTo);
        openToCount = nowToCount;
        std::copy(nowFrom, nowFrom + nowFromCount, openFrom);
        openFromCount = nowFromCount;
        if (upper && i < bands) {
            bandEdges[i][0] = mergedCount ? int32_t((merged[0].left - area.left) * int64_t(jFixedOne)) - halfWidth : 0;
            bandEdges[i][1] = mergedCount ? int32_t((merged[0].right - area.left) * int64_t(jFixedOne)) - halfWidth : 0;
        }
    }
    toRects = toCount ? toList : nullptr;
    fromRects = fromCount ? fromList : nullptr;
}

void jEffectRadial::Cycle(DWORD) {
    if (steps <= 1) {
        ShowToWhole();
        steps = 0;
        return;
    }
    angle -= angleStep;
    // The quadrant the first hand has turned into (past 0, -90 and -180 degrees).
    const int32_t turned = 90 * degree - angle;
    quadrant = int16_t(std::clamp(turned / (90 * degree), 0, 3));
    if (toList) MakeLists();
    --steps;
}
