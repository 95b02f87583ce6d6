/// \file
/// The debugger output channel: texts meant for a developer, not for the user. Dropped unless
/// QUARROW_DEBUG is set (then written to stderr) or a handler is installed (tests).
#pragma once

#include <functional>
#include <string>

/// Hands one text to the debugger output channel.
void OutputDebugString(const char* text);

///@{
/// Routes every text to `handler`; an empty handler restores the default. Returns the previous.
using DebugOutputHandler = std::function<void(const std::string&)>;
DebugOutputHandler SetDebugOutputHandler(DebugOutputHandler handler);
///@}
