#include "image/image_png.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

constexpr png_uint_32 maxSide = 32767;
// Ancillary chunks (profiles, text) larger than this are dropped rather than held.
constexpr png_alloc_size_t maxChunk = png_alloc_size_t(16) << 20;

}  // namespace

struct jImagePNG::Decoder {
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
    int colours = 0;          // palette entries the file gives
    RGBQUAD palette[256] = {};
    BYTE alpha[256];          // of the palette entries
    bool transparency = false;  // a tRNS chunk whose key a pixel can have
    bool stated = false;        // the file says what is transparent: an alpha channel or a tRNS chunk
    bool animated = false;      // an animated PNG (its acTL chunk)
    uint32_t animatedFrames = 0;
};

namespace {

// A grey or colour key above the largest value of the picture's depth (a 1-bit grey picture
// keyed 255) matches no pixel, as libpng reads such keys; only palette tables have no key.
bool KeyInRange(png_structp png, png_infop info, int colourType, int bitDepth) {
    png_color_16p key = nullptr;
    if (colourType == PNG_COLOR_TYPE_PALETTE || !png_get_tRNS(png, info, nullptr, nullptr, &key) || !key) return true;
    const unsigned most = bitDepth >= 16 ? 0xFFFFu : (1u << bitDepth) - 1;
    if (colourType == PNG_COLOR_TYPE_GRAY) return key->gray <= most;
    return key->red <= most && key->green <= most && key->blue <= most;
}

}  // namespace

// libpng's entries into the reader.
struct PngCallbacks {
    static jImagePNG& Image(png_structp png) { return *static_cast<jImagePNG*>(png_get_io_ptr(png)); }

    // libpng expects its error handler not to return: the message is kept, with the warning
    // that said why when one came first ("Invalid IHDR data" follows the field it found wrong),
    // and the step unwound.
    static void Error(png_structp png, png_const_charp message) {
        auto* image = static_cast<jImagePNG*>(png_get_error_ptr(png));
        char said[64];
        std::snprintf(said, sizeof said, "%.63s", image->failure);
        std::snprintf(image->failure, sizeof image->failure, "%.80s%s%.63s", message ? message : "", *said ? ": " : "", said);
        png_longjmp(png, 1);
    }
    // Warnings (an odd colour profile, a damaged text chunk) change nothing that is shown; the
    // last one is kept for an error that follows.
    static void Warning(png_structp png, png_const_charp message) {
        auto* image = static_cast<jImagePNG*>(png_get_error_ptr(png));
        std::snprintf(image->failure, sizeof image->failure, "%s", message ? message : "");
    }

    // The chunks libpng does not know: an acTL says the file is an animation (whose further
    // frames, in fdAT chunks, are passed over).
    static int UnknownChunk(png_structp png, png_unknown_chunkp chunk) {
        auto* decoder = static_cast<jImagePNG::Decoder*>(png_get_user_chunk_ptr(png));
        if (decoder && chunk && std::memcmp(chunk->name, "acTL", 4) == 0) {
            decoder->animated = true;
            if (chunk->size >= 4 && chunk->data)
                decoder->animatedFrames = png_uint_32(chunk->data[0]) << 24 | png_uint_32(chunk->data[1]) << 16 |
                                          png_uint_32(chunk->data[2]) << 8 | chunk->data[3];
        }
        return 1;  // handled: nothing more to do with it
    }

    static void ReadData(png_structp png, png_bytep data, size_t count) {
        jImagePNG& image = Image(png);
        if (count > size_t(INT32_MAX) || image.Read(data, long(count)) != long(count)) png_error(png, "the file ends early");
    }
};

jImagePNG::jImagePNG() { SetObjectID("IPNG"); }

jImagePNG::~jImagePNG() { Destroy(); }

void jImagePNG::Destroy() {
    if (decoder && decoder->png) png_destroy_read_struct(&decoder->png, decoder->info ? &decoder->info : nullptr, nullptr);
    decoder.reset();
}

bool jImagePNG::Guarded(Step step) {
    failure[0] = '\0';
    if (setjmp(png_jmpbuf(decoder->png))) return false;
    (this->*step)();
    return true;
}

