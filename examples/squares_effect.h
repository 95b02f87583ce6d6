// The custom effect of examples/custom_effect.cpp: the new picture appears square by square,
// in a scattered order, over a grid of 8 × 6 squares.
#pragma once

#include <quarrow.h>

// The effect: a list of squares of the grid; each step shows the to-sprite in one more, and the
// last step shows it whole, as every effect ends.
class Squares : public jEffect {
public:
    static constexpr int Columns = 8, Rows = 6, Count = Columns * Rows;

    void Initialize(jSpriteFX* fx) override {
        Begin(fx);  // the record, the two sprites, the transition sprite's rectangle
        stepInterval = 0;
        shown = 0;
        const int w = AreaWidth(), h = AreaHeight();
        if (w < Columns || h < Rows) return;  // no room for the grid: finished at the first step
        RECT area = Area();
        for (int i = 0; i < Count; ++i) {
            int cell = (i * 29) % Count;  // 29 is prime to 48: every square once, scattered
            int column = cell % Columns, row = cell / Columns;
            squares[i] = RECT{int16_t(area.left + column * w / Columns), int16_t(area.top + row * h / Rows),
                              int16_t(area.left + (column + 1) * w / Columns), int16_t(area.top + (row + 1) * h / Rows)};
        }
        whole = area;
        if (fromSprite) {
            fromRects = &whole;  // the from-sprite everywhere, the to-sprite on top where shown
            fromCount = 1;
        }
        toRects = squares;
        toCount = 0;
        stepInterval = DWORD(params.duration / Count > 0 ? params.duration / Count : 1);
    }
    void Cycle(DWORD) override {
        if (stepInterval == 0 || ++shown == Count) {
            ShowToWhole();  // the last step: the to-sprite in its own rectangle, finished
            return;
        }
        if (toSprite) toCount = int16_t(shown);
    }

private:
    RECT squares[Count];
    RECT whole;
    int shown = 0;
};
