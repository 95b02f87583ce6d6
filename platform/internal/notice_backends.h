// The ways a notice can be shown (platform/notice.h chooses among them).
#pragma once

#include "platform/notice.h"

// One line "caption: text" on stderr; IDOK.
int ShowNoticeOnStderr(const Notice& notice);
// A modal SDL2 message box; falls back to stderr when no dialog can be shown. IDOK.
int ShowNoticeDialog(const Notice& notice);
