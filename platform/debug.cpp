/*
 * Passes developer texts to the installed handler or, without one, to stderr when the environment
 * asks for it; one mutex guards the handler.
 */
#include "platform/debug.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {
std::mutex debugMutex;
DebugOutputHandler installed;
}  // namespace

void OutputDebugString(const char* text) {
    if (!text) return;
    // The handler is copied and then called outside the lock, so it may itself call these
    // functions without deadlock.
    DebugOutputHandler handler;
    {
        std::lock_guard<std::mutex> lock(debugMutex);
        handler = installed;
    }
    if (handler) {
        handler(text);
        return;
    }
    const char* enabled = std::getenv("QUARROW_DEBUG");
    if (enabled && *enabled && *enabled != '0') {
        std::fputs(text, stderr);
        std::fflush(stderr);
    }
}

DebugOutputHandler SetDebugOutputHandler(DebugOutputHandler handler) {
    std::lock_guard<std::mutex> lock(debugMutex);
    DebugOutputHandler previous = std::move(installed);
    installed = std::move(handler);
    return previous;
}
