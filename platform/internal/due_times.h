// Times at which a platform service has work to do (the end of a playing wave buffer, a
// timer). The message loop runs each handler on the application's thread once the clock has
// reached its time, never sleeps past the earliest one, and with the virtual clock jumps the
// clock straight to it, so that sound and timers advance deterministically and at full speed.
#pragma once

#include "platform/types.h"

using DueHandler = void (*)(void* context);

// Registers `handler(context)` to run at `due` (timeGetTime() scale, modulo 2^32; a time up
// to 2^31 ms in the past counts as reached). Returns an id, never 0. Any thread.
unsigned RegisterDueTime(DWORD due, DueHandler handler, void* context);
// Removes a registration that has not run yet; unknown ids are ignored.
void CancelDueTime(unsigned id);
// The earliest registered time; false when there is none.
bool NextDueTime(DWORD* due);
// Runs, in time order, every handler whose time the clock has reached; returns how many ran.
// Handlers may register and cancel. Called by the message loop.
int RunDueHandlers();
