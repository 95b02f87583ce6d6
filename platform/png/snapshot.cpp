#include "platform/snapshot.h"

#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/window_display.h"
#include "platform/internal/output_file.h"

namespace {

// libpng's failures come back as a long jump and are reported once, by the caller.
[[noreturn]] void Failed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void Quiet(png_structp, png_const_charp) {}

bool WritePNG(const DCView& view, std::FILE* file) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Failed, Quiet);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    std::vector<png_byte> row(size_t(view.width) * 3);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, file);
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

}  // namespace

bool SaveViewPNG(const DCView& view, const char* path, std::string* problem) {
    auto fail = [&](const char* what, int error) {
        if (problem) *problem = std::string(what) + (error ? std::string(": ") + std::strerror(error) : std::string());
        return false;
    };
    if (!path || !*path) return fail("no file name", 0);
    if (!view.top || view.width <= 0 || view.height <= 0) return fail("nothing to show", 0);
    int openError = 0;
    std::FILE* file = OpenOutputFile(path, &openError);
    if (!file) return fail(openError == ENXIO ? "cannot write it: nobody reads it" : "cannot create it", openError);
    // Buffered data reaches the disk at the flush and the close: both are checked, and a file
    // that did not get all of its bytes is removed rather than left half written.
    // Only a plain file is removed: the path may name a device such as /dev/full.
    errno = 0;
    bool written = WritePNG(view, file) && std::fflush(file) == 0 && !std::ferror(file);
    int error = errno;
    struct stat status {};
    const bool plain = fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode);
    if (std::fclose(file) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written) return true;
    if (plain) std::remove(path);
    return fail("cannot write it", error);
}

bool SaveWindowPNG(HWND window, const char* path, std::string* problem) {
    DCView view;
    if (!GetWindowView(window, &view)) {
        if (problem) *problem = "the window shows nothing";
        return false;
    }
    return SaveViewPNG(view, path, problem);
}
