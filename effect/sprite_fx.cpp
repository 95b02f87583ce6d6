#include "effect/sprite_fx.h"

#include <algorithm>
#include <ctime>
#include <new>

#include "core/rect.h"
#include "effect/effect_blind.h"
#include "effect/effect_explode.h"
#include "effect/effect_palette.h"
#include "effect/effect_radial.h"
#include "effect/effect_weave.h"
#include "effect/effect_wipe.h"
#include "effect/internal/piece_changes.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "render/director.h"

namespace {

const int16_t defaultTypes[jSpriteFX::ChoiceEntries] = {1, 2, 3, 4, 5, 6, 7, 4, 15, 16, 17, 8, 0, 0, 0};
const int16_t defaultPaths[jSpriteFX::ChoiceEntries] = {1, 2, 4, 8, 16, 32, 5, 6, 9, 10, 17, 18, 33, 34, 0};

// The effect of each transition type; a type that is not listed has none.
struct EffectKind {
    int16_t type;
    jEffect* (*make)();
};
template <class Effect>
jEffect* Make() {
    return new (std::nothrow) Effect;
}
const EffectKind effectKinds[] = {
    {jFXCut, Make<jEffectWipe>},
    {jFXWipe, Make<jEffectWipe>},
    {jFXSlide, Make<jEffectWipe>},
    {jFXSplitBlind, Make<jEffectBlind>},
    {jFXBlind, Make<jEffectBlind>},
    {jFXWeave, Make<jEffectWeave>},
    {jFXWeaveWave, Make<jEffectWeave>},
    {jFXExplode, Make<jEffectExplode>},
    {jFXSweep1, Make<jEffectRadial>},
    {jFXSweep2, Make<jEffectRadial>},
    {jFXSweep4, Make<jEffectRadial>},
    {jFXPaletteFade, Make<jEffectPalette>},
};

// A wipe along one of these paths opens or closes like a pair of doors: the split blind's work.
bool IsDoorPath(int path) { return path == 17 || path == 18 || path == 33 || path == 34; }

const EffectKind* KindOf(int type) {
    for (const EffectKind& k : effectKinds)
        if (k.type == type) return &k;
    return nullptr;
}

constexpr int trimmedPieces = 8;

// `piece` less what `earlier` covers of it across its whole width or height: a band that
// earlier spans from edge to edge is cut off the top, bottom, left or right.
RECT TrimmedBy(RECT piece, const RECT& earlier) {
    if (IsEmpty(piece) || IsEmpty(earlier) || !Overlaps(piece, earlier)) return piece;
    if (earlier.left <= piece.left && earlier.right >= piece.right) {
        if (earlier.top <= piece.top) piece.top = std::min(piece.bottom, earlier.bottom);
        else if (earlier.bottom >= piece.bottom) piece.bottom = std::max(piece.top, earlier.top);
    } else if (earlier.top <= piece.top && earlier.bottom >= piece.bottom) {
        if (earlier.left <= piece.left) piece.left = std::min(piece.right, earlier.right);
        else if (earlier.right >= piece.right) piece.right = std::max(piece.left, earlier.left);
    }
    return piece;
}

// Draws `sprite` where its pieces meet the rectangles. Pieces that overlap (the explosion's
// four bands do) are trimmed by the earlier ones, so that no pixel is drawn twice by the same
// sprite: the result is the same, as a sprite draws the same pixel the same way each time.
void DrawPieces(jSprite* sprite, const RECT* pieces, int pieceCount, const RECT* rects, int count) {
    if (!sprite || !pieces || pieceCount <= 0) return;
    RECT trimmed[trimmedPieces];
    const bool trim = pieceCount <= trimmedPieces;
    for (int k = 0; k < pieceCount; ++k) {
        RECT piece = pieces[k];
        if (trim) {
            for (int e = 0; e < k; ++e) piece = TrimmedBy(piece, trimmed[e]);
            trimmed[k] = piece;
        }
        if (IsEmpty(piece)) continue;
        for (int i = 0; i < count; ++i) {
            if (!Overlaps(rects[i], piece)) continue;
            const RECT part = Intersection(rects[i], piece);
            sprite->Draw(&part, 1);
        }
    }
}

int16_t ClampDuration(int duration) { return int16_t(std::clamp(duration, 0, 32767)); }

// The time of day makes every run different; on the virtual clock the scene's own time is the
// seed, so that a run on it repeats to the pixel.
uint32_t FirstSeed() { return VirtualClockEnabled() ? uint32_t(timeGetTime()) : uint32_t(std::time(nullptr)); }

}  // namespace

jSpriteFX::jSpriteFX()
    : params(&record), record{}, effect(nullptr), pending(0), randomState(FirstSeed()) {
    SetObjectID("SFX ");
    std::copy(defaultTypes, defaultTypes + ChoiceEntries, typeChoices);
    std::copy(defaultPaths, defaultPaths + ChoiceEntries, pathChoices);
}

