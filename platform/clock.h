/// \file
/// The multimedia millisecond clock, real or virtual.
#pragma once

#include "platform/types.h"

/// Milliseconds since an arbitrary start; wraps modulo 2^32. Monotonic. With the virtual
/// clock enabled, the virtual time instead.
DWORD timeGetTime();

/// The virtual clock stands still until set or advanced, so runs are reproducible.
void EnableVirtualClock(DWORD start);
void DisableVirtualClock();
bool VirtualClockEnabled();
void SetVirtualClock(DWORD now);
void AdvanceVirtualClock(DWORD milliseconds);
