/*
 * Reads and writes regular files through a handle that keeps its own 32-bit position and may use a
 * buffer lent by the caller, and loads a file into a byte vector in one call. The handle calls use
 * pread and pwrite with the position held in the handle, so the descriptor's own offset plays no
 * part. With a buffer set, mmioAdvance fills it; the caller then either parses it directly,
 * between mmioGetInfo and mmioSetInfo, or copies out of it with mmioRead. Seeking, writing and
 * changing the buffer discard its contents.
 */
#include "platform/mmio.h"
#include "platform/internal/read_file.h"

#include <cerrno>
#include <vector>
#include <string>
#include <new>
#include <algorithm>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

struct QrwMmio {
    int fd = -1;
    // Value-initialised, so a new handle is unbuffered and stands at position 0.
    MMIOINFO info{};
};

namespace {

// File position of the next byte the caller would read or write.
int64_t LogicalPosition(const QrwMmio& file) {
    // Buffered, the disk offset already stands at the end of the block: with 4096 bytes read from
    // offset 8192 and 100 of them consumed, lDiskOffset is 12288 but the position is 8192 + 100 =
    // 8292.
    if (!file.info.pchBuffer) return file.info.lDiskOffset;
    return int64_t(file.info.lBufOffset) + (file.info.pchNext - file.info.pchBuffer);
}

// Leaves pchNext equal to pchEndRead, which mmioRead takes as nothing buffered, and makes the next
// mmioAdvance start at `position`. To keep the logical position, compute it beforehand: the fields
// it comes from are overwritten here.
void DropBuffer(QrwMmio& file, int64_t position) {
    file.info.lBufOffset = LONG(position);
    file.info.lDiskOffset = LONG(position);
    file.info.pchNext = file.info.pchBuffer;
    file.info.pchEndRead = file.info.pchBuffer;
}

// Repeats pread until `count` bytes, the end of the file or an error, as one call may deliver
// less. Bytes that arrived before an error are still counted, so `failed` can be true with a
// positive result.
ssize_t ReadFully(int fd, char* buffer, size_t count, off_t offset, bool& failed) {
    size_t done = 0;
    failed = false;
    while (done < count) {
        ssize_t n = pread(fd, buffer + done, count - done, offset + off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            failed = true;
            break;
        }
        if (n == 0) break;
        done += size_t(n);
    }
    return ssize_t(done);
}

}  // namespace

HMMIO mmioOpen(const char* name, MMIOINFO* info, DWORD flags) {
    auto fail = [info]() -> HMMIO {
        if (info) info->wErrorRet = MMIOERR_CANNOTOPEN;
        return nullptr;
    };
    if (!name || !*name) return fail();
    int mode = O_RDONLY;
    switch (flags & MMIO_RWMODE) {
        case MMIO_WRITE: mode = O_WRONLY; break;
        case MMIO_READWRITE: mode = O_RDWR; break;
        default: break;
    }
    if (flags & MMIO_CREATE) mode |= O_CREAT | O_TRUNC;
    // O_NONBLOCK keeps the open itself from waiting on a FIFO, which the fstat below can refuse
    // only once it is open.
    int fd = open(name, mode | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) return fail();
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return fail();
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    auto* file = new QrwMmio;
    file->fd = fd;
    file->info.dwFlags = flags;
    file->info.hmmio = file;
    return file;
}

UINT mmioClose(HMMIO file, UINT) {
    if (!file) return MMIOERR_CANNOTOPEN;
    // The handle is freed even when close reports an error, so it must not be used or closed
    // again. The I/O buffer stays the caller's.
    int result = close(file->fd);
    delete file;
    return result == 0 ? MMSYSERR_NOERROR : MMIOERR_CANNOTWRITE;
}

LONG mmioSeek(HMMIO file, LONG offset, int origin) {
    if (!file) return -1;
    int64_t base = 0;
    if (origin == 1) {
        base = LogicalPosition(*file);
    } else if (origin == 2) {
        struct stat st {};
        if (fstat(file->fd, &st) != 0) return -1;
        base = st.st_size;
    } else if (origin != 0) {
        return -1;
    }
    int64_t target = base + offset;
    if (target < 0 || target > INT32_MAX) return -1;  // positions are 32-bit signed
    // The buffer is dropped even when the target lies inside it, so pointers from an earlier
    // mmioGetInfo no longer describe the file. A refused target has returned above with position
    // and buffer untouched.
    DropBuffer(*file, target);
    return LONG(target);
}

LONG mmioRead(HMMIO file, char* buffer, LONG count) {
    if (!file || !buffer || count < 0) return -1;
    LONG done = 0;
    if (file->info.pchBuffer) {
        // What is buffered goes first: with 100 bytes left and 300 asked for, 100 are copied here
        // and the other 200 go from disk straight into the caller's memory, not through the I/O
        // buffer.
        LONG buffered = LONG(file->info.pchEndRead - file->info.pchNext);
        if (buffered > count) buffered = count;
        if (buffered > 0) {
            std::memcpy(buffer, file->info.pchNext, size_t(buffered));
            file->info.pchNext += buffered;
            done = buffered;
        }
        if (done == count) return done;
        DropBuffer(*file, LogicalPosition(*file));
    }
    bool failed = false;
    ssize_t n = ReadFully(file->fd, buffer + done, size_t(count - done), file->info.lDiskOffset, failed);
    // An error counts as failure only if nothing was delivered; otherwise the caller gets the
    // short count.
    if (failed && n == 0 && done == 0) return -1;
    file->info.lDiskOffset += LONG(n);
    if (file->info.pchBuffer) DropBuffer(*file, file->info.lDiskOffset);
    return done + LONG(n);
}

