#include "sprite/sprite_image.h"

#include <algorithm>
#include <new>

#include "core/rect.h"
#include "image/image_bitmap.h"
#include "platform/window.h"
#include "render/director.h"

namespace {

// 100 ms at speed 200 gives 50 ms, at speed 50 gives 200 ms. The product is taken in 64 bits so
// that a long interval does not overflow. The division truncates: 1 ms at speed 200 becomes 0.
DWORD Scaled(DWORD interval, int16_t speed) { return speed == 100 || speed <= 0 ? interval : DWORD(uint64_t(interval) * 100 / DWORD(speed)); }

}  // namespace

jSpriteImage::jSpriteImage() : image(nullptr), useFrameOrigin(1) {
    SetObjectID("SIMG");
    flags |= jSpriteLoop;
}

jSpriteImage::jSpriteImage(const char* fileName) : jSpriteImage() {
    auto* list = new (std::nothrow) jImageBitmap;
    if (!list) {
        Error(jErrOutOfMemory, fileName);
        return;
    }
    if (jImageBitmap::IsScriptName(fileName)) {
        // The list is attached before reading because LoadFromScript passes the image script to
        // the current `image`.
        SetImage(list);
        if (!list->Open(fileName, jOpenFlags(0))) return;
        LoadFromScript(list);
        list->Close();
        // The script leaves its last frame current; the sprite starts at its own frame.
        list->SeekFrame(frame, jSeekStart);
    } else {
        list->Load(fileName, nullptr);
        // Loaded first, so that SetImage finds the picture's header and frame time.
        SetImage(list);
    }
    // Sets the rectangle from the frame's size; a z of -1 leaves the level as it is.
    Move(0, 0, -1);
}

// `image` starts null, so SetImage has nothing to release and just adds one use to the source's
// image. Both sprites then share it.
jSpriteImage::jSpriteImage(const jSpriteImage& source) : jObject(), jSprite(), image(nullptr), useFrameOrigin(source.useFrameOrigin) {
    SetObjectID("SIMG");
    Copy(source);
    SetImage(source.image);
}

jSpriteImage& jSpriteImage::operator=(const jSpriteImage& source) {
    if (&source == this) return *this;
    Copy(source);
    useFrameOrigin = source.useFrameOrigin;
    // When both sprites already show the same image this does nothing, and the use count stays
    // right.
    SetImage(source.image);
    return *this;
}

jSpriteImage::~jSpriteImage() {
    // Let go of the back buffer while still in the director (the list removes us afterwards).
    if (image && director) {
        image->SetBitmap(nullptr);
        image->StopImageAudio();
    }
    SetImage(nullptr);
}

int jSpriteImage::DrawLeft() const {
    // With posX 100, originX 10 and a frame origin of 5 the left edge is 85. The frame origin is
    // the current frame's, so the result can change after a seek.
    return posX - originX - (useFrameOrigin && image ? image->frameInfo->originX : 0);
}

int jSpriteImage::DrawTop() const {
    return posY - originY - (useFrameOrigin && image ? image->frameInfo->originY : 0);
}

void jSpriteImage::SetImage(jImage* newImage) {
    if (newImage == image) return;
    if (image) {
        if (director) {
            image->SetBitmap(nullptr);
            image->StopImageAudio();
        }
        if (--image->useCount <= 0) {
            image->useCount = 0;
            delete image;
        }
    }
    image = newImage;
    if (!image) return;
    ++image->useCount;
    image->ReadHeader();
    image->SetFrameAdvance(0);  // the sprite steps the frames
    if (autoScrollDelay <= 0) interval = Scaled(FrameStep(), speed);
    if (director) image->SetBitmap(director);
}

// Returns true when the director took the frame's colours. Added relies on false to have the image
// translated instead; Cycle ignores the result.
bool jSpriteImage::HandPaletteOver() {
    // A frame that brings colours and wants no translation makes them the director's.
    const jFrameInfo* frameInfo = image->frameInfo;
    if (!director || !frameInfo->paletteChanged || frameInfo->translate || !frameInfo->palette) return false;
    director->SetColors(frameInfo->palette, 0, 256);
    return true;
}

