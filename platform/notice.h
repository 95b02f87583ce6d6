/// \file
/// Modal notices: the message-box service the library reports through.
/// Backends: an SDL2 message box when a display is present, one line on stderr otherwise
/// (or when QUARROW_NOTICES=stderr), or a handler installed by the host or a test.
#pragma once

#include <functional>
#include <string>

#include "platform/types.h"

/// One notice, as a handler receives it.
struct Notice {
    HWND owner;           ///< MessageBox's owner window (may be null)
    std::string caption;  ///< the title, e.g. "Object ID SIMG"
    std::string text;     ///< the message
    UINT icon;  ///< MB_ICON* bits of the flags
};

/// Shows a notice with a single OK button and returns the ID of the button pressed (IDOK),
/// or 0 when no notice could be shown.
int MessageBox(HWND owner, const char* text, const char* caption, UINT flags);

///@{
/// Routes every notice to `handler` (whose result becomes MessageBox's result); an empty
/// handler restores the default backends. Returns the previous handler.
using NoticeHandler = std::function<int(const Notice&)>;
NoticeHandler SetNoticeHandler(NoticeHandler handler);
///@}

/// How many notices MessageBox has been asked to show since the program started, on any thread
/// and by any path: a program can tell whether something reported a problem during a piece of work.
unsigned NoticeCount();

/// Where notices go without a handler: chosen automatically, always stderr, always a dialog.
enum class NoticeBackend { Automatic, Stderr, Dialog };
/// Automatic picks the dialog when a display is available and QUARROW_NOTICES is not "stderr".
void SetNoticeBackend(NoticeBackend backend);
