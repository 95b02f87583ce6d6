// The colour table of a stage, from the pictures it shows.
#include "sprite/stage_colors.h"

#include <memory>
#include <unordered_set>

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

}  // namespace

int jSetStageColors(jDirector* director, std::span<jImage* const> images, std::span<jBitmap* const> bitmaps) {
    if (!director) return 0;
    jColorCounts counts;
    if (!counts.Ready()) {
        director->Error(jErrOutOfMemory, "jSetStageColors()");
        return 0;
    }
    for (jImage* image : images)
        if (image) CountImage(*image, counts);
    for (jBitmap* bitmap : bitmaps)
        if (bitmap) counts.AddBitmap(*bitmap);
    const RGBQUAD background = director->background ? director->background->color : RGBQUAD{0, 0, 0, 0};
    RGBQUAD table[256];
    const int used = jMakeColorTable(counts, table, &background, 1);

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
