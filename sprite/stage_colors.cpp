// The colour table of a stage, from the pictures it shows.
#include "sprite/stage_colors.h"

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <vector>

#include "bitmap/quantize.h"
#include "image/image_bitmap.h"
#include "image/image_formats.h"
#include "render/render_solid.h"

namespace {

// The image maps its frames to the target's colours when asked (SetTranslate).
bool Translates(jImage& image) {
    if (image.HasObjectID("IMAP")) return true;
    const jImageFormat* format = image.fileName ? FindImageFormat(image.fileName) : nullptr;
    return format && format->translates;
}

void CountImage(jImage& image, jColorCounts& counts) {
    if (auto* list = dynamic_cast<jImageBitmap*>(&image)) {
        // Each bitmap once, however many frames are cut from it.
        std::unordered_set<const jBitmap*> seen;
        const jFrameNode* node = list->firstNode;
        for (int32_t i = 0; node && i < list->imageInfo->frames; ++i, node = node->next)
            if (node->bitmap && seen.insert(node->bitmap).second) counts.AddBitmap(*node->bitmap);
        return;
    }
    // A video brings no colours of its own to the stage (its frames are decoded toward the
    // stage's): its first frame is decoded apart for its true colours.
    if (image.HasObjectID("IAVI") && image.CountColors(counts)) return;
    // A reader's frame is not decoded for it (an animation read as it plays may be far larger
    // than the stage): its table's colours count once each.
    if (const RGBQUAD* palette = image.frameInfo->palette) {
        for (int i = 0; i < 256; ++i) counts.Add(palette[i].rgbRed, palette[i].rgbGreen, palette[i].rgbBlue);
        return;
    }
    image.CountColors(counts);
}

bool SameColor(const RGBQUAD& a, const RGBQUAD& b) {
    return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue;
}

bool Holds(const RGBQUAD* table, int entries, const RGBQUAD& color) {
    return std::any_of(table, table + entries, [&](const RGBQUAD& c) { return SameColor(c, color); });
}

// The most solid colours kept apart from the pictures' (more show the nearest entry).
constexpr size_t MostSolidColors = 16;

// The colours a stage table keeps whatever the pictures bring: the background's, black, white and
// the colours given (the first `musts`), then the colours of the solids on the stage, each once.
std::vector<RGBQUAD> KeptColors(const jDirector& director, std::span<const RGBQUAD> given, size_t& musts) {
    std::vector<RGBQUAD> kept;
    const auto add = [&kept](const RGBQUAD& c) {
        if (!Holds(kept.data(), int(kept.size()), c)) kept.push_back(RGBQUAD{c.rgbBlue, c.rgbGreen, c.rgbRed, 0});
    };
    add(director.background ? director.background->color : RGBQUAD{0, 0, 0, 0});
    add(RGBQUAD{0, 0, 0, 0});
    add(RGBQUAD{255, 255, 255, 0});
    for (const RGBQUAD& c : given)
        if (kept.size() < 256) add(c);
    musts = kept.size();
    const jRenderer* head = director.renderList ? director.renderList->head : nullptr;
    const jRenderer* r = head;
    do {  // the list is circular
        if (!r || kept.size() >= musts + MostSolidColors) break;
        if (const auto* solid = dynamic_cast<const jRenderSolid*>(r); solid && r != director.background) add(solid->color);
        r = r->next;
    } while (r != head);
    return kept;
}

// The one 256-colour table that every picture's every frame draws with, the kept colours
// (background, black, white, the solids') among its entries; null when there is none. Kept as it is, it lets each picture draw with its
// own indices: an identity translation, which costs no pixel its lookup. A reader other than a
// frame list may bring other colours in later frames, so it has none.
const RGBQUAD* OneTableOfAll(std::span<jImage* const> images, std::span<jBitmap* const> bitmaps, std::span<const RGBQUAD> musts) {
    const RGBQUAD* table = nullptr;
    auto joins = [&table](const jBitmap* bitmap) {
        if (!bitmap || bitmap->bitCount != 8 || !bitmap->colorTable) return false;
        if (!table) table = bitmap->colorTable;
        for (int i = 0; i < 256; ++i)
            if (!SameColor(table[i], bitmap->colorTable[i])) return false;
        return true;
    };
    for (jImage* image : images) {
        if (!image) continue;
        auto* list = dynamic_cast<jImageBitmap*>(image);
        if (!list || !list->firstNode) return nullptr;
        const jFrameNode* node = list->firstNode;
        for (int32_t i = 0; node && i < list->imageInfo->frames; ++i, node = node->next)
            if (!joins(node->bitmap)) return nullptr;
    }
    for (jBitmap* bitmap : bitmaps)
        if (bitmap && !joins(bitmap)) return nullptr;
    if (!table) return nullptr;
    for (const RGBQUAD& c : musts)
        if (!Holds(table, 256, c)) return nullptr;
    return table;
}

// Pictures of nearly as many colours as fit leave no room for the background, black and white:
// they come first, and the pictures' colours most pixels show fill the rest (the least used
// show the nearest entry; so a 256-colour picture keeps 253 of its colours exactly).
int MustsFirst(const jColorCounts& counts, std::span<const RGBQUAD> musts, RGBQUAD* table) {
    std::fill(table, table + 256, RGBQUAD{0, 0, 0, 0});
    std::copy(musts.begin(), musts.end(), table);
    int used = int(musts.size());
    uint32_t exact[jColorCounts::MaxExact];
    int distinct = 0;
    if (!counts.ExactColors(exact, distinct)) return used + jMedianCut(counts, table + used, 256 - used);
    const auto pixels = [&counts](uint32_t c) { return counts[int((c >> 19 & 31) << 10 | (c >> 11 & 31) << 5 | (c >> 3 & 31))].count; };
    std::stable_sort(exact, exact + distinct, [&](uint32_t a, uint32_t b) { return pixels(a) > pixels(b); });
    for (int i = 0; i < distinct && used < 256; ++i) {
        const RGBQUAD c{BYTE(exact[i]), BYTE(exact[i] >> 8), BYTE(exact[i] >> 16), 0};
        if (!Holds(table, used, c)) table[used++] = c;
    }
    return used;
}

}  // namespace