void jSpriteImage::Added() {
    if (!image) return;
    image->SetBitmap(director);
    image->ReadHeader();
    if (!HandPaletteOver()) ColorChange();  // else the image translates to the director's colours
    DWORD step = autoScrollDelay != 0 ? DWORD(uint16_t(autoScrollDelay)) : FrameStep();
    interval = Scaled(step, speed);
    if (!(flags & jSpritePaused)) Play(0);
}

DWORD jSpriteImage::FrameStep() const {
    if (!image) return 0;
    const int32_t time = image->frameInfo->frameTime;
    // A still picture keeps 0 (never cycled); a frame of an animation without a time of its own
    // gets the untimed floor, so that the animation steps and ends.
    return image->imageInfo->frames > 1 ? DWORD(jImage::ShownFrameTime(time)) : DWORD(std::max<int32_t>(time, 0));
}

void jSpriteImage::Removed() {
    if (!image) return;
    image->SetBitmap(nullptr);
    image->StopImageAudio();
}

void jSpriteImage::ColorChange() {
    if (image) image->ColorChange();
}

void jSpriteImage::Play(int) {
    if (image) image->PlayImageAudio();
    jSprite::Play(0);
}

void jSpriteImage::Pause() {
    flags |= jSpritePaused;
    if (image) image->PauseImageAudio();
}

void jSpriteImage::Resume() {
    flags &= uint16_t(~jSpritePaused);
    if (image) image->PlayImageAudio();
}

namespace {

// Runs `read` over the parts of `file` split by END, from its position, until one part held
// keywords of the reader's own (`found` tells) or the file ends.
template <class Read, class Found>
void ReadFirstOwnPart(jFile& file, Read read, Found found) {
    for (;;) {
        const long before = file.GetPosition(file.readPtr);
        read();
        // An unchanged position means the reader consumed nothing, and another round would repeat
        // forever.
        if (found() || !file.isOpen || file.EOFCheck() || file.GetPosition(file.readPtr) == before) return;
    }
}

}  // namespace

int jSpriteImage::LoadFromScript(jFile* file) {
    if (!file || !file->isOpen) return 1;
    const long start = file->GetPosition(file->readPtr);
    // One file carries both scripts: each reader takes its own keywords and passes over the
    // other's. END ends a part for both; a part without keywords of a reader is not its script.
    const int16_t had = script ? script->count : 0;
    ReadFirstOwnPart(*file, [&] { jSprite::LoadFromScript(file); }, [&] { return script && script->count > had; });
    // The image script is looked for from the same start, since its part may come before the
    // sprite's.
    file->Seek(start, jSeekStart);
    if (image && image->HasObjectID("IMAP")) {
        if (auto* list = dynamic_cast<jImageBitmap*>(image))
            ReadFirstOwnPart(*file, [&] { list->LoadFromScript(file); }, [&] { return list->scriptKeywords > 0; });
    }
    return 1;
}

void jSpriteImage::ScrollRel(int dx, int dy) {
    if (dx == 0 && dy == 0) return;
    // Summed as int, so the wrap below works on the full value. Without an image the offset is
    // kept unwrapped.
    int x = scrollX + dx, y = scrollY + dy;
    scrollX = int16_t(x);
    scrollY = int16_t(y);
    if (!image) return;
    int w = image->frameInfo->width, h = image->frameInfo->height;
    if (viewWidth <= 0) {
        viewWidth = int16_t(w);  // scrolling turns tiling on
        viewHeight = int16_t(h);
    }
    // The offset always ends inside the frame (a frame without size has no offset).
    scrollX = int16_t(w > 0 ? ((x % w) + w) % w : 0);
    scrollY = int16_t(h > 0 ? ((y % h) + h) % h : 0);
}

