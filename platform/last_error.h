/// \file
/// Why the last platform call on this thread failed, where its result alone cannot say (a
/// window or a surface that could not be had for want of memory, rather than for a bad request).
#pragma once

#include "platform/types.h"

constexpr DWORD ERROR_SUCCESS = 0;  ///< no failure
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;  ///< the memory for the object could not be had

/// The code the last failing call of this thread left (calls that succeed leave it as it was).
DWORD GetLastError();
/// Sets this thread's last error.
void SetLastError(DWORD code);
