#include "platform/window.h"

HWND GetActiveWindow() { return nullptr; }
