// How the bitmaps search their colour tables, for the code that builds key tables over them.
#pragma once

#include "platform/internal/nearest_color.h"

// The search FindClosestRGB makes in a table of `n` entries (every entry, or without the twenty
// system colours when jBitmap::MatchReserved is 0); `exactFirst`: an entry of exactly the colour
// wins before one a step off, as translations take it.
nearest::Rule jSearchRule(int n, bool exactFirst);
