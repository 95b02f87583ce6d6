/// \file
/// Buffered file I/O in the style of the multimedia file services: a file handle reads whole
/// blocks into a buffer the caller provides and reports how far the buffer was filled.
#pragma once

#include "platform/types.h"

///@{
/// Open flags (the values callers pass are kept; sharing modes are accepted and ignored).
constexpr DWORD MMIO_READ = 0x0000;
constexpr DWORD MMIO_WRITE = 0x0001;
constexpr DWORD MMIO_READWRITE = 0x0002;
constexpr DWORD MMIO_COMPAT = 0x0000;
constexpr DWORD MMIO_EXCLUSIVE = 0x0010;
constexpr DWORD MMIO_DENYWRITE = 0x0020;
constexpr DWORD MMIO_DENYREAD = 0x0030;
constexpr DWORD MMIO_DENYNONE = 0x0040;
constexpr DWORD MMIO_CREATE = 0x1000;
constexpr DWORD MMIO_RWMODE = 0x0003;
///@}

/// mmioAdvance direction: fill the buffer for reading.
constexpr UINT MMIO_READ_ADVANCE = 0x0000;

///@{
/// Results (0 is success).
constexpr UINT MMSYSERR_NOERROR = 0;
constexpr UINT MMIOERR_CANNOTOPEN = 257;
constexpr UINT MMIOERR_CANNOTREAD = 260;
constexpr UINT MMIOERR_CANNOTWRITE = 261;
constexpr UINT MMIOERR_CANNOTSEEK = 262;
constexpr UINT MMIOERR_UNBUFFERED = 265;
///@}

/// The state of a buffered file, as mmioGetInfo hands it out and mmioAdvance fills it.
struct MMIOINFO {
    DWORD dwFlags;      ///< the open flags
    UINT wErrorRet;     ///< why mmioOpen failed (MMIOERR_*)
    LONG cchBuffer;     ///< size of the I/O buffer
    char* pchBuffer;    ///< start of the I/O buffer
    char* pchNext;      ///< next byte to read or write
    char* pchEndRead;   ///< one past the last byte read into the buffer
    char* pchEndWrite;  ///< one past the last byte that may be written
    LONG lBufOffset;    ///< file position of pchBuffer
    LONG lDiskOffset;   ///< file position of the next read from disk
    HMMIO hmmio;        ///< the file this state belongs to
};

/// Opens a regular file; null when it cannot be opened (directories, devices and pipes are
/// refused so that reading never blocks). `info` may be null; on failure its wErrorRet is set.
HMMIO mmioOpen(const char* name, MMIOINFO* info, DWORD flags);
/// Closes the file and frees the handle; MMSYSERR_NOERROR, or MMIOERR_CANNOTWRITE when the
/// close failed. `flags` is not used.
UINT mmioClose(HMMIO file, UINT flags);

/// Seeks relative to 0 start, 1 current, 2 end; returns the new position or -1.
LONG mmioSeek(HMMIO file, LONG offset, int origin);
/// Copies up to `count` bytes from the position (through the buffer); the number read, 0 at
/// the end, -1 on failure.
LONG mmioRead(HMMIO file, char* buffer, LONG count);
/// Writes `count` bytes at the position; the number written, or -1.
LONG mmioWrite(HMMIO file, const char* data, LONG count);

/// Makes `buffer` the file's I/O buffer (null: unbuffered). Data buffered before is dropped;
/// the file position stays.
UINT mmioSetBuffer(HMMIO file, char* buffer, LONG size, UINT flags);
/// Copies the file's state (its buffer pointers) into `info`, for reading the buffer directly.
UINT mmioGetInfo(HMMIO file, MMIOINFO* info, UINT flags);
/// Hands back how far the caller has read in the buffer (pchNext); nothing else is taken.
UINT mmioSetInfo(HMMIO file, const MMIOINFO* info, UINT flags);

/// Refills the whole I/O buffer from the file position after its current contents; pchEndRead
/// tells how much arrived (less than the buffer at the end of the file).
UINT mmioAdvance(HMMIO file, MMIOINFO* info, UINT flags);
