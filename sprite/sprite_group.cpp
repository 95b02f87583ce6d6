#include "sprite/sprite_group.h"

#include <new>

#include "core/rect.h"
#include "render/director.h"

namespace {

jSprite* AsSprite(jRenderer* r) { return dynamic_cast<jSprite*>(r); }

// An empty group's rectangle: it covers nothing.
constexpr RECT noBox{30000, 30000, 0, 0};

}  // namespace

jSpriteGroup::jSpriteGroup() : sprites(new (std::nothrow) jRenderList), scriptInterval(0), lastScriptTime(0) {
    SetObjectID("SGRP");
    if (!sprites) Error(jErrOutOfMemory, nullptr);
    interval = 1;  // cycled at every director cycle; the members keep their own timing
    flags |= jSpriteLoop;
    rect = hitRect = noBox;
}

jSpriteGroup::jSpriteGroup(const char* fileName) : jSpriteGroup() {
    SetObjectID("SGRP");
    if (!fileName) return;
    jFile file;
    if (!file.Open(fileName, jOpenFlags(0))) return;
    LoadFromScript(&file);
    file.Close();
}

jSpriteGroup::~jSpriteGroup() {
    delete sprites;  // releases the members: each is destroyed unless held elsewhere
    sprites = nullptr;
}

void jSpriteGroup::AddSprite(jSprite* sprite) {
    if (sprites && sprites->Add(sprite)) ComputeBoundBox();
}

void jSpriteGroup::RemoveSprite(jSprite* sprite) {
    if (!sprites) return;
    sprites->Remove(sprite);
    ComputeBoundBox();
}

jRenderer* jSpriteGroup::Pick(int x, int y, int width, int height) {
    return sprites ? sprites->Pick(x, y, width, height) : nullptr;
}

jSprite* jSpriteGroup::PickSprite(int x, int y, int width, int height) {
    return sprites ? sprites->PickSprite(x, y, width, height) : nullptr;
}

void jSpriteGroup::ComputeBoundBox() {
    if (viewWidth != 0) return;
    RECT box = noBox;
    if (sprites) {
        jRenderList::Walk walk(*sprites);
        while (jRenderer* member = walk.Next()) box = Bounds(box, member->rect);
    }
    // The hit rectangle follows, so that the director's picking finds the group and looks
    // into its members.
    rect = hitRect = box;
}

void jSpriteGroup::Move(int x, int y, int z) {
    int dx = x - posX, dy = y - posY;
    if (sprites && (dx != 0 || dy != 0)) {
        jRenderList::Walk walk(*sprites);
        while (jRenderer* member = walk.Next())
            if (jSprite* sprite = AsSprite(member)) sprite->MoveRel(dx, dy, 0);
    }
    jSprite::Move(x, y, z);
    // The box stands where the members are now (an empty group's box is not shifted into one
    // that covers something).
    ComputeBoundBox();
}

void jSpriteGroup::ViewSize(int width, int height) {
    jSprite::ViewSize(width, height);
    int left = posX - originX, top = posY - originY;
    rect = hitRect = RECT{int16_t(left), int16_t(top), int16_t(left + width), int16_t(top + height)};
}

void jSpriteGroup::Speed(int percent) {
    jSprite::Speed(percent);
    // The group's own interval only polls its members and script: it stays 1 ms whatever the speed.
    interval = 1;
    if (!sprites || percent <= 0) return;
    jRenderList::Walk walk(*sprites);
    while (jRenderer* member = walk.Next())
        if (jSprite* sprite = AsSprite(member)) sprite->Speed(percent);
}

void jSpriteGroup::DropFrames(int on) {
    jSprite::DropFrames(on);
    if (!sprites) return;
    jRenderList::Walk walk(*sprites);
    while (jRenderer* member = walk.Next())
        if (jSprite* sprite = AsSprite(member)) sprite->DropFrames(on);
}

void jSpriteGroup::Loop(int on) {
    jSprite::Loop(on);
    if (!sprites) return;
    jRenderList::Walk walk(*sprites);
    while (jRenderer* member = walk.Next())
        if (jSprite* sprite = AsSprite(member)) sprite->Loop(on);
}

