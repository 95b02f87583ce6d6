#include "sprite/sprite.h"

#include <new>

#include "audio/audio_base.h"
#include "core/rect.h"
#include "render/director.h"
#include "sprite/internal/sprite_pick.h"

namespace {

int16_t Clamp16(long value) { return int16_t(value < -32768 ? -32768 : value > 32767 ? 32767 : value); }

// interval x 100 / percent. A running interval never rounds down to 0 (which would stop the
// sprite for good) and never wraps: it saturates at the largest interval.
DWORD Rescale(DWORD interval, int percent) {
    if (interval == 0) return 0;
    uint64_t scaled = uint64_t(interval) * 100u / uint64_t(percent);
    if (scaled == 0) return 1;
    return scaled > 0xFFFFFFFFu ? 0xFFFFFFFFu : DWORD(scaled);
}

}  // namespace

jSprite::jSprite()
    : userFlags(0),
      lastHitID(0),
      posX(0),
      posY(0),
      originX(0),
      originY(0),
      viewWidth(0),
      viewHeight(0),
      scrollX(0),
      scrollY(0),
      autoScrollX(0),
      autoScrollY(0),
      autoScrollDelay(0),
      hideCount(0),
      speed(100),
      script(nullptr),
      scriptPos(0),
      frame(0),
      passCount(0),
      flags(0),
      sounds(nullptr),
      notifyWindow(nullptr),
      notifyMessage(0),
      notifyParam(0) {
    SetObjectID("SPRT");
    InstallSpritePicker();  // a list can hold sprites from now on
}

jSprite::~jSprite() {
    while (jSoundEntry* entry = sounds) {
        sounds = entry->next;
        if (--entry->audio->useCount == 0) delete entry->audio;
        delete entry;
    }
    ReleaseScript();
}

void jSprite::ReleaseScript() {
    jScript* held = script;
    script = nullptr;
    if (held && --held->useCount == 0) delete held;
}

void jSprite::InvalidateArea(const RECT& r) {
    if (director) director->Invalidate(&r, 1, 0);
}

void jSprite::InvalidateMove(const RECT& from, const RECT& to) {
    // A short step: one rectangle around both costs a few more pixels than the two, but far
    // fewer rows than the strips the second would be split into around the first.
    if (Overlaps(from, to)) {
        InvalidateArea(Bounds(from, to));
    } else {
        InvalidateArea(to);
        InvalidateArea(from);
    }
}

void jSprite::PlaceAt(int x, int y, int z) {
    posX = int16_t(x);
    posY = int16_t(y);
    if (z > 0 && z != zLevel) {
        zLevel = Clamp16(z);
        if (renderList) renderList->ChangeZ(this);
        // The hit range follows z in or out of a list (a list's only renderer is not re-ordered).
        SetHitDepth(hitDepth);
    }
}

void jSprite::Move(int x, int y, int z) {
    int dx = x - posX, dy = y - posY;
    hitRect = Offset(hitRect, dx, dy);
    RECT moved = Offset(rect, dx, dy);
    PlaceAt(x, y, z);
    if (!(flags & jSpriteHidden)) InvalidateMove(rect, moved);
    rect = moved;
}

void jSprite::MoveRel(int dx, int dy, int dz) { Move(posX + dx, posY + dy, zLevel + dz); }

void jSprite::SetOrigin(int x, int y) {
    // The content moves by the change of origin; the area it leaves is redrawn too.
    int dx = x - originX, dy = y - originY;
    originX = int16_t(x);
    originY = int16_t(y);
    if (!(flags & jSpriteHidden)) InvalidateArea(rect);
    rect = Offset(rect, -dx, -dy);
    hitRect = Offset(hitRect, -dx, -dy);
    Move(posX, posY, zLevel);
}

void jSprite::Show() {
    if (hideCount >= 0) return;
    if (++hideCount == 0) {
        flags &= uint16_t(~jSpriteHidden);
        InvalidateArea(rect);
    }
}

void jSprite::Hide() {
    if (hideCount == -32768) return;  // as hidden as it gets; never wraps round to shown
    if (--hideCount == -1) {
        flags |= jSpriteHidden;
        InvalidateArea(rect);
    }
}

void jSprite::ScrollRel(int dx, int dy) {
    scrollX = int16_t(scrollX + dx);
    scrollY = int16_t(scrollY + dy);
}

void jSprite::Scroll(int x, int y) { ScrollRel(x - scrollX, y - scrollY); }

void jSprite::AutoScroll(int dx, int dy, int delay) {
    autoScrollX = int16_t(dx);
    autoScrollY = int16_t(dy);
    if (delay < 0) return;
    autoScrollDelay = Clamp16(delay);
    interval = Rescale(DWORD(autoScrollDelay), speed > 0 ? speed : 100);
}

