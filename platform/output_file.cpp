// Outputs opened without blocking, then written as any file is.
#include "platform/internal/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

std::FILE* OpenOutputFile(const char* path, int* error) {
    // Non-blocking only for the open: a FIFO with no reader fails with ENXIO instead of
    // waiting for one; once open, writes wait as they do on any file.
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = errno;
        return nullptr;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* file = fdopen(fd, "wb");
    if (!file) {
        *error = errno;
        close(fd);
    }
    return file;
}