// Reads the header and chunks up to the pixel data and sets the conversions: palette indices
// one to a byte; every other picture as blue, green, red and alpha of 8 bits each.
void jImagePNG::HeaderStep() {
    Decoder& d = *decoder;
    static const png_byte animationControl[5] = {'a', 'c', 'T', 'L', 0};
    png_set_keep_unknown_chunks(d.png, PNG_HANDLE_CHUNK_ALWAYS, animationControl, 1);
    png_set_read_user_chunk_fn(d.png, &d, PngCallbacks::UnknownChunk);
    png_read_info(d.png, d.info);
    png_get_IHDR(d.png, d.info, &d.width, &d.height, &d.bitDepth, &d.colourType, &d.interlace, nullptr, nullptr);
    d.transparency = png_get_valid(d.png, d.info, PNG_INFO_tRNS) != 0;
    d.stated = d.transparency || (d.colourType & PNG_COLOR_MASK_ALPHA);
    if (d.transparency && !KeyInRange(d.png, d.info, d.colourType, d.bitDepth)) d.transparency = false;
    if (d.colourType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp entries = nullptr;
        int count = 0;
        if (png_get_PLTE(d.png, d.info, &entries, &count) && entries) {
            d.colours = std::min(count, 256);
            for (int i = 0; i < d.colours; ++i) d.palette[i] = RGBQUAD{entries[i].blue, entries[i].green, entries[i].red, 0};
        }
        std::memset(d.alpha, 255, sizeof d.alpha);
        png_bytep alpha = nullptr;
        int alphas = 0;
        if (d.transparency && png_get_tRNS(d.png, d.info, &alpha, &alphas, nullptr) && alpha)
            std::memcpy(d.alpha, alpha, size_t(std::clamp(alphas, 0, 256)));
        png_set_packing(d.png);
    } else {
        if (d.bitDepth == 16) png_set_scale_16(d.png);
        if (d.colourType == PNG_COLOR_TYPE_GRAY && d.bitDepth < 8) png_set_expand_gray_1_2_4_to_8(d.png);
        if (d.transparency) png_set_tRNS_to_alpha(d.png);
        if (!(d.colourType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(d.png);
        png_set_bgr(d.png);
        png_set_filler(d.png, 0xFF, PNG_FILLER_AFTER);  // only where there is no alpha
    }
    passes = png_set_interlace_handling(d.png);
    png_read_update_info(d.png, d.info);
    const size_t pixelBytes = d.colourType == PNG_COLOR_TYPE_PALETTE ? 1 : 4;
    if (png_get_rowbytes(d.png, d.info) != size_t(d.width) * pixelBytes) png_error(d.png, "rows of an unexpected layout");
}

int jImagePNG::ReadHeader() {
    const bool again = header.frames != 0;
    Destroy();
    picture.reset();
    decoded = failed = hasAlpha = false;
    keyTarget = nullptr;
    imageSource.Clear();
    const long start = BeginHeader(again, headerStart);
    if (start < 0) return 0;
    unsigned char signature[8];
    if (Read(signature, sizeof signature) != long(sizeof signature) || png_sig_cmp(signature, 0, sizeof signature) != 0)
        return Refuse(jErrFileType, "not a PNG file");
    decoder.reset(new (std::nothrow) Decoder);
    if (decoder) decoder->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, PngCallbacks::Error, PngCallbacks::Warning);
    if (decoder && decoder->png) decoder->info = png_create_info_struct(decoder->png);
    if (!decoder || !decoder->info) {
        Destroy();
        return Refuse(jErrOutOfMemory);
    }
    Decoder& d = *decoder;
    png_set_read_fn(d.png, this, PngCallbacks::ReadData);
    png_set_sig_bytes(d.png, sizeof signature);
    png_set_user_limits(d.png, maxSide, maxSide);
    png_set_chunk_malloc_max(d.png, maxChunk);
    if (!Guarded(&jImagePNG::HeaderStep)) {
        char why[200];
        std::snprintf(why, sizeof why, "PNG whose header cannot be read (%s)", failure);
        Destroy();
        return Refuse(jErrFileType, why);
    }
    headerStart = int32_t(start);
    paletted = d.colourType == PNG_COLOR_TYPE_PALETTE;

    const int16_t width = int16_t(d.width), height = int16_t(d.height);
    current.frame = 0;
    current.frameTime = 0;
    current.width = width;
    current.height = height;
    // The rows as drawn from: indices, or four bytes of which the fourth is alpha.
    current.bitCount = int16_t(paletted ? 8 : 32);
    current.planes = 1;
    current.originX = current.originY = 0;
    current.changed = RECT{0, 0, width, height};
    current.frameSize = int32_t(std::min<int64_t>(int64_t(d.width) * d.height * (paletted ? 1 : 4), INT32_MAX));
    header.width = width;
    header.height = height;
    header.dataSize = current.frameSize;

    int firstClear = -1;
    if (paletted) {
        RGBQUAD* palette = PaletteTable();
        if (!palette) {
            Destroy();
            return 0;
        }
        std::memcpy(palette, d.palette, sizeof d.palette);
        for (int i = 255; i >= 0; --i) {
            entryClear[i] = d.alpha[i] < 128;
            if (entryClear[i]) firstClear = i;
        }
        clearEntry = BYTE(std::max(firstClear, 0));
        hasAlpha = firstClear >= 0;
        ShowPalette(palette);
    } else {
        hasAlpha = (d.colourType & PNG_COLOR_MASK_ALPHA) || d.transparency;
        ShowPalette(nullptr);
    }
    // A picture with transparent pixels brings its transparent colour; the others, like any
    // still picture, report the top-left pixel they drew.
    current.transparent = hasAlpha ? 1 : 0;
    if (hasAlpha) current.transparentColor = paletted ? uint32_t(firstClear) : 0;
    // A file with an alpha channel or a tRNS chunk has said which pixels are transparent, none
    // perhaps (many tools write opaque pictures as RGBA): it never gets the top-left colour.
    if (d.stated) header.flags &= uint16_t(~(jImageAutoColor | jImageAutoTransparent));

    static const char* const kinds[] = {"grey", "", "RGB", "palette", "grey and alpha", "", "RGBA"};
    char coding[48];
    std::snprintf(coding, sizeof coding, "%s%s", d.colourType <= 6 ? kinds[d.colourType] : "",
                  d.interlace != PNG_INTERLACE_NONE ? ", interlaced" : "");
    const int storedChannels =
        paletted ? 1 : (d.colourType & PNG_COLOR_MASK_COLOR ? 3 : 1) + (d.colourType & PNG_COLOR_MASK_ALPHA ? 1 : 0);
    imageSource.Set("PNG", d.bitDepth * storedChannels, coding);
    header.frames = 1;
    if (d.animated && !again) {
        // An animated PNG is shown as its first picture (the one every PNG reader shows), and
        // the user is told that there is more to it.
        char text[MessageBufferSize];
        std::snprintf(text, sizeof text, "%s: an animated PNG of %u frames: only its first frame is shown",
                      fileName ? fileName : "MEMORY", unsigned(d.animatedFrames));
        Warning(jErrNotImplemented, text);
    }
    // Whether any pixel of an alpha channel or a colour key is transparent is known only from
    // the pixels: they are decoded now (when they fit the budget, which the draw checks again),
    // so that a bitmap built from an opaque one is opaque.
    if (!paletted && hasAlpha && PictureBytes(header.width, header.height) * 4 <= DecodeBudget()) Decode();
    return 1;
}

// Reads every row of every pass into the picture; a failure keeps the rows read so far.
void jImagePNG::DecodeStep() {
    const size_t rowBytes = size_t(decoder->width) * (paletted ? 1 : 4);
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < decoder->height; ++y) png_read_row(decoder->png, picture.get() + y * rowBytes, nullptr);
}