void jSprite::ViewSize(int width, int height) {
    if (width > 0 && height > 0) {
        viewWidth = Clamp16(width);
        viewHeight = Clamp16(height);
    } else {
        viewWidth = viewHeight = 0;
    }
    Move(posX, posY, zLevel);
}

void jSprite::Play(int start) {
    flags &= uint16_t(~jSpritePaused);
    if (script)
        scriptPos = start < 0 ? int16_t(-1) : Clamp16(start);  // outside the script: finished
    else
        frame = start;
}

void jSprite::Pause() { flags |= jSpritePaused; }

void jSprite::Resume() { flags &= uint16_t(~jSpritePaused); }

void jSprite::Speed(int percent) {
    // The percent is a divisor: 0 and below are refused and change nothing.
    if (percent <= 0) return;
    speed = Clamp16(percent);
    interval = Rescale(interval, speed);
}

void jSprite::DropFrames(int on) {
    if (on)
        flags |= jSpriteDropFrames;
    else
        flags &= uint16_t(~jSpriteDropFrames);
}

void jSprite::Loop(int on) {
    if (on)
        flags |= jSpriteLoop;
    else
        flags &= uint16_t(~jSpriteLoop);
    passCount = 0;
}

void jSprite::NotifyDone(HWND window, unsigned message, unsigned wParam) {
    notifyWindow = window;
    notifyMessage = uint16_t(message);
    notifyParam = uint16_t(wParam);
}

void jSprite::AddSound(jAudio* audio) {
    if (!audio) return;
    auto* entry = new (std::nothrow) jSoundEntry{audio, nullptr};
    if (!entry) {
        Error(jErrOutOfMemory, nullptr);
        return;
    }
    ++audio->useCount;
    jSoundEntry** end = &sounds;
    while (*end) end = &(*end)->next;
    *end = entry;
}

int jSprite::PlaySound(int index, DWORD length, int loops) {
    if (index < 0) return 0;
    jSoundEntry* entry = sounds;
    for (int i = 0; entry && i < index; ++i) entry = entry->next;
    if (!entry) return 0;
    entry->audio->PlayAudio(length, loops);
    return 1;
}

void jSprite::Added() {
    if (!(flags & jSpritePaused)) Play(0);
}

void jSprite::Hit(jRenderer* other) {
    flags |= jSpriteHitPending;
    lastHitID = other ? other->hitID : 0;
}

void jSprite::Cycle(DWORD late) {
    if (flags & jSpritePaused) return;
    // The rectangles still stand where the position was before the steps; the Move at the
    // end carries them from there to wherever the steps put the sprite.
    const int16_t fromX = posX, fromY = posY;
    for (int caughtUp = 0;; ++caughtUp) {
        if (script)
            ExecuteScript();
        else
            frame = int32_t(uint32_t(frame) + 1u);
        flags &= uint16_t(~jSpriteCatchUp);
        // No catch-up for a zero interval (it would never use up the lateness), none past
        // the bound, and none once a step paused the sprite.
        if (!(flags & jSpriteDropFrames) || (flags & jSpritePaused) || interval == 0 || late < interval ||
            caughtUp >= MaxCatchUpSteps)
            break;
        late -= interval;
        flags |= jSpriteCatchUp;
    }
    const int16_t toX = posX, toY = posY;
    posX = fromX;
    posY = fromY;
    Move(toX, toY, zLevel);
}

void jSprite::Copy(const jSprite& source) {
    if (&source == this) return;
    posX = source.posX;
    posY = source.posY;
    originX = source.originX;
    originY = source.originY;
    viewWidth = source.viewWidth;
    viewHeight = source.viewHeight;
    scrollX = source.scrollX;
    scrollY = source.scrollY;
    autoScrollX = source.autoScrollX;
    autoScrollY = source.autoScrollY;
    autoScrollDelay = source.autoScrollDelay;
    hideCount = source.hideCount;
    speed = source.speed;
    frame = source.frame;
    passCount = source.passCount;
    scriptPos = source.scriptPos;
    flags = source.flags;
    userFlags = source.userFlags;
    notifyWindow = source.notifyWindow;
    notifyMessage = source.notifyMessage;
    notifyParam = source.notifyParam;
    for (jSoundEntry* entry = source.sounds; entry; entry = entry->next) AddSound(entry->audio);
    if (source.script) {
        jScript* shared = source.script;
        ++shared->useCount;  // before letting go of our own, which may be the same script
        ReleaseScript();
        script = shared;
    }
}
