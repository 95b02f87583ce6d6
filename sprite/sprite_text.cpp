// The text sprite: a jTextLayout placed like any sprite, redrawn where it changes.
#include "sprite/sprite_text.h"

#include "core/rect.h"
#include "render/director.h"

jSpriteText::jSpriteText() {
    SetObjectID("STXT");
    rect = hitRect = RECT{0, 0, 0, 0};
}

jSpriteText::jSpriteText(const char* utf8, const jTextStyle& given) : jSpriteText() {
    style = given;
    text = utf8 ? utf8 : "";
    Relayout();
}

jSpriteText::~jSpriteText() = default;

int jSpriteText::SetText(const char* utf8) {
    text = utf8 ? utf8 : "";
    return Relayout();
}

int jSpriteText::SetStyle(const jTextStyle& given) {
    style = given;
    return Relayout();
}

RECT jSpriteText::Box() const {
    const int16_t left = int16_t(posX - originX), top = int16_t(posY - originY);
    return RECT{left, top, int16_t(left + layout.boxWidth), int16_t(top + layout.boxHeight)};
}

int jSpriteText::Relayout() {
    const int done = layout.Set(text.c_str(), style);
    if (!done) Error(layout.ProblemCode(), layout.Problem().c_str());
    Move(posX, posY, zLevel);
    return done;
}

void jSpriteText::Move(int x, int y, int z) {
    posX = int16_t(x);
    posY = int16_t(y);
    if (z > 0 && z != zLevel) {
        zLevel = int16_t(z);
        if (renderList) renderList->ChangeZ(this);
    }
    const RECT box = Box();
    const RECT moved = Offset(layout.bounds, box.left, box.top);
    if (director && !(flags & jSpriteHidden) && !(moved == rect && !IsEmpty(moved))) InvalidateMove(rect, moved);
    rect = hitRect = moved;
}

void jSpriteText::Draw(const RECT* rects, int count) {
    if ((flags & jSpriteHidden) || !director) return;
    const RECT box = Box();
    for (int i = 0; i < count; ++i) layout.Paint(director, box.left, box.top, rects[i]);
}

void jSpriteText::ColorChange() {
    // The layout finds its colours again at its next paint; what is shown now has the old ones.
    if (director && !(flags & jSpriteHidden)) director->Invalidate(&rect, 1, 0);
}

int jSpriteText::IsTransparentColor(const RECT* area) {
    if (!area) return 1;
    // From rect's corner to the box's.
    const RECT local = Offset(*area, layout.bounds.left, layout.bounds.top);
    if (pickByBox) return Overlaps(local, RECT{0, 0, layout.boxWidth, layout.boxHeight}) ? 0 : 1;
    return layout.Inked(local) ? 0 : 1;
}