jSpriteFX::jSpriteFX(jSprite* from, jSprite* to, jFXType type, jFXPath path, int duration) : jSpriteFX() {
    Transition(from, to, type, path, duration);
}

jSpriteFX::jSpriteFX(const jSpriteFX& source)
    : jObject(), jSpriteGroup(), params(&record), record{}, effect(nullptr), pending(0), randomState(source.randomState) {
    SetObjectID("SFX ");
    Copy(source);
    std::copy(source.typeChoices, source.typeChoices + ChoiceEntries, typeChoices);
    std::copy(source.pathChoices, source.pathChoices + ChoiceEntries, pathChoices);
}

jSpriteFX& jSpriteFX::operator=(const jSpriteFX& source) {
    if (&source == this) return *this;
    Copy(source);
    std::copy(source.typeChoices, source.typeChoices + ChoiceEntries, typeChoices);
    std::copy(source.pathChoices, source.pathChoices + ChoiceEntries, pathChoices);
    return *this;
}

jSpriteFX::~jSpriteFX() { ReleaseEffect(); }

int jSpriteFX::Random() {
    randomState = randomState * 1103515245u + 12345u;
    return int((randomState >> 16) & 0x7FFF);
}

int16_t jSpriteFX::Choose(const int16_t* choices) {
    int count = 0;
    while (count < ChoiceEntries && choices[count] != 0) ++count;
    return count == 0 ? int16_t(0) : choices[Random() % count];
}

void jSpriteFX::ReleaseEffect() {
    jEffect* held = effect;
    effect = nullptr;
    if (held && --held->useCount <= 0) delete held;
}

void jSpriteFX::SetEffect(jEffect* newEffect) {
    if (newEffect == effect) return;
    if (newEffect) ++newEffect->useCount;  // first, in case the old one holds the new one
    ReleaseEffect();
    effect = newEffect;
}

void jSpriteFX::SetGrainSize(int pixels) { record.grainSize = int16_t(std::clamp(pixels, -32768, 32767)); }
void jSpriteFX::SetIntervals(int count) { record.intervals = int16_t(std::clamp(count, -32768, 32767)); }
void jSpriteFX::SetFrameRate(int milliseconds) { record.frameRate = int16_t(std::clamp(milliseconds, -32768, 32767)); }

void jSpriteFX::Transition(jSprite* from, jSprite* to, jFXType type, jFXPath path, int duration) {
    // One sprite into itself: it takes part as the to-sprite only, so it is back at the end.
    jRenderList* place = from ? from->renderList : nullptr;
    if (from && from == to) from = nullptr;
    record.fromSprite = from;
    record.toSprite = to;
    record.type = type;
    record.path = path;
    record.duration = ClampDuration(duration);
    if (record.type == jFXRandom) record.type = Choose(typeChoices);
    if (record.path == 0) record.path = Choose(pathChoices);

    const int16_t kind = record.type;
    if (kind == jFXCustom) {
        if (!effect) Error(jErrValueOutOfRange, "SetEffect");
    } else {
        const EffectKind* found = KindOf(kind == jFXWipe && IsDoorPath(record.path) ? int(jFXSplitBlind) : int(kind));
        jEffect* made = found ? found->make() : nullptr;
        if (found && !made) Error(jErrOutOfMemory, nullptr);
        // Types past the table's last (above 20) are passed over without a word.
        if (!found && kind > 0 && kind < jFXCustom) Error(jErrNotImplemented, "Effect");
        // A type without an effect leaves none set, so that nothing begins.
        SetEffect(made);
    }

    if (!renderList && place) place->Add(this);
    if (from) {
        if (from->renderList) from->renderList->Remove(from);
        AddSprite(from);
    }
    if (to) {
        if (to->renderList) to->renderList->Remove(to);
        AddSprite(to);
    }
    pending = 1;
    if (renderList) BeginTransition();
}

void jSpriteFX::FadeTo(unsigned char red, unsigned char green, unsigned char blue, int duration) {
    StartFade(red, green, blue, duration, jFXRight);
}

void jSpriteFX::FadeFrom(unsigned char red, unsigned char green, unsigned char blue, int duration) {
    StartFade(red, green, blue, duration, jFXLeft);
}

void jSpriteFX::StartFade(unsigned char red, unsigned char green, unsigned char blue, int duration, jFXPath path) {
    record.type = jFXPaletteFade;
    record.path = path;
    record.duration = ClampDuration(duration);
    jEffect* fade = new (std::nothrow) jEffectPalette(red, green, blue);
    if (!fade) Error(jErrOutOfMemory, nullptr);
    SetEffect(fade);
    pending = 1;
    if (renderList) BeginTransition();
}

