// The rows of the picture format table.
#include "image/image_formats.h"

#include "image/image_bmp.h"
#include "image/image_dcx.h"
#include "image/image_flic.h"
#include "image/image_gif.h"
#include "image/image_avi.h"
#include "image/image_jpeg.h"
#include "image/image_pcx.h"
#include "image/image_png.h"

namespace {

const jImageFormat formats[] = {
    {"BMP", NewImageReader<jImageBMP>, true},
    {"PCX", NewImageReader<jImagePCX>, true},
    {"DCX", NewImageReader<jImageDCX>, true},
    {"JPG", NewImageReader<jImageJPEG>, true, false, true},
    {"JPE", NewImageReader<jImageJPEG>, true, false, true},
    {"AVI", NewImageReader<jImageAVI>, true, true, true},
    {"FLI", NewImageReader<jImageFLIC>, true, false, true},
    {"FLC", NewImageReader<jImageFLIC>, true, false, true},
    {"GIF", NewImageReader<jImageGIF>, true, false, true},
    // Further names of the same formats, tried after the frame-list factory's own.
    {"JPEG", NewImageReader<jImageJPEG>, false, false, true},
    {"DIB", NewImageReader<jImageBMP>, false},  // the other name of BMP files
    // Formats the frame-list factory never named.
    {"PNG", NewImageReader<jImagePNG>, false},
};

}  // namespace

std::span<const jImageFormat> ImageFormats() { return formats; }

// With factoryOnly the last two rows are passed over, so "scene.dib" finds the BMP reader only
// without it. The result points into the static table and is not to be freed.
const jImageFormat* FindImageFormat(const char* name, bool factoryOnly) {
    // Serves only for its member ExtensionCmp and is not opened here.
    jFile probe;
    for (const jImageFormat& format : formats)
        if ((format.factory || !factoryOnly) && probe.ExtensionCmp(name, format.extension)) return &format;
    return nullptr;
}

// The caller owns the new reader. Null does not tell an unknown extension from failed memory.
jImage* CreateImageReader(const char* name, bool factoryOnly) {
    const jImageFormat* format = FindImageFormat(name, factoryOnly);
    return format ? format->create() : nullptr;
}
