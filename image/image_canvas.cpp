// The canvas the animation readers draw from.
#include "image/image_canvas.h"

#include <algorithm>
#include <new>

jImageCanvas::jImageCanvas() : decodedFrame(-1), seeking(0), refused(false) {}

// With the frame count at 0 alone, the next draw would try the header again; `refused` is what
// makes ReadHeader turn back quietly.
bool jImageCanvas::Refused(int code, const char* why) {
    refused = true;
    header.frames = 0;
    return Refuse(code, why);
}

bool jImageCanvas::NewCanvas(int width, int height) {
    // The old canvas goes first, so after a false return there is none, never one of the wrong
    // size.
    canvas.reset();
    if (!WithinBudget(PictureBytes(width, height))) return false;
    std::unique_ptr<jBitmap> made(new (std::nothrow) jBitmap(width, height, 8));
    if (!made || made->bits == made->stubPixel) return false;
    canvas = std::move(made);
    if (target) canvas->SetTopDown(target->topDown);
    canvas->transparentColor = current.transparentColor;
    canvas->SetTransparent(current.transparent);
    canvas->SetTranslate(current.translate);
    return true;
}

void jImageCanvas::TakeAutoColor() {
    if (!(header.flags & jImageAutoColor) || !canvas) return;
    // Taken once: setting it clears the automatic flags; the transparency stays as it was.
    const int16_t was = current.transparent;
    // This class's setter passes the colour on to the canvas as well.
    SetTransparentColor(canvas->topRow[0]);
    SetTransparent(was);
}

void jImageCanvas::DrawCanvas(int x, int y, int64_t left, int64_t top, int64_t right, int64_t bottom) {
    if (!target || !canvas) return;
    // Worked in 64 bits, so x plus the width cannot overflow. A canvas 320 wide at x = -20 on a
    // target 640 wide, with a clip as wide as the target, gives left 0, right 300 and sx 20: the
    // copy starts at the canvas's column 20.
    left = std::max<int64_t>({left, x, 0});
    top = std::max<int64_t>({top, y, 0});
    right = std::min<int64_t>({right, int64_t(x) + canvas->width, target->width});
    bottom = std::min<int64_t>({bottom, int64_t(y) + canvas->height, target->height});
    if (left >= right || top >= bottom) return;
    const RECT r{int16_t(left), int16_t(top), int16_t(right), int16_t(bottom)};
    const int sx = int(left - x), sy = int(top - y);
    // The low bit picks the X blitters, the next one the T blitters, both together BlitTX.
    switch (canvas->flags & 3) {
        case 0: canvas->BlitS(target, &r, sx, sy); break;
        case 1: canvas->BlitX(target, &r, sx, sy); break;
        case 2: canvas->BlitTS(target, &r, sx, sy); break;
        default: canvas->BlitTX(target, &r, sx, sy); break;
    }
}

void jImageCanvas::SeekTo(int64_t at) {
    // Inside the loaded block only the pointer moves, and `position` is set by hand because Seek
    // is bypassed. With blockPos 1000 and 512 bytes loaded, 1000 to 1512 are reached this way and
    // 1513 goes through Seek.
    if (at >= blockPos && at <= int64_t(blockPos) + (blockEnd - blockStart)) {
        readPtr = blockStart + (at - blockPos);
        position = int32_t(at);
        return;
    }
    Seek(long(at), jSeekStart);
}

int jImageCanvas::SetBitmap(jBitmap* bitmap) {
    jImage::SetBitmap(bitmap);
    if (!bitmap) return 1;
    if (bitmap->bitCount != 8 || bitmap->planes != 1) {
        Error(jErrBitmap, "Bitmap wrong format");
        return 0;
    }
    if (canvas) canvas->SetTopDown(bitmap->topDown);
    return 1;
}

void jImageCanvas::ColorChange() {
    if (current.translate && target && canvas) translateActive = int16_t(canvas->ComputeTranslate(target));
}

void jImageCanvas::SetTransparent(int on) {
    jImage::SetTransparent(on);
    if (canvas) canvas->SetTransparent(on);
}

void jImageCanvas::SetTransparentColor(unsigned long color) {
    jImage::SetTransparentColor(color);
    if (canvas) canvas->SetTransparentColor(color);
}

int jImageCanvas::IsTransparentColor(const RECT* area) { return canvas ? canvas->IsTransparentColor(area) : 0; }

void jImageCanvas::SetTranslate(int on) {
    jImage::SetTranslate(on);
    if (canvas) canvas->SetTranslate(on);
    current.paletteChanged = on ? 0 : 1;
}

void jImageCanvas::SetVideoDirect(int) { Error(jErrNotImplemented, "SetVideoDirect()"); }
