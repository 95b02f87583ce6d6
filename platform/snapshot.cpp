/*
 * Expands a picture of 8-bit colour indexes to RGB and writes it through libpng one row at a time,
 * so only a single expanded row is held in memory. The window form fetches a view and passes it to
 * the view form, which does all the writing.
 */
#include "platform/snapshot.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/window_display.h"

bool SaveViewPNG(const DCView& view, const char* path) {
    if (!path || !view.top || view.width <= 0 || view.height <= 0) return false;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "wb"), std::fclose);
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // Built before setjmp, so a jump back from libpng skips no destructor and the row is freed on
    // either return.
    std::vector<png_byte> row(size_t(view.width) * 3);
    // An error in any later libpng call lands here with a nonzero value.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, png_uint_32(view.width), png_uint_32(view.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < view.height; ++y) {
        const BYTE* source = view.top + y * view.pitch;
        for (int x = 0; x < view.width; ++x) {
            const PALETTEENTRY& c = view.colors[source[x]];
            row[size_t(x) * 3] = c.peRed;
            row[size_t(x) * 3 + 1] = c.peGreen;
            row[size_t(x) * 3 + 2] = c.peBlue;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool SaveWindowPNG(HWND window, const char* path) {
    DCView view;
    return GetWindowView(window, &view) && SaveViewPNG(view, path);
}
