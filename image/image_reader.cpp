// The shared parts of the picture file readers.
#include "image/image_reader.h"

#include <algorithm>
#include <cstdio>
#include <new>

// Supplies the steps picture readers share: starting a header read, holding the palette, checking
// a frame before it is drawn and reporting damage. BeginHeader zeroes header.frames and a reader
// sets it again once its header is good, so BeginFrame can tell from that count whether a header
// must be read first. Writing, transparency and translation just report an error here unless a
// reader overrides them.
jImageReader::jImageReader() : headerStart(0) {}

jImageReader::~jImageReader() {
    if (isOpen) Close();
}

bool jImageReader::Refuse(int code, const char* why) {
    if (!why) return ReportOnce(code, fileName);
    char text[MessageBufferSize];
    std::snprintf(text, sizeof text, "%s: %s", fileName ? fileName : "", why);
    return ReportOnce(code, text);
}

void jImageReader::ReportDamage(int code) {
    if (code == jErrFileRead)
        Refuse(code, "its data ends early: shown as far as it goes");
    else
        ReportOnce(code, fileName);
}

// Clears header.frames, so a caller that derives `again` from it must do so before this call. A
// first read seeks by 0 from the current position, which yields the offset to pass as `at` next
// time.
long jImageReader::BeginHeader(bool again, long at) {
    header.frames = 0;
    BeginReports();
    if (!isOpen) {
        Refuse(jErrFileRead);
        return -1;
    }
    return again ? Seek(at, jSeekStart) : Seek(0, jSeekCurrent);
}

RGBQUAD* jImageReader::PaletteTable() {
    if (!paletteMemory) {
        paletteMemory.reset(new (std::nothrow) RGBQUAD[256]());
        if (!paletteMemory) Refuse(jErrOutOfMemory);
    }
    return paletteMemory.get();
}

void jImageReader::ShowPalette(RGBQUAD* table) {
    current.palette = table;
    current.paletteChanged = table ? 1 : 0;
}

// Returns -1 on failure, 0 when nothing is left to draw, and 1 when the caller must draw the part
// in `v`.
int jImageReader::BeginFrame(int x, int y, const RECT* clip, Visible& v) {
    if (header.frames == 0 && !ReadHeader()) return -1;
    if (!targetInfo) {
        Error(jErrBitmap, fileName);
        return -1;
    }
    // The one check every still picture passes before it decodes: its pixels at its own depth
    // (a reader that decodes the whole picture holds that much).
    const int bits = std::max(1, current.bitCount * std::max<int>(1, current.planes));
    // Bits round up to whole bytes: 4 planes of 1 bit count as 1 byte per pixel, 3 planes of 8
    // bits as 3.
    if (!FitsBudgetAlone(PictureBytes(header.width, header.height) * uint64_t((bits + 7) / 8))) return -1;
    if (!VisiblePart(x, y, clip, v)) return 0;
    if (!TargetAccepts()) return -1;
    return DrawDitheredPart(x, y, v) ? 0 : 1;
}

long jImageReader::SeekPicture(long pixelOffset) {
    if (!isOpen) return -1;
    // Without a header the offset means nothing yet, so the position stays put and the call still
    // succeeds.
    if (header.frames) Seek(pixelOffset, jSeekStart);
    return 0;
}

int jImageReader::WriteHeader() {
    Error(jErrNotImplemented, nullptr);
    return 0;
}

long jImageReader::WriteFrame(int, int, const RECT*) {
    Error(jErrNotImplemented, nullptr);
    return 0;
}

void jImageReader::ColorChange() {}

void jImageReader::SetTransparent(int) { Error(jErrNotImplemented, nullptr); }

void jImageReader::SetTransparentColor(unsigned long) { Error(jErrNotImplemented, nullptr); }

void jImageReader::SetTranslate(int) { Error(jErrNotImplemented, nullptr); }
