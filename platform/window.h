// Windows as far as the reporting path needs them.
#pragma once

#include "platform/types.h"

// The window that has the user's attention, or null when none of ours has it.
HWND GetActiveWindow();
