/// \file
/// Real windows: every visible top-level window shown in an SDL2 window (its client area the
/// palette display), and SDL's input turned into window messages.
#pragma once

#include <cstdint>

#include "platform/display.h"

/// Starts showing windows on the display; false (and nothing changes) when SDL's video cannot
/// start or finds no display that shows anything (its offscreen and dummy drivers). Windows
/// created before are shown too.
bool StartRealDisplay();
/// Stops showing windows (they stay, in memory) and closes SDL's video.
void StopRealDisplay();

/// What happens when the connection to the display is lost while windows are shown (the X
/// server went away): `handler` is called with the display's name, nothing of the display
/// (SDL, X) may be called any more, and the process ends when it returns (exit status 1,
/// without running static destructors, which would call the display). Without a handler, one
/// line on stderr says so. Null restores that default.
void SetDisplayLostHandler(void (*handler)(const char* display));

/// The native (X11) window id of a window's SDL window, 0 when it has none.
unsigned long NativeWindowId(struct QrwWindow* window);

/// Output pixels written so far by presentations of windows shown scaled (WindowScaling,
/// platform/window_scale.h): a presentation writes only its changed areas, scaled.
uint64_t ScaledPresentedPixels();
