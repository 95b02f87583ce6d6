/*
 * Obtains the expected screens of a GIF by a second route and checks jImageGIF against them.
 * giflib reads the bytes through a memory callback and its images become layers of indexes and
 * colours; these are painted in file order, each after the previous one's disposal, and the screen
 * is copied after each layer. The comparison then seeks jImageGIF through the same frames and
 * turns its 8-bit canvas into the same colour values. Both sides meet in one form, a 64-bit colour
 * or Empty, so palette indexes are never compared directly.
 */
#include "gif_reference.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "image_files.h"
#include "support/notice_recorder.h"

namespace {

struct Source {
    const std::vector<uint8_t>* bytes;
    size_t at;
};

int ReadFromMemory(GifFileType* gif, GifByteType* into, int count) {
    auto* source = static_cast<Source*>(gif->UserData);
    // A negative count becomes 0, and the rest of the buffer caps it. Because `at` grows only by
    // what was copied it cannot pass the size, so the unsigned subtraction does not wrap; at the
    // end 0 bytes are reported.
    const size_t n = std::min(size_t(std::max(count, 0)), source->bytes->size() - source->at);
    std::memcpy(into, source->bytes->data() + source->at, n);
    source->at += n;
    return int(n);
}

std::vector<uint32_t> ColorsOf(const ColorMapObject* map) {
    std::vector<uint32_t> colors;
    if (!map) return colors;
    for (int i = 0; i < map->ColorCount; ++i)
        colors.push_back(uint32_t(map->Colors[i].Red) << 16 | uint32_t(map->Colors[i].Green) << 8 | map->Colors[i].Blue);
    return colors;
}

}  // namespace

bool DecodeWithGiflib(const std::vector<uint8_t>& file, GifMovie& movie) {
    Source source{&file, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, ReadFromMemory, &error);
    if (!gif) return false;
    // A failed read leaves the movie as it was, but the file is still closed below.
    const bool read = DGifSlurp(gif) == GIF_OK;
    if (read) {
        movie.width = gif->SWidth;
        movie.height = gif->SHeight;
        const std::vector<uint32_t> global = ColorsOf(gif->SColorMap);
        movie.layers.clear();
        for (int i = 0; i < gif->ImageCount; ++i) {
            const SavedImage& s = gif->SavedImages[i];
            GifLayer layer;
            layer.left = s.ImageDesc.Left;
            layer.top = s.ImageDesc.Top;
            layer.width = s.ImageDesc.Width;
            layer.height = s.ImageDesc.Height;
            // The pixels are copied, one byte each, because closing the file frees giflib's
            // rasters.
            layer.pixels.assign(s.RasterBits, s.RasterBits + size_t(layer.width) * size_t(layer.height));
            layer.colors = s.ImageDesc.ColorMap ? ColorsOf(s.ImageDesc.ColorMap) : global;
            GraphicsControlBlock gcb;
            // An image without a control block keeps the layer's defaults: no transparent index,
            // disposal 0, delay 0.
            if (DGifSavedExtensionToGCB(gif, i, &gcb) == GIF_OK) {
                layer.transparent = gcb.TransparentColor;
                layer.disposal = gcb.DisposalMode;
                layer.delay = gcb.DelayTime;
            }
            movie.layers.push_back(std::move(layer));
            // The loop count lives in the application extension before an image.
            for (int e = 0; e + 1 < s.ExtensionBlockCount; ++e) {
                // The application name and its data are neighbouring blocks in giflib's list, so
                // the loop looks at pairs and stops one short of the end. The count is
                // little-endian: data bytes 1, 3, 0 give 3 loops.
                const ExtensionBlock& b = s.ExtensionBlocks[e];
                const ExtensionBlock& data = s.ExtensionBlocks[e + 1];
                if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 && std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0 &&
                    data.ByteCount >= 3 && data.Bytes[0] == 1)
                    movie.loops = data.Bytes[1] | data.Bytes[2] << 8;
            }
        }
    }
    DGifCloseFile(gif, &error);
    return read;
}

