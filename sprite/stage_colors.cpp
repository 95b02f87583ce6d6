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

// The one 256-colour table that every picture's every frame draws with, the background's colour
// among its entries; null when there is none. Kept as it is, it lets each picture draw with its
// own indices: an identity translation, which costs no pixel its lookup. A reader other than a
// frame list may bring other colours in later frames, so it has none.
const RGBQUAD* OneTableOfAll(std::span<jImage* const> images, std::span<jBitmap* const> bitmaps, const RGBQUAD& background) {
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
    for (int i = 0; table && i < 256; ++i)
        if (SameColor(table[i], background)) return table;
    return nullptr;
}

}  // namespace

int jSetStageColors(jDirector* director, std::span<jImage* const> images, std::span<jBitmap* const> bitmaps,
                    std::span<const RGBQUAD> keep) {
    if (!director) return 0;
    const RGBQUAD background = director->background ? director->background->color : RGBQUAD{0, 0, 0, 0};
    RGBQUAD table[256];
    int used = 256;
    // The background first, then the kept colours (at most a table's worth).
    std::vector<RGBQUAD> kept{background};
    for (const RGBQUAD& c : keep)
        if (kept.size() < 256 && std::none_of(kept.begin(), kept.end(), [&](const RGBQUAD& k) { return SameColor(k, c); }))
            kept.push_back(c);
    const RGBQUAD* shared = OneTableOfAll(images, bitmaps, background);
    auto inShared = [&shared](const RGBQUAD& c) {
        return std::any_of(shared, shared + 256, [&](const RGBQUAD& e) { return SameColor(e, c); });
    };
    if (shared && std::all_of(kept.begin(), kept.end(), inShared)) {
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
