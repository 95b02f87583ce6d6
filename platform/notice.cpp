/*
 * Sends a message to one of three outlets: an installed handler, a dialog or a line on stderr.
 * MessageBox counts the call, copies the routing settings under noticeMutex and then dispatches on
 * the copies. The setters change those settings under the same mutex, so a change affects later
 * calls but not one that has already made its copy.
 */
#include "platform/notice.h"
#include "platform/internal/notice_backends.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/display.h"

namespace {

std::mutex noticeMutex;
NoticeHandler installedHandler;
NoticeBackend chosenBackend = NoticeBackend::Automatic;
std::atomic<unsigned> noticesAsked{0};

bool DialogWanted() {
    const char* forced = std::getenv("QUARROW_NOTICES");
    if (forced && std::strcmp(forced, "stderr") == 0) return false;
    return RealDisplayAvailable();
}

}  // namespace

int ShowNoticeOnStderr(const Notice& notice) {
    std::fprintf(stderr, "%s: %s\n", notice.caption.c_str(), notice.text.c_str());
    std::fflush(stderr);
    return IDOK;
}

int MessageBox(HWND owner, const char* text, const char* caption, UINT flags) {
    noticesAsked.fetch_add(1, std::memory_order_relaxed);
    Notice notice{owner, caption ? caption : "", text ? text : "", flags & MB_ICONMASK};
    NoticeHandler handler;
    NoticeBackend backend;
    {
        // The handler is called after the mutex is released, so it may itself call MessageBox or
        // SetNoticeHandler without deadlocking.
        std::lock_guard<std::mutex> lock(noticeMutex);
        handler = installedHandler;
        backend = chosenBackend;
    }
    if (handler) return handler(notice);
    // DialogWanted is consulted only for Automatic, so an explicit Dialog ignores QUARROW_NOTICES.
    if (backend == NoticeBackend::Stderr || (backend == NoticeBackend::Automatic && !DialogWanted()))
        return ShowNoticeOnStderr(notice);
    return ShowNoticeDialog(notice);
}

unsigned NoticeCount() { return noticesAsked.load(std::memory_order_relaxed); }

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