std::vector<std::vector<int64_t>> Compose(const GifMovie& movie) {
    std::vector<std::vector<int64_t>> screens;
    std::vector<int64_t> screen(size_t(movie.width) * size_t(movie.height), Empty), saved;
    const GifLayer* previous = nullptr;
    for (const GifLayer& layer : movie.layers) {
        const int x0 = std::min(layer.left, movie.width), y0 = std::min(layer.top, movie.height);
        const int x1 = std::min(layer.left + layer.width, movie.width), y1 = std::min(layer.top + layer.height, movie.height);
        // The previous layer's disposal comes before this layer's snapshot. The other way round, a
        // layer with disposal 3 would save, and later bring back, pixels that should have been
        // cleared.
        if (previous) {
            const int px0 = std::min(previous->left, movie.width), py0 = std::min(previous->top, movie.height);
            const int px1 = std::min(previous->left + previous->width, movie.width);
            const int py1 = std::min(previous->top + previous->height, movie.height);
            if (previous->disposal == 2)
                for (int y = py0; y < py1; ++y)
                    for (int x = px0; x < px1; ++x) screen[size_t(y) * size_t(movie.width) + size_t(x)] = Empty;
            if (previous->disposal == 3) screen = saved;
        }
        if (layer.disposal == 3) saved = screen;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                // The row stride is the layer's full width even when the screen cuts it off; the
                // clipped width would shear the picture.
                const int index = layer.pixels[size_t(y - layer.top) * size_t(layer.width) + size_t(x - layer.left)];
                if (index == layer.transparent) continue;
                screen[size_t(y) * size_t(movie.width) + size_t(x)] =
                    size_t(index) < layer.colors.size() ? int64_t(layer.colors[size_t(index)]) : 0;
            }
        screens.push_back(screen);
        previous = &layer;
    }
    return screens;
}

std::vector<int64_t> Shown(jImageGIF& image) {
    // Draws the current frame as raw indexes with transparency switched off, then maps them to
    // colours. The flag is read first and put back afterwards, so the caller finds the image as it
    // was.
    const int w = image.imageInfo->width, h = image.imageInfo->height;
    Target t(w, h);
    const int16_t transparent = image.frameInfo->transparent;
    if (transparent) image.SetTransparent(0);  // the copy keeps every index
    image.SetBitmap(&t.bitmap);
    image.ReadFrame(0, 0, nullptr);
    image.SetBitmap(nullptr);
    if (transparent) image.SetTransparent(1);
    std::vector<int64_t> out;
    const RGBQUAD* palette = image.frameInfo->palette;
    const BYTE key = BYTE(image.frameInfo->transparentColor);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const BYTE v = t.At(x, y);
            if (transparent && v == key)
                out.push_back(Empty);
            else
                out.push_back(palette ? int64_t(palette[v].rgbRed) << 16 | palette[v].rgbGreen << 8 | palette[v].rgbBlue : v);
        }
    return out;
}

void ExpectFramesMatch(std::vector<uint8_t> file, const std::vector<std::vector<int64_t>>& screens) {
    NoticeRecorder notices;
    jImageGIF image;
    ASSERT_TRUE(OpenMemory(image, file));
    ASSERT_EQ(image.ReadHeader(), 1);
    const int w = image.imageInfo->width;
    for (size_t f = 0; f < screens.size(); ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        ASSERT_EQ(image.SeekFrame(long(f), jSeekStart), long(f));
        const std::vector<int64_t> ours = Shown(image);
        ASSERT_EQ(ours.size(), screens[f].size());
        for (size_t i = 0; i < ours.size(); ++i) {
            int64_t expected = screens[f][i];
            // Where nothing is drawn an opaque image shows the screen's background colour.
            if (expected == Empty && !image.frameInfo->transparent) {
                const RGBQUAD& c = image.frameInfo->palette[image.background];
                expected = int64_t(c.rgbRed) << 16 | c.rgbGreen << 8 | c.rgbBlue;
            }
            // The position is printed as column, row: on a 40 pixel wide screen, i = 45 is pixel
            // 5,1.
            ASSERT_EQ(ours[i], expected) << "pixel " << i % size_t(w) << "," << i / size_t(w);
        }
    }
    // The count is checked after the loop because the reader knows it only once the last frame has
    // been decoded.
    EXPECT_EQ(image.imageInfo->frames, int32_t(screens.size()));
    EXPECT_EQ(notices.count(), 0u) << (notices.count() ? notices.last().text : "");
}
