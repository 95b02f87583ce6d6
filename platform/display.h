/// \file
/// Whether a display can be reached: the one answer that real windows, dialogs and the player
/// all ask.
#pragma once

/// True when DISPLAY or WAYLAND_DISPLAY is set and QUARROW_DISPLAY is not "headless".
bool RealDisplayAvailable();
