// PNG snapshots of what a DC or window shows, through its colours.
#pragma once

#include "platform/gdi.h"
#include "platform/types.h"

// Writes the view as an 8-bit RGB PNG; false when the file cannot be written.
bool SaveViewPNG(const DCView& view, const char* path);
bool SaveWindowPNG(HWND window, const char* path);
