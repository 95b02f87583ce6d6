#include "platform/notice.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::mutex noticeMutex;
NoticeHandler installedHandler;
NoticeBackend chosenBackend = NoticeBackend::Automatic;

bool DisplayAvailable() {
    const char* forced = std::getenv("QUARROW_NOTICES");
    if (forced && std::strcmp(forced, "stderr") == 0) return false;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

int ShowOnStderr(const Notice& notice) {
    std::fprintf(stderr, "%s: %s\n", notice.caption.c_str(), notice.text.c_str());
    std::fflush(stderr);
    return IDOK;
}

int ShowDialog(const Notice& notice) {
    Uint32 sdlFlags = SDL_MESSAGEBOX_INFORMATION;
    if (notice.icon == MB_ICONHAND)
        sdlFlags = SDL_MESSAGEBOX_ERROR;
    else if (notice.icon == MB_ICONEXCLAMATION || notice.icon == MB_ICONQUESTION)
        sdlFlags = SDL_MESSAGEBOX_WARNING;
    if (SDL_ShowSimpleMessageBox(sdlFlags, notice.caption.c_str(), notice.text.c_str(), nullptr) != 0)
        return ShowOnStderr(notice);  // no usable dialog after all: still tell the user
    return IDOK;
}

}  // namespace

int MessageBox(HWND owner, const char* text, const char* caption, UINT flags) {
    Notice notice{owner, caption ? caption : "", text ? text : "", flags & MB_ICONMASK};
    NoticeHandler handler;
    NoticeBackend backend;
    {
        std::lock_guard<std::mutex> lock(noticeMutex);
        handler = installedHandler;
        backend = chosenBackend;
    }
    if (handler) return handler(notice);
    if (backend == NoticeBackend::Stderr || (backend == NoticeBackend::Automatic && !DisplayAvailable()))
        return ShowOnStderr(notice);
    return ShowDialog(notice);
}

NoticeHandler SetNoticeHandler(NoticeHandler handler) {
    std::lock_guard<std::mutex> lock(noticeMutex);
    NoticeHandler previous = std::move(installedHandler);
    installedHandler = std::move(handler);
    return previous;
}

void SetNoticeBackend(NoticeBackend backend) {
    std::lock_guard<std::mutex> lock(noticeMutex);
    chosenBackend = backend;
}