int jSetStageColors(jDirector* director, std::span<jImage* const> images, std::span<jBitmap* const> bitmaps,
                    std::span<const RGBQUAD> keep) {
    if (!director) return 0;
    size_t musts = 0;
    const std::vector<RGBQUAD> kept = KeptColors(*director, keep, musts);
    RGBQUAD table[256];
    int used = 256;
    if (const RGBQUAD* shared = OneTableOfAll(images, bitmaps, kept)) {
        std::copy_n(shared, 256, table);
    } else {
        jColorCounts counts;
        if (!counts.Ready()) {
            director->Error(jErrOutOfMemory, "jSetStageColors()");
            return 0;
        }
        for (jImage* image : images)
            if (image) CountImage(*image, counts);
        for (jBitmap* bitmap : bitmaps)
            if (bitmap) counts.AddBitmap(*bitmap);
        used = jMakeColorTable(counts, table, kept.data(), int(kept.size()));
        bool all = true;
        for (size_t i = 0; i < musts; ++i) all = all && Holds(table, used, kept[i]);
        if (!all) used = MustsFirst(counts, std::span(kept).first(musts), table);
    }

    // Translating before the colours change, so that the change translates every picture
    // instead of remapping the pixels of those that still had their own colours.
    for (jImage* image : images)
        if (image && Translates(*image)) image->SetTranslate(1);
    for (jBitmap* bitmap : bitmaps)
        if (bitmap) bitmap->SetTranslate(1);
    director->SetColors(table, 0, 256);
    // Every picture is drawn again in the table, whichever of them the change reached.
    const RECT all{0, 0, director->width, director->height};
    director->Invalidate(&all, 1, 0);
    return used;
}
