/// \file
/// Whether a display can be reached: the one answer that real windows, dialogs and the player
/// all ask.
#pragma once

/// True when DISPLAY or WAYLAND_DISPLAY is set and QUARROW_DISPLAY is not "headless". Whether a
/// display answers there is known only once SDL's video starts (StartRealDisplay).
bool RealDisplayAvailable();

/// QUARROW_DISPLAY is unset, or one of the values DisplayChoices lists ("auto, headless").
bool DisplayChoiceKnown();
/// The values QUARROW_DISPLAY takes, as "auto, headless".
const char* DisplayChoices();