bool jImagePNG::Decode() {
    if (decoded) return true;
    if (failed || !decoder) return false;
    const size_t pixels = size_t(current.width) * size_t(current.height);
    const size_t bytes = pixels * (paletted ? 1 : 4);
    if (!WithinBudget(bytes)) {
        Destroy();
        failed = true;
        return false;
    }
    if (!picture.Allocate(bytes)) {
        Destroy();
        failed = true;
        Error(jErrOutOfMemory, fileName);
        return false;
    }
    // Rows the data never reaches: index 0, or opaque black.
    if (paletted)
        std::memset(picture.get(), 0, bytes);
    else
        for (size_t i = 0; i < pixels; ++i) std::memcpy(picture.get() + 4 * i, "\0\0\0\xFF", 4);
    if (!Guarded(&jImagePNG::DecodeStep)) ReportDamage(jErrFileRead);  // shown as far as it reads
    Destroy();
    decoded = true;
    if (!paletted && hasAlpha) {
        // Transparent pixels count as black (they are drawn as the colour nearest to it), and a
        // picture none of whose pixels is transparent is an opaque one.
        bool any = false;
        for (size_t i = 0; i < pixels; ++i) {
            unsigned char* p = picture.get() + 4 * i;
            if (p[3] < 128) {
                p[0] = p[1] = p[2] = 0;
                any = true;
            }
        }
        if (!any) hasAlpha = false, current.transparent = 0;
    }
    return true;
}