void jSpriteImage::Move(int x, int y, int z) {
    PlaceAt(x, y, z);
    if (!image) return;
    const jFrameInfo* frameInfo = image->frameInfo;
    int left = DrawLeft(), top = DrawTop();
    int w = viewWidth != 0 ? viewWidth : frameInfo->width;
    int h = viewWidth != 0 ? viewHeight : frameInfo->height;
    RECT moved{int16_t(left), int16_t(top), int16_t(left + w), int16_t(top + h)};
    if (!(flags & jSpriteHidden) && director) {
        if (!(moved == rect)) {
            InvalidateMove(rect, moved);
        } else if (viewWidth != 0) {
            director->Invalidate(&moved, 1, 0);
        } else {
            // In place: only what differs from the previous frame is drawn again.
            RECT changed = frameInfo->changed;
            RECT area{int16_t(changed.left + left), int16_t(changed.top + top), int16_t(changed.right + left),
                      int16_t(changed.bottom + top)};
            director->Invalidate(&area, 1, 0);
        }
    }
    rect = hitRect = moved;
}

void jSpriteImage::Draw(const RECT* rects, int count) {
    if ((flags & jSpriteHidden) || !image || !rects) return;
    // A shared image may stand at the frame another sprite asked for.
    if (image->frameInfo->frame != frame) image->SeekFrame(frame, jSeekStart);
    int left = DrawLeft(), top = DrawTop();
    int w = image->frameInfo->width, h = image->frameInfo->height;
    for (int i = 0; i < count; ++i) {
        if (viewWidth == 0) {
            image->ReadFrame(left - scrollX, top - scrollY, &rects[i]);
            continue;
        }
        // A zero step would also keep the loops below from ending.
        if (w <= 0 || h <= 0) continue;  // nothing to tile with
        // Starting at minus the offset covers the window's edge: offset 70, width 100 and view
        // width 150 give tiles at -70, 30 and 130.
        for (int ty = -scrollY; ty < viewHeight; ty += h)
            for (int tx = -scrollX; tx < viewWidth; tx += w) {
                RECT tile{int16_t(left + tx), int16_t(top + ty), int16_t(left + tx + w), int16_t(top + ty + h)};
                if (Overlaps(tile, rects[i])) image->ReadFrame(left + tx, top + ty, &rects[i]);
            }
    }
}

void jSpriteImage::Cycle(DWORD late) {
    if ((flags & jSpritePaused) || !image) return;
    const int32_t frames = image->imageInfo->frames;
    const int16_t loops = image->imageInfo->loops;
    for (int caughtUp = 0;; ++caughtUp) {
        interval = 0;
        if (script)
            ExecuteScript();
        else if (autoScrollX != 0 || autoScrollY != 0)
            ScrollRel(autoScrollX, autoScrollY);
        else
            frame = int32_t(uint32_t(frame) + 1u);

        if (uint32_t(frame) >= uint32_t(std::max<int32_t>(frames, 0))) {
            ++passCount;
            if (passCount < loops || loops == 0 || (flags & jSpriteLoop)) {
                frame = 0;
            } else {
                frame = std::max<int32_t>(frames - 1, 0);
                image->SeekFrame(frame, jSeekStart);
                if (notifyWindow)
                    PostMessage(notifyWindow, notifyMessage, notifyParam, reinterpret_cast<LPARAM>(this));
                break;  // finished: interval stays 0, so it is not cycled again
            }
        }
        image->SeekFrame(frame, jSeekStart);
        if (interval == 0)
            interval = autoScrollDelay > 0 ? DWORD(autoScrollDelay) : FrameStep();
        interval = Scaled(interval, speed);
        flags &= uint16_t(~jSpriteCatchUp);
        if (!(flags & jSpriteDropFrames)) break;
        if (late >= interval && interval != 0 && caughtUp < MaxCatchUpSteps) {
            late -= interval;
            flags |= jSpriteCatchUp;
            continue;
        }
        if (late < interval) interval -= late;  // the next frame comes on time
        break;
    }
    Move(posX, posY, zLevel);
    HandPaletteOver();
}

int jSpriteImage::IsTransparentColor(const RECT* area) { return image && area ? image->IsTransparentColor(area) : 0; }
