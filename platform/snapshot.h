/// \file
/// PNG snapshots of what a DC or window shows, through its colours.
#pragma once

#include <string>

#include "platform/gdi.h"
#include "platform/types.h"

/// Writes the view as an 8-bit RGB PNG. False when the file cannot be created or written in
/// full (every write, the flush and the close are checked; a partial file is removed), with the
/// reason in `problem`, e.g. "cannot write it: No space left on device".
bool SaveViewPNG(const DCView& view, const char* path, std::string* problem = nullptr);
/// SaveViewPNG of what the window shows now (GetWindowView); false for a window that is gone.
bool SaveWindowPNG(HWND window, const char* path, std::string* problem = nullptr);
