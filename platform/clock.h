/// \file
/// The multimedia millisecond clock, real or virtual.
#pragma once

#include "platform/types.h"

/// Milliseconds since an arbitrary start; wraps modulo 2^32. Monotonic. With the virtual
/// clock enabled, the virtual time instead.
DWORD timeGetTime();

/// Switches timeGetTime to the virtual clock, at `start`. The virtual clock stands still until
/// set or advanced, so runs are reproducible.
void EnableVirtualClock(DWORD start);
/// Back to the real clock.
void DisableVirtualClock();
/// Whether timeGetTime reads the virtual clock.
bool VirtualClockEnabled();
/// Sets the virtual time (milliseconds).
void SetVirtualClock(DWORD now);
/// Moves the virtual time on (modulo 2^32).
void AdvanceVirtualClock(DWORD milliseconds);
