/*
 * Fills a rectangle with one palette index, which is looked up when the colour or the director's
 * colorVersion changes, so that Draw never has to search.
 */
#include "render/render_solid.h"

#include "render/director.h"

jRenderSolid::jRenderSolid(const RECT* r) : color{0, 0, 0, 0}, colorIndex(0), seenVersion(-1) {
    SetObjectID("RSOL");
    opaque = true;
    if (r) rect = hitRect = *r;
}

void jRenderSolid::SetColor(const RGBQUAD* c) {
    if (!c) return;
    color = *c;
    if (!director) return;
    colorIndex = director->FindClosestRGB(&color);
    // Noting the version spares the next ColorChange a second search in the same palette.
    seenVersion = director->colorVersion;
    director->Invalidate(&rect, 1, 0);
}

void jRenderSolid::SetColor(unsigned char red, unsigned char green, unsigned char blue) {
    // RGBQUAD stores blue first: pure red (255, 0, 0) becomes {0, 0, 255, 0}.
    RGBQUAD c{blue, green, red, 0};
    SetColor(&c);
}

void jRenderSolid::Added() { ColorChange(); }

void jRenderSolid::ColorChange() {
    if (!director || director->colorVersion == seenVersion) return;
    colorIndex = director->FindClosestRGB(&color);
    seenVersion = director->colorVersion;
    director->Invalidate(&rect, 1, 0);
}

void jRenderSolid::Draw(const RECT* rects, int count) {
    if (director) director->Fill(colorIndex, rects, count);
}