int jSpriteGroup::LoadFromScript(jFile* file) {
    DWORD kept = interval;
    int result = jSprite::LoadFromScript(file);
    scriptInterval = interval;
    interval = kept;
    return result;
}

void jSpriteGroup::Added() {
    if (sprites) sprites->director = director;
    lastScriptTime = lastTime;
    if (sprites) {
        jRenderList::Walk walk(*sprites);
        while (jRenderer* member = walk.Next()) {
            member->director = director;
            member->Added();
            if (walk.CurrentGone()) continue;
            member->ColorChange();
            jSprite* sprite = AsSprite(member);
            if (sprite && !(sprite->GetFlags() & jSpritePaused)) sprite->Play(0);
        }
    }
    if (!(flags & jSpritePaused)) jSprite::Play(0);
}

void jSpriteGroup::Removed() {
    // The members leave the director with the group: image members let go of its back buffer
    // and stop their sound, as they would when removed themselves.
    if (!sprites) return;
    jRenderList::Walk walk(*sprites);
    while (jRenderer* member = walk.Next()) {
        member->Removed();
        if (walk.CurrentGone()) continue;
        member->director = nullptr;
    }
    sprites->director = nullptr;
}

void jSpriteGroup::Hit(jRenderer*) {}

void jSpriteGroup::ColorChange() {
    if (sprites) sprites->ColorChange();
}

void jSpriteGroup::Cycle(DWORD) {
    if (flags & jSpritePaused) return;
    DWORD elapsed = lastTime - lastScriptTime;
    if (script && elapsed >= scriptInterval) {
        lastScriptTime = lastTime;
        DWORD late = elapsed - scriptInterval;
        for (int caughtUp = 0;; ++caughtUp) {
            const int16_t x = posX, y = posY, z = zLevel;
            interval = 0;
            ExecuteScript();
            if (posX != x || posY != y || zLevel != z) {
                // The members follow the script's move by the difference (z is already set).
                const int16_t toX = posX, toY = posY;
                posX = x;
                posY = y;
                Move(toX, toY, -1);
            }
            if (interval != 0) scriptInterval = interval;
            flags &= uint16_t(~jSpriteCatchUp);
            // Bounded like a sprite's catch-up, and none for a zero script interval.
            if (!(flags & jSpriteDropFrames) || (flags & jSpritePaused) || scriptInterval == 0 ||
                late < scriptInterval || caughtUp >= MaxCatchUpSteps)
                break;
            late -= scriptInterval;
            flags |= jSpriteCatchUp;
        }
    }
    if (sprites) {
        const DWORD wait = sprites->Cycle();
        membersTimed = wait != 0;
        membersDueAt = sprites->now + wait;
    }
    interval = 1;
    ComputeBoundBox();
}

DWORD jSpriteGroup::Until(DWORD at, DWORD now) {
    const int32_t left = int32_t(at - now);  // times are compared modulo 2^32
    return left > 0 ? DWORD(left) : 1u;
}

DWORD jSpriteGroup::Due(DWORD elapsed) const {
    const DWORD now = lastTime + elapsed;
    DWORD wait = 0xFFFFFFFFu;  // nothing timed: not waited for
    if (membersTimed) wait = Until(membersDueAt, now);
    if (script) wait = std::min(wait, Until(lastScriptTime + scriptInterval, now));
    return wait;
}

void jSpriteGroup::Draw(const RECT* rects, int count) {
    if ((flags & jSpriteHidden) || !sprites || !rects) return;
    jRenderList::Walk walk(*sprites);
    while (jRenderer* member = walk.Next()) {
        const RECT& area = member->rect;
        // Most members miss a given rectangle: that test comes first.
        for (int i = 0; i < count; ++i) {
            if (!Overlaps(rects[i], area) || !Overlaps(area, rect)) continue;
            const RECT part = Intersection(rects[i], Intersection(area, rect));
            member->Draw(&part, 1);
            if (walk.CurrentGone()) break;
        }
    }
}