void jSpriteFX::BeginTransition() {
    if (!effect) return;  // nothing begins without an effect; Done still ends the request
    ViewSize(1, 1);       // the rectangle set below stays, instead of the members' bounding box
    jSprite* from = record.fromSprite;
    jSprite* to = record.toSprite;
    jSprite* lead = from ? from : to;
    if (lead) {
        // Position and z are set directly: a Move would drag the members along.
        POINT at = lead->GetPosition();
        posX = at.x;
        posY = at.y;
        if (zLevel != lead->zLevel) {
            zLevel = lead->zLevel;
            if (renderList) renderList->ChangeZ(this);
            SetHitDepth(hitDepth);
        }
        rect = from && to ? Bounds(from->rect, to->rect) : lead->rect;
    }
    hitRect = rect;
    effect->Initialize(this);
    effect->lastStepTime = lastTime;
    if (effect->stepInterval < interval || interval == 0) interval = effect->stepInterval;
    if (interval == 0) interval = 1;  // an effect that has nothing to do still ends at the next cycle
    record.running = 1;
    if (director && !(flags & jSpriteHidden)) director->Invalidate(&rect, 1, 0);
}

void jSpriteFX::Added() {
    jSpriteGroup::Added();
    if (pending && !record.running) BeginTransition();
}

void jSpriteFX::RemoveSprite(jSprite* sprite) {
    if (sprite && sprite == record.fromSprite) {
        record.fromSprite = nullptr;
        if (effect) effect->fromSprite = nullptr;
    }
    if (sprite && sprite == record.toSprite) {
        record.toSprite = nullptr;
        if (effect) effect->toSprite = nullptr;
    }
    jSpriteGroup::RemoveSprite(sprite);
}

void jSpriteFX::Cycle(DWORD late) {
    if (flags & jSpritePaused) return;
    jSpriteGroup::Cycle(late);
    if (!effect || !record.running) return;
    DWORD elapsed = lastTime - effect->lastStepTime;
    if (elapsed >= effect->stepInterval) {
        effect->lastStepTime = lastTime;
        RememberLists();
        effect->Cycle(elapsed - effect->stepInterval);
        if (director && effect->listsChanged && !(flags & jSpriteHidden)) InvalidateChanges();
        elapsed = 0;
    }
    if (!effect || effect->stepInterval == 0) {
        Done();
        return;
    }
    if (effect->stepInterval - elapsed < interval) interval = effect->stepInterval - elapsed;
}

DWORD jSpriteFX::Due(DWORD elapsed) const {
    DWORD wait = jSpriteGroup::Due(elapsed);
    if (effect && record.running && effect->stepInterval != 0)
        wait = std::min(wait, Until(effect->lastStepTime + effect->stepInterval, lastTime + elapsed));
    return wait;
}

void jSpriteFX::RememberLists() {
    auto remember = [](const RECT* list, int count, RECT* kept, int16_t& keptCount) {
        if (count < 0 || count > trackedPieces || (count > 0 && !list)) {
            keptCount = -1;
            return;
        }
        std::copy(list, list + count, kept);
        keptCount = int16_t(count);
    };
    remember(effect->fromRects, effect->fromCount, shownFrom, shownFromCount);
    remember(effect->toRects, effect->toCount, shownTo, shownToCount);
}

void jSpriteFX::InvalidateChanges() {
    // A pixel shows another sprite after the step only where it entered or left some piece.
    // When both lists were tracked, only the parts by which each piece moved are drawn again
    // (and the whole of a piece that came or went); otherwise both sprites' whole areas.
    const bool tracked = shownFromCount >= 0 && shownToCount >= 0 && (effect->fromCount == 0 || effect->fromRects) &&
                         (effect->toCount == 0 || effect->toRects);
    if (!tracked) {
        if (record.fromSprite) director->Invalidate(&record.fromSprite->rect, 1, 0);
        if (record.toSprite) director->Invalidate(&record.toSprite->rect, 1, 0);
        return;
    }
    jPieceChanges changes;
    AddPieceChanges(shownFrom, shownFromCount, effect->fromRects, effect->fromCount, changes);
    AddPieceChanges(shownTo, shownToCount, effect->toRects, effect->toCount, changes);
    RECT box = rect;
    if (changes.full || CheaperAsOne(changes, rowCost, &box)) {
        director->Invalidate(&box, 1, 0);
        return;
    }
    director->Invalidate(changes.parts, changes.count, 0);
}

void jSpriteFX::Draw(const RECT* rects, int count) {
    if ((flags & jSpriteHidden) || !effect || !record.running || !rects) return;
    DrawPieces(record.fromSprite, effect->fromRects, effect->fromCount, rects, count);
    DrawPieces(record.toSprite, effect->toRects, effect->toCount, rects, count);  // over the from-sprite
}

void jSpriteFX::Done() {
    if (!pending && !record.running) return;  // nothing to end: one notification per transition
    interval = 0;
    pending = 0;
    SetEffect(nullptr);
    if (jSprite* from = record.fromSprite) RemoveSprite(from);
    if (jSprite* to = record.toSprite) {
        RemoveSprite(to);
        if (renderList) renderList->Add(to);
    }
    record.running = 0;
    if (renderList) renderList->Remove(this);
    if (notifyWindow) PostMessage(notifyWindow, notifyMessage, notifyParam, reinterpret_cast<LPARAM>(this));
}
