// Notices in a web page: the page's quarrowNotice handler when it has one (the page shows it
// its own way), and always the line on stderr, which reaches the console.
#include <emscripten.h>

#include "platform/internal/notice_backends.h"

namespace {

EM_JS(void, TellPage, (const char* caption, const char* text, int icon), {
    if (Module.quarrowNotice) Module.quarrowNotice(UTF8ToString(caption), UTF8ToString(text), icon);
});

}  // namespace

int ShowNoticeDialog(const Notice& notice) {
    TellPage(notice.caption.c_str(), notice.text.c_str(), int(notice.icon));
    return ShowNoticeOnStderr(notice);
}
