// The text sprite: a jTextLayout placed like any sprite, redrawn where it changes.
#include "sprite/sprite_text.h"

#include "core/rect.h"
#include "render/director.h"

jSpriteText::jSpriteText() {
    SetObjectID("STXT");
    rect = hitRect = RECT{0, 0, 0, 0};
}

jSpriteText::jSpriteText(const char* utf8, const jTextStyle& given) : jSpriteText() { Set(utf8, given); }

jSpriteText::~jSpriteText() = default;

int jSpriteText::SetText(const char* utf8) { return Set(utf8, style); }

int jSpriteText::SetStyle(const jTextStyle& given) { return Set(text.c_str(), given); }

namespace {

bool SameColour(const RGBQUAD& a, const RGBQUAD& b) {
    return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue;
}

bool SameStyle(const jTextStyle& a, const jTextStyle& b) {
    return a.font == b.font && a.size == b.size && SameColour(a.color, b.color) && a.align == b.align &&
           a.width == b.width && a.crisp == b.crisp && a.kerning == b.kerning && a.outline == b.outline && SameColour(a.outlineColor, b.outlineColor) &&
           a.shadowX == b.shadowX && a.shadowY == b.shadowY && SameColour(a.shadowColor, b.shadowColor);
}

}  // namespace

int jSpriteText::Set(const char* utf8, const jTextStyle& given) {
    const std::string words = utf8 ? utf8 : "";
    // The first layout is always made, so an empty sprite still has its (empty) box.
    if (words == text && SameStyle(given, style) && !layout.FontFile().empty()) return 1;
    text = words;
    style = given;
    const RECT before = rect;
    const int done = layout.Set(text.c_str(), style);
    if (!done) Error(layout.ProblemCode(), layout.Problem().c_str());
    Place();
    // What it showed and what it shows now, even where the two boxes are the same.
    if (director && !(flags & jSpriteHidden)) InvalidateMove(before, rect);
    return done;
}

RECT jSpriteText::Box() const {
    const int16_t left = int16_t(posX - originX), top = int16_t(posY - originY);
    return RECT{left, top, int16_t(left + layout.boxWidth), int16_t(top + layout.boxHeight)};
}

void jSpriteText::Place() {
    const RECT box = Box();
    rect = hitRect = Offset(layout.bounds, box.left, box.top);
}

void jSpriteText::Move(int x, int y, int z) {
    PlaceAt(x, y, z);
    const RECT before = rect;
    Place();
    if (director && !(flags & jSpriteHidden) && !(before == rect)) InvalidateMove(before, rect);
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
