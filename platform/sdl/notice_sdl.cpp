// Notices as SDL2 message boxes.
#include <SDL2/SDL.h>

#include "platform/internal/notice_backends.h"

int ShowNoticeDialog(const Notice& notice) {
    Uint32 sdlFlags = SDL_MESSAGEBOX_INFORMATION;
    if (notice.icon == MB_ICONHAND)
        sdlFlags = SDL_MESSAGEBOX_ERROR;
    else if (notice.icon == MB_ICONEXCLAMATION || notice.icon == MB_ICONQUESTION)
        sdlFlags = SDL_MESSAGEBOX_WARNING;
    if (SDL_ShowSimpleMessageBox(sdlFlags, notice.caption.c_str(), notice.text.c_str(), nullptr) != 0)
        return ShowNoticeOnStderr(notice);  // no usable dialog after all: still tell the user
    return IDOK;
}
