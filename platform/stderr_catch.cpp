// Stderr caught into an unnamed temporary file while an outside library's call runs.
#include "platform/internal/stderr_catch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The one sink, opened once: appended to, read back and emptied by Take.
int Sink() {
    static const int sink = [] {
        int fd = -1;
#ifdef O_TMPFILE
        const char* folder = std::getenv("TMPDIR");
        fd = open(folder && *folder ? folder : "/tmp", O_TMPFILE | O_RDWR | O_APPEND | O_CLOEXEC, 0600);
#endif
        if (fd < 0) {
            char name[] = "/tmp/quarrow-stderr-XXXXXX";
            fd = mkostemp(name, O_APPEND | O_CLOEXEC);
            if (fd >= 0) unlink(name);
        }
        return fd;
    }();
    return sink;
}

}  // namespace

StderrCatch::StderrCatch() {
    const int sink = Sink();
    if (sink < 0) return;  // no sink: the library's text goes where it would
    std::fflush(stderr);
    saved = dup(STDERR_FILENO);
    if (saved >= 0 && dup2(sink, STDERR_FILENO) < 0) {
        close(saved);
        saved = -1;
    }
}

StderrCatch::~StderrCatch() {
    if (saved < 0) return;
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
}

std::string StderrCatch::Take() {
    const int sink = Sink();
    if (sink < 0) return "";
    const off_t size = lseek(sink, 0, SEEK_END);
    std::string text;
    if (size > 0) {
        text.resize(size_t(size < 65536 ? size : 65536));  // the start says what went wrong
        const ssize_t got = pread(sink, text.data(), text.size(), 0);
        text.resize(got > 0 ? size_t(got) : 0);
        if (ftruncate(sink, 0) != 0) text.clear();
    }
    return text;
}