LONG mmioWrite(HMMIO file, const char* data, LONG count) {
    if (!file || !data || count < 0) return -1;
    // Not the disk offset, which a filled buffer has moved ahead of where the caller stands.
    int64_t position = LogicalPosition(*file);
    size_t done = 0;
    while (done < size_t(count)) {
        ssize_t n = pwrite(file->fd, data + done, size_t(count) - done, off_t(position) + off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    if (done == 0 && count > 0) return -1;
    // Dropping the buffer keeps later reads from returning bytes this write replaced. When nothing
    // could be written, the return above leaves buffer and position as they were.
    DropBuffer(*file, position + int64_t(done));
    return LONG(done);
}

UINT mmioSetBuffer(HMMIO file, char* buffer, LONG size, UINT) {
    if (!file || size < 0) return MMIOERR_CANNOTREAD;
    // Taken before the pointers change, since it depends on the old buffer's pchNext and
    // pchBuffer; DropBuffer then applies it to the new one.
    int64_t position = LogicalPosition(*file);
    file->info.pchBuffer = buffer;
    file->info.cchBuffer = buffer ? size : 0;
    file->info.pchEndWrite = buffer ? buffer + size : nullptr;
    DropBuffer(*file, position);
    return MMSYSERR_NOERROR;
}

UINT mmioGetInfo(HMMIO file, MMIOINFO* info, UINT) {
    if (!file || !info) return MMIOERR_CANNOTREAD;
    *info = file->info;
    return MMSYSERR_NOERROR;
}

// A pchNext outside the filled part is ignored, yet the call still succeeds. The end itself is
// accepted and means that all was consumed.
UINT mmioSetInfo(HMMIO file, const MMIOINFO* info, UINT) {
    if (!file || !info) return MMIOERR_CANNOTREAD;
    // Only the caller's progress through the buffer is taken back.
    if (info->pchNext >= file->info.pchBuffer && info->pchNext <= file->info.pchEndRead)
        file->info.pchNext = info->pchNext;
    return MMSYSERR_NOERROR;
}

UINT mmioAdvance(HMMIO file, MMIOINFO* info, UINT) {
    if (!file) return MMIOERR_CANNOTREAD;
    if (!file->info.pchBuffer) return MMIOERR_UNBUFFERED;
    // Reading goes on from the disk offset, not from pchNext, so bytes not yet consumed are passed
    // over.
    int64_t position = file->info.lDiskOffset;
    bool failed = false;
    // Positions stay 32-bit: nothing beyond 2^31 - 1 is read.
    int64_t room = int64_t(INT32_MAX) - position;
    // For example, 100 bytes short of the limit, a 4096-byte buffer asks for only 100.
    size_t want = size_t(room < file->info.cchBuffer ? room : file->info.cchBuffer);
    ssize_t n = ReadFully(file->fd, file->info.pchBuffer, want, off_t(position), failed);
    file->info.lBufOffset = LONG(position);
    file->info.pchNext = file->info.pchBuffer;
    // At the end of the file n is 0 and pchEndRead equals pchBuffer, with a success result. After
    // an error, the bytes that did arrive are kept and reported too.
    file->info.pchEndRead = file->info.pchBuffer + n;
    file->info.lDiskOffset = LONG(position + n);
    if (info) *info = file->info;
    return failed ? MMIOERR_CANNOTREAD : MMSYSERR_NOERROR;
}

// With `whole`, a file above `limit` is refused and one that ends before its reported size is an
// error. Without it, at most the first `limit` bytes are returned: a 1000-byte file with a limit
// of 64 gives 64. A result other than Read leaves `bytes` empty and errno set.
FileRead ReadFileBytes(const char* name, size_t limit, bool whole, std::vector<unsigned char>* bytes,
                       std::string* problem) {
    bytes->clear();
    // Opened without blocking, so that a FIFO without a writer is refused rather than waited on.
    int fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // Saved first, because building the message may change errno.
        const int error = errno;
        *problem = std::string(name) + ": " + std::strerror(error);
        errno = error;
        return FileRead::Missing;
    }
    struct stat info {};
    FileRead result = FileRead::Read;
    int error = 0;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = S_ISDIR(info.st_mode) ? EISDIR : ENODEV;
        *problem = std::string(name) + (S_ISDIR(info.st_mode) ? ": is a directory" : ": not a regular file");
        result = FileRead::NotRegular;
    } else if (whole && uint64_t(info.st_size) > limit) {
        *problem = std::string(name) + ": too large (" + std::to_string(info.st_size) + " bytes)";
        result = FileRead::TooLarge;
    } else {
        size_t size = whole ? size_t(info.st_size) : std::min(limit, size_t(info.st_size));
        try {
            bytes->resize(size);
        } catch (const std::bad_alloc&) {
            *problem = std::string(name) + ": out of memory";
            result = FileRead::OutOfMemory;
        }
        size_t got = 0;
        while (result == FileRead::Read && got < bytes->size()) {
            ssize_t n = ::read(fd, bytes->data() + got, bytes->size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (!whole && n == 0) break;  // shorter than its size said: what is there
                error = n < 0 ? errno : EIO;
                *problem = std::string(name) + ": cannot be read";
                result = FileRead::Unreadable;
                break;
            }
            got += size_t(n);
        }
        bytes->resize(std::min(got, bytes->size()));
    }
    ::close(fd);
    if (result != FileRead::Read) bytes->clear();
    if (result == FileRead::OutOfMemory) error = ENOMEM;
    if (result == FileRead::TooLarge) error = EFBIG;
    // Set last, since close and the string work above may overwrite errno.
    if (result != FileRead::Read) errno = error;
    return result;
}