long jImagePNG::ReadFrame(int x, int y, const RECT* clip) {
    Visible v;
    const int go = BeginFrame(x, y, clip, v);
    if (go < 0 || !Decode()) return -1;
    if (go == 0) {
        // A part copied from the dithered whole keeps the picture's own transparent colour.
        if (hasAlpha) current.transparentColor = paletted ? clearEntry : keyIndex;
        return 0;
    }
    if (paletted)
        DrawIndices(x, y, v);
    else
        DrawColours(x, y, v);
    if (hasAlpha)
        current.transparentColor = paletted ? clearEntry : keyIndex;
    else
        TakeTransparentColor(x + v.c0, y + v.r0);
    return 0;
}

// With transparency on, transparent pixels leave the target as it is; off, they are drawn as
// the image's transparent colour.
void jImagePNG::DrawIndices(int x, int y, const Visible& v) {
    const bool skip = hasAlpha && current.transparent;
    const size_t width = size_t(current.width);
    for (int r = v.r0; r < v.r1; ++r) {
        const unsigned char* src = picture.get() + size_t(r) * width;
        BYTE* dst = TargetRow(y + r) + x;
        for (int c = v.c0; c < v.c1; ++c) {
            const bool clear = entryClear[src[c]];
            if (clear && skip) continue;
            dst[c] = clear ? clearEntry : src[c];
        }
    }
}

void jImagePNG::ChooseKeyEntries() {
    if (keyTarget == targetInfo && keyVersion == targetInfo->colorVersion) return;
    keyTarget = targetInfo;
    keyVersion = targetInfo->colorVersion;
    const RGBQUAD black{0, 0, 0, 0};
    keyIndex = BYTE(targetInfo->FindClosestRGB(&black));
    keyOther = keyIndex;
    if (!targetInfo->colorTable) return;
    // The nearest other entry: searched in a copy of the colours whose key entry is moved as far
    // from its colour as a colour can be.
    RGBQUAD colours[256];
    const int n = 1 << targetInfo->bitCount;
    std::memcpy(colours, targetInfo->colorTable, size_t(n) * sizeof(RGBQUAD));
    const RGBQUAD key = colours[keyIndex];
    colours[keyIndex] = RGBQUAD{BYTE(255 - key.rgbBlue), BYTE(255 - key.rgbGreen), BYTE(255 - key.rgbRed), 0};
    jBitmap probe;
    probe.colorTable = colours;
    probe.bitCount = targetInfo->bitCount;
    keyOther = BYTE(probe.FindClosestRGB(&key));
    probe.colorTable = nullptr;
}

// Through the true-colour reduction every deeper source takes (ConvertFormat), then the
// transparent pixels: skipped, or drawn as the key entry that opaque ones give up.
void jImagePNG::DrawColours(int x, int y, const Visible& v) {
    const int count = v.c1 - v.c0;
    unsigned char* row = Scratch(0, size_t(count));
    if (!row) return;
    ColorConvertTable();
    if (hasAlpha) ChooseKeyEntries();
    const bool skip = hasAlpha && current.transparent;
    const size_t rowBytes = size_t(current.width) * 4;
    for (int r = v.r0; r < v.r1; ++r) {
        const unsigned char* src = picture.get() + size_t(r) * rowBytes + size_t(v.c0) * 4;
        BYTE* dst = TargetPixel(x + v.c0, y + r);
        ConvertFormat(src, row, count, 0);
        if (!hasAlpha) {
            std::memcpy(dst, row, size_t(count));
            continue;
        }
        for (int i = 0; i < count; ++i) {
            if (src[4 * i + 3] < 128) {
                if (!skip) dst[i] = keyIndex;
                continue;
            }
            dst[i] = row[i] == keyIndex ? keyOther : row[i];
        }
    }
    ReleaseConvertTable();
}

long jImagePNG::SeekFrame(long, jSeekFlags) { return isOpen ? 0 : -1; }

void jImagePNG::SetTransparent(int on) { jImage::SetTransparent(on); }

void jImagePNG::SetTransparentColor(unsigned long color) { jImage::SetTransparentColor(color); }
