#include "image/image_dcx.h"

#include <algorithm>
#include <cstring>

#include "core/bytes.h"

jImageDCX::jImageDCX() : dcxStart(0), pageCount(0), dcxHeader{}, pageReady(false) {
    SetObjectID("IDCX");
    multiPage = 1;
}

uint32_t jImageDCX::PageOffset(int page) const { return GetLE32(dcxHeader + 4 + 4 * page); }

int jImageDCX::ReadHeader() {
    // Read again, the table is where it was found.
    const long start = BeginHeader(pageCount > 0, dcxStart);
    pageCount = 0;
    pageReady = false;
    std::memset(dcxHeader, 0, sizeof dcxHeader);
    if (start < 0) return 0;
    dcxStart = int32_t(start);
    // A short table ends where the file does.
    const long got = Read(dcxHeader, TableSize);
    if (got < 8 || GetLE32(dcxHeader) != Magic) {
        std::memset(dcxHeader, 0, sizeof dcxHeader);
        return Refuse(jErrFileType, "not a DCX file");
    }
    std::memset(dcxHeader + got, 0, size_t(TableSize - got));
    int pages = 0;
    while (pages < MaxPages && PageOffset(pages) != 0) {
        // Every page must at least hold a PCX header inside the file.
        if (int64_t(dcxStart) + PageOffset(pages) + HeaderSize > fileSize)
            return Refuse(jErrFileType, "DCX with a page beyond the end of the file");
        ++pages;
    }
    if (pages == 0) return Refuse(jErrFileType, "DCX without pages");
    pageCount = int16_t(pages);
    header.frames = pageCount;
    if (SeekFrame(0, jSeekStart) < 0) {
        header.frames = 0;
        return 0;
    }
    return 1;
}

long jImageDCX::SeekFrame(long frame, jSeekFlags how) {
    if (!isOpen) return -1;
    if (pageCount == 0) return current.frame;
    int64_t n = frame;
    if (how == jSeekCurrent)
        n += current.frame;
    else if (how == jSeekEnd)
        n = int64_t(pageCount) - frame;
    if (n < 0 || n >= pageCount) return current.frame;

    const int page = int(n);
    pageReady = false;
    current.frame = page;  // a page that fails is reported once, not on every draw
    if (Seek(long(dcxStart + int64_t(PageOffset(page))), jSeekStart) < 0) return -1;
    const int read = jImagePCX::ReadHeader();
    if (read) imageSource.Set("DCX", imageSource.bits, imageSource.coding);
    header.frames = pageCount;
    current.frame = page;
    // Pages carry no display time: as pages of an animation they get the untimed floor.
    current.frameTime = pageCount > 1 ? UntimedFrameTime : 0;
    if (!read) return -1;
    // The page ends where the next one begins, the last one with the file.
    const int64_t end = page + 1 < pageCount ? int64_t(dcxStart) + PageOffset(page + 1) : int64_t(fileSize);
    ReadEndPalette(end);
    pageReady = true;
    return page;
}

long jImageDCX::ReadFrame(int x, int y, const RECT* clip) {
    if (pageCount == 0 && !ReadHeader()) return -1;
    if (!pageReady) return -1;
    return jImagePCX::ReadFrame(x, y, clip) < 0 ? -1 : current.frame;
}
