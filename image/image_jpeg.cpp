#include "image/image_jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <new>

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

namespace {

// The error manager record: the library's fields, the image it reports through, and where a
// failed step unwinds to. Only plain data lies between the jump and its target.
struct IJGError {
    jpeg_error_mgr manager;
    jImageJPEG* image;
    std::jmp_buf jump;
};

// The data source record: the library's fields and the image whose block buffer it reads.
struct IJGSource {
    jpeg_source_mgr manager;
    jImageJPEG* image;
};

// Handed to the library when the file has no more data: an end-of-image marker.
const JOCTET fakeEnd[2] = {0xFF, JPEG_EOI};

// Rows read per call of the library.
constexpr int rowsPerCall = 16;
constexpr JDIMENSION maxSide = 32767;
constexpr uint64_t maxPixels = uint64_t(1) << 25;
constexpr long maxLibraryMemory = 512L << 20;

}  // namespace

// The library's entries into the reader.
struct IJGCallbacks {
    static jImageJPEG& Image(j_common_ptr info) { return *reinterpret_cast<IJGError*>(info->err)->image; }
    static jImageJPEG& Image(j_decompress_ptr info) { return *reinterpret_cast<IJGSource*>(info->src)->image; }

    static void FormatMessage(j_common_ptr info, char* buffer) {
        const jpeg_error_mgr* e = info->err;
        int code = e->msg_code;
        const char* format = nullptr;
        if (code > 0 && code <= e->last_jpeg_message && e->jpeg_message_table) format = e->jpeg_message_table[code];
        if (!format) {
            // Codes outside the table use its first entry, with the code as its parameter.
            format = e->jpeg_message_table ? e->jpeg_message_table[0] : "Bogus message code %d";
            std::snprintf(buffer, JMSG_LENGTH_MAX, format ? format : "", code);
            return;
        }
        const bool text = std::strstr(format, "%s") != nullptr;
        if (text)
            std::snprintf(buffer, JMSG_LENGTH_MAX, format, e->msg_parm.s);
        else
            std::snprintf(buffer, JMSG_LENGTH_MAX, format, e->msg_parm.i[0], e->msg_parm.i[1], e->msg_parm.i[2],
                          e->msg_parm.i[3]);
    }

    // The library's own text, after the file's name: "photo.jpg: Premature end of JPEG file".
    static std::string Named(jImageJPEG& image, const char* text) {
        return std::string(image.fileName ? image.fileName : "MEMORY") + ": " + text;
    }

    static void OutputMessage(j_common_ptr info) {
        char text[JMSG_LENGTH_MAX];
        info->err->format_message(info, text);
        jImageJPEG& image = Image(info);
        image.ReportOnce(jImageJPEG::MessageBase + info->err->msg_code, Named(image, text).c_str());
    }

    // Once the end of the file was told, what the library says after it follows from that.
    static void ErrorExit(j_common_ptr info) {
        if (!Image(info).endReported) info->err->output_message(info);
        std::longjmp(reinterpret_cast<IJGError*>(info->err)->jump, 1);
    }

    static void EmitMessage(j_common_ptr info, int level) {
        jpeg_error_mgr* e = info->err;
        char text[JMSG_LENGTH_MAX];
        if (level < 0) {
            if ((e->num_warnings == 0 || e->trace_level > 2) && !Image(info).endReported) {
                e->format_message(info, text);
                Image(info).Warning(jImageJPEG::MessageBase + e->msg_code, Named(Image(info), text).c_str());
            }
            ++e->num_warnings;
        } else if (e->trace_level > 0 && e->trace_level >= level) {
            e->format_message(info, text);
            Image(info).Message(jMsgInfo, jImageJPEG::MessageBase + e->msg_code, text);
        }
    }

    static void ResetErrorManager(j_common_ptr info) {
        info->err->num_warnings = 0;
        info->err->msg_code = 0;
    }

    static void InitSource(j_decompress_ptr info) {
        jImageJPEG& image = Image(info);
        info->src->next_input_byte = image.readPtr;
        info->src->bytes_in_buffer = image.blockEnd > image.readPtr ? size_t(image.blockEnd - image.readPtr) : 0;
    }

    // The next block of the file, handed over whole; at the end an end-of-image marker, with
    // one report per picture however often the library asks.
    static boolean FillInputBuffer(j_decompress_ptr info) {
        jImageJPEG& image = Image(info);
        jpeg_source_mgr* src = info->src;
        const bool inFile = src->next_input_byte >= image.blockStart && src->next_input_byte <= image.blockEnd;
        if (inFile && !image.LastBlock() && image.ReadBlock(nullptr) && image.blockEnd > image.blockStart) {
            src->next_input_byte = image.blockStart;
            src->bytes_in_buffer = size_t(image.blockEnd - image.blockStart);
            image.readPtr = image.blockEnd;
            return TRUE;
        }
        if (inFile) image.readPtr = image.blockEnd;
        if (!image.endReported) {
            image.endReported = true;
            image.Warning(jErrBadChunkType, image.fileName);
        }
        src->next_input_byte = fakeEnd;
        src->bytes_in_buffer = sizeof fakeEnd;
        return TRUE;
    }

    // Skipping past the end of the file ends the data: the library meets the end marker once,
    // rather than one marker and one report per block it skips.
    static void SkipInputData(j_decompress_ptr info, long count) {
        if (count <= 0) return;
        jpeg_source_mgr* src = info->src;
        size_t n = size_t(count);
        while (n > src->bytes_in_buffer) {
            n -= src->bytes_in_buffer;
            src->bytes_in_buffer = 0;
            if (src->next_input_byte >= fakeEnd && src->next_input_byte <= fakeEnd + sizeof fakeEnd) {
                src->next_input_byte = fakeEnd;
                src->bytes_in_buffer = sizeof fakeEnd;
                return;
            }
            FillInputBuffer(info);
            if (src->next_input_byte == fakeEnd) return;
        }
        src->next_input_byte += n;
        src->bytes_in_buffer -= n;
    }

    static void TermSource(j_decompress_ptr) {}
};

jImageJPEG::jImageJPEG()
    : traceLevel(0), decoder(nullptr), dataStart(0), created(false), decoded(false), failed(false),
      endReported(false), unsupported(false), tooLarge(false), mapToTarget(false), mappedTarget(nullptr), mappedVersion(0) {
    SetObjectID("IJPG");
    decoder = new (std::nothrow) jpeg_decompress_struct;
    if (decoder) {
        std::memset(decoder, 0, sizeof *decoder);
        SetIJGError();
    }
}

jImageJPEG::~jImageJPEG() {
    Destroy();
    delete decoder;
}

void jImageJPEG::SetIJGError() {
    errorMemory.reset(new (std::nothrow) unsigned char[sizeof(IJGError)]);
    if (!errorMemory) {
        Error(jErrOutOfMemory, nullptr);
        return;
    }
    auto* e = new (errorMemory.get()) IJGError;
    jpeg_std_error(&e->manager);
    e->manager.error_exit = IJGCallbacks::ErrorExit;
    e->manager.emit_message = IJGCallbacks::EmitMessage;
    e->manager.output_message = IJGCallbacks::OutputMessage;
    e->manager.format_message = IJGCallbacks::FormatMessage;
    e->manager.reset_error_mgr = IJGCallbacks::ResetErrorManager;
    e->manager.trace_level = traceLevel;
    e->manager.num_warnings = 0;
    e->manager.msg_code = 0;
    e->manager.addon_message_table = nullptr;
    e->image = this;
    decoder->err = &e->manager;
}

void jImageJPEG::SetIJGSource() {
    if (!decoder->src) {
        void* memory = decoder->mem->alloc_small(reinterpret_cast<j_common_ptr>(decoder), JPOOL_PERMANENT, sizeof(IJGSource));
        auto* s = static_cast<IJGSource*>(memory);
        s->image = this;
        decoder->src = &s->manager;
    }
    jpeg_source_mgr* src = decoder->src;
    src->init_source = IJGCallbacks::InitSource;
    src->fill_input_buffer = IJGCallbacks::FillInputBuffer;
    src->skip_input_data = IJGCallbacks::SkipInputData;
    src->resync_to_restart = jpeg_resync_to_restart;
    src->term_source = IJGCallbacks::TermSource;
    src->next_input_byte = nullptr;
    src->bytes_in_buffer = 0;
}

bool jImageJPEG::Guarded(Step step) {
    auto* e = reinterpret_cast<IJGError*>(errorMemory.get());
    if (setjmp(e->jump)) {
        Destroy();
        failed = true;
        return false;
    }
    (this->*step)();
    return true;
}

void jImageJPEG::Destroy() {
    if (!created) return;
    jpeg_destroy_decompress(decoder);
    created = false;
}

// Creates the decompressor, reads the header and starts the decompression.
void jImageJPEG::StartStep() {
    jpeg_create_decompress(decoder);
    created = true;
    // The whole-picture buffers of the quantizer's two passes stay within this; beyond it the
    // library reports that it is out of memory.
    decoder->mem->max_memory_to_use = maxLibraryMemory;
    SetIJGSource();
    jpeg_save_markers(decoder, JPEG_APP0 + 1, 0xFFFF);  // EXIF, for the orientation
    jpeg_read_header(decoder, TRUE);
    // Where the header ends: the rest of the library's buffer is still unread.
    if (decoder->src->next_input_byte >= blockStart && decoder->src->next_input_byte <= blockEnd)
        readPtr = const_cast<unsigned char*>(decoder->src->next_input_byte);
    dataStart = int32_t(GetPosition(readPtr));
    // Four-colour pictures come as CMYK (the library turns YCCK into it) and are converted
    // here; larger pictures than a surface holds are not decoded at all.
    fourColours = decoder->jpeg_color_space == JCS_CMYK || decoder->jpeg_color_space == JCS_YCCK;
    inverted = fourColours && decoder->saw_Adobe_marker;
    if (fourColours) decoder->out_color_space = JCS_CMYK;
    orientation = keepOrientation ? 1 : ReadOrientation();
    unsupported = !fourColours && decoder->out_color_space != JCS_RGB && decoder->out_color_space != JCS_GRAYSCALE;
    tooLarge = decoder->image_width > maxSide || decoder->image_height > maxSide ||
               uint64_t(decoder->image_width) * decoder->image_height > maxPixels;
    if (unsupported || tooLarge) return;
    const bool colour = decoder->num_components > 1 && !fourColours;
    decoder->quantize_colors = colour ? TRUE : FALSE;
    if (colour) {
        decoder->desired_number_of_colors = 256;
        decoder->two_pass_quantize = TRUE;
    }
    decoder->dither_mode = JDITHER_FS;
    decoder->dct_method = JDCT_ISLOW;
    decoder->do_fancy_upsampling = TRUE;
    decoder->do_block_smoothing = TRUE;
    if (colour && mapToTarget) {
        // The target's colours as the library's colour map: one pass, no histogram.
        const int n = 1 << mappedTarget->bitCount;
        JSAMPARRAY map = decoder->mem->alloc_sarray(reinterpret_cast<j_common_ptr>(decoder), JPOOL_IMAGE, JDIMENSION(n), 3);
        for (int i = 0; i < n; ++i) {
            map[0][i] = mappedTarget->colorTable[i].rgbRed;
            map[1][i] = mappedTarget->colorTable[i].rgbGreen;
            map[2][i] = mappedTarget->colorTable[i].rgbBlue;
        }
        decoder->colormap = map;
        decoder->actual_number_of_colors = n;
    }
    jpeg_start_decompress(decoder);
}

// Reads every scanline into the picture as stored and finishes the decompression.
void jImageJPEG::DecodeStep() {
    const size_t rowBytes = size_t(decoder->output_width) * size_t(PixelBytes());
    unsigned char* base = stored ? stored.get() : picture.get();
    JSAMPROW rows[rowsPerCall];
    while (decoder->output_scanline < decoder->output_height) {
        const JDIMENSION at = decoder->output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(rowsPerCall, decoder->output_height - at);
        for (JDIMENSION i = 0; i < count; ++i) rows[i] = base + size_t(at + i) * rowBytes;
        if (jpeg_read_scanlines(decoder, rows, count) == 0) break;
    }
    // A picture cut short ends early; the library's finishing would then ask for more data.
    if (decoder->output_scanline >= decoder->output_height) jpeg_finish_decompress(decoder);
    jpeg_destroy_decompress(decoder);
    created = false;
}

namespace {

// The orientation tag of an EXIF block (a TIFF header and its first directory); 1 when it has
// none or the block is damaged.
int ExifOrientation(const unsigned char* p, size_t n) {
    if (n < 14 || std::memcmp(p, "Exif\0\0", 6) != 0) return 1;
    p += 6;
    n -= 6;
    const bool big = p[0] == 'M' && p[1] == 'M';
    if (!big && !(p[0] == 'I' && p[1] == 'I')) return 1;
    auto u16 = [&](size_t at) { return big ? unsigned(p[at]) << 8 | p[at + 1] : unsigned(p[at + 1]) << 8 | p[at]; };
    auto u32 = [&](size_t at) { return big ? uint32_t(u16(at)) << 16 | u16(at + 2) : uint32_t(u16(at + 2)) << 16 | u16(at); };
    if (u16(2) != 42) return 1;
    const uint32_t directory = u32(4);
    if (directory > n - 2) return 1;
    const unsigned entries = u16(directory);
    for (unsigned i = 0; i < entries; ++i) {
        const size_t at = size_t(directory) + 2 + 12 * size_t(i);
        if (at + 12 > n) return 1;
        if (u16(at) != 0x0112) continue;
        const unsigned value = u16(at + 2) == 3 ? u16(at + 8) : 1;  // a SHORT
        return value >= 1 && value <= 8 ? int(value) : 1;
    }
    return 1;
}

}  // namespace

int jImageJPEG::ReadOrientation() const {
    for (jpeg_saved_marker_ptr m = decoder->marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1 && m->data) {
            const int found = ExifOrientation(m->data, m->data_length);
            if (found != 1 || (m->data_length >= 6 && std::memcmp(m->data, "Exif", 4) == 0)) return found;
        }
    return 1;
}

void jImageJPEG::Orient(const unsigned char* from, int pixelBytes) {
    // Upright pixel (x, y) of a w x h picture comes from the stored one of a sw x sh picture.
    const int w = current.width, h = current.height;
    const bool turned = orientation >= 5;
    const int sw = turned ? h : w, sh = turned ? w : h;
    const size_t px = size_t(pixelBytes);
    for (int y = 0; y < h; ++y) {
        unsigned char* out = picture.get() + size_t(y) * size_t(w) * px;
        for (int x = 0; x < w; ++x) {
            int sx = x, sy = y;
            switch (orientation) {
                case 2: sx = sw - 1 - x; break;
                case 3: sx = sw - 1 - x, sy = sh - 1 - y; break;
                case 4: sy = sh - 1 - y; break;
                case 5: sx = y, sy = x; break;
                case 6: sx = y, sy = sh - 1 - x; break;
                case 7: sx = sw - 1 - y, sy = sh - 1 - x; break;
                case 8: sx = sw - 1 - y, sy = x; break;
                default: break;
            }
            std::memcpy(out + size_t(x) * px, from + (size_t(sy) * size_t(sw) + size_t(sx)) * px, px);
        }
    }
}

void jImageJPEG::TakePalette(RGBQUAD* palette) {
    if (decoder->out_color_space == JCS_GRAYSCALE && !decoder->quantize_colors) {
        // Grey levels are their own indices.
        for (int i = 0; i < 256; ++i) palette[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
        return;
    }
    const int n = std::min(decoder->actual_number_of_colors, 256);
    const bool rgb = decoder->out_color_components >= 3;
    for (int i = 0; i < 256; ++i) {
        if (i >= n || !decoder->colormap) {
            palette[i] = RGBQUAD{0, 0, 0, 0};
        } else if (rgb) {
            palette[i] = RGBQUAD{decoder->colormap[2][i], decoder->colormap[1][i], decoder->colormap[0][i], 0};
        } else {
            const BYTE g = decoder->colormap[0][i];
            palette[i] = RGBQUAD{g, g, g, 0};
        }
    }
}

bool jImageJPEG::QuantizedForTarget() const {
    return mappedTarget == targetInfo && targetInfo && mappedVersion == targetInfo->colorVersion;
}

int jImageJPEG::ReadHeader() {
    const bool again = header.frames != 0;
    Destroy();
    picture.reset();
    stored.reset();
    decoded = failed = endReported = unsupported = tooLarge = fourColours = inverted = false;
    orientation = 1;
    const long start = BeginHeader(again, headerStart);
    if (start < 0) return 0;
    if (!decoder || !errorMemory) return Refuse(jErrOutOfMemory);
    RGBQUAD* palette = PaletteTable();
    if (!palette) return 0;
    // Translating into an 8-bit target: its colours are the colour map.
    mapToTarget = current.translate && targetInfo && targetInfo->colorTable && targetInfo->bitCount == 8;
    mappedTarget = mapToTarget ? targetInfo : nullptr;
    mappedVersion = mapToTarget ? targetInfo->colorVersion : 0;
    decoder->err->trace_level = traceLevel;
    if (!Guarded(&jImageJPEG::StartStep)) return 0;
    if (fourColours) {
        // Reduced to the target's colours as they are drawn: nothing to map beforehand.
        mapToTarget = false;
        mappedTarget = nullptr;
    }
    const bool turned = orientation >= 5;  // width and height change places
    const JDIMENSION width = turned ? decoder->output_height : decoder->output_width;
    const JDIMENSION height = turned ? decoder->output_width : decoder->output_height;
    if (tooLarge) {
        Destroy();
        return Refuse(jErrOutOfMemory);
    }
    imageSource.Set("JPEG", 8 * decoder->num_components, decoder->progressive_mode ? "progressive" : "baseline");
    const int components = fourColours ? 4 : 1;
    if (unsupported || width == 0 || height == 0 || width > 32767 || height > 32767 ||
        decoder->output_components != components) {
        Destroy();
        // No picture an 8-bit surface can hold.
        return Refuse(jErrFileType, "JPEG of a size or colours not read");
    }
    headerStart = int32_t(start);

    const int bits = 8 * decoder->num_components;
    const int32_t rowBytes = int32_t((int64_t(width) * bits / 8 + 3) & ~int64_t(3));
    const int32_t size = int32_t(std::min<int64_t>(int64_t(rowBytes) * height, INT32_MAX));
    current.frame = 0;
    current.frameTime = 0;
    current.width = int16_t(width);
    current.height = int16_t(height);
    current.bitCount = int16_t(bits);
    current.planes = 1;
    current.originX = current.originY = 0;
    current.changed = RECT{0, 0, int16_t(width), int16_t(height)};
    current.frameSize = size;
    TakePalette(palette);
    // Mapped to the target's colours, the picture has nothing to hand over; nor has a picture
    // of four colours, which is true colour when drawn.
    ShowPalette(fourColours ? nullptr : palette);
    if (mapToTarget) current.paletteChanged = 0;
    header.width = int16_t(width);
    header.height = int16_t(height);
    header.dataSize = size;
    header.frames = 1;
    return 1;
}

long jImageJPEG::ReadFrame(int x, int y, const RECT* clip) {
    Visible v;
    const int go = BeginFrame(x, y, clip, v);
    if (go < 0) return -1;
    // Quantized for other colours than the target's (or translation turned on or off since).
    const bool wantsMap = current.translate && targetInfo->bitCount == 8 && targetInfo->colorTable && !fourColours;
    if (wantsMap != mapToTarget || (wantsMap && !QuantizedForTarget())) {
        if (!ReadHeader()) return -1;
    }
    if (!decoded) {
        if (failed || !created) return -1;  // reported when it failed
        const size_t bytes = size_t(current.width) * size_t(current.height) * size_t(PixelBytes());
        if (!WithinBudget(uint64_t(bytes) * (orientation != 1 ? 2 : 1))) {
            Destroy();
            failed = true;
            return -1;
        }
        picture.Allocate(bytes);
        if (picture && orientation != 1) stored.Allocate(bytes);
        if (!picture || (orientation != 1 && !stored)) {
            Destroy();
            failed = true;
            picture.reset();
            Error(jErrOutOfMemory, fileName);
            return -1;
        }
        unsigned char* decodeInto = stored ? stored.get() : picture.get();
        // Rows the data never reaches stay index 0, or white in four colours (no ink).
        std::memset(decodeInto, fourColours && inverted ? 255 : 0, bytes);
        if (!Guarded(&jImageJPEG::DecodeStep)) {
            picture.reset();
            stored.reset();
            return -1;
        }
        if (fourColours) ToRGB(decodeInto, bytes / 4);
        if (stored) {
            Orient(stored.get(), PixelBytes());
            stored.reset();
        }
        decoded = true;
    }
    if (go == 0) return 0;
    DrawPicture(x, y, v);
    if (fourColours) {
        TakeTransparentColor(x + v.c0, y + v.r0);
        return 0;
    }
    // One byte: the index of the top-left drawn pixel.
    current.transparentColor = picture.get()[size_t(v.r0) * size_t(current.width) + size_t(v.c0)];
    return 0;
}

// Cyan, magenta, yellow and black to blue, green, red: each colour is what its ink and the
// black ink leave of the light (Adobe's files store both inverted, as the light itself).
void jImageJPEG::ToRGB(unsigned char* pixels, size_t count) const {
    for (size_t i = 0; i < count; ++i) {
        unsigned char* p = pixels + 4 * i;
        unsigned c = p[0], m = p[1], y = p[2], k = p[3];
        if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        p[0] = BYTE((y * k + 127) / 255);
        p[1] = BYTE((m * k + 127) / 255);
        p[2] = BYTE((c * k + 127) / 255);
        p[3] = 0;
    }
}

// Into an 8-bit target the indices (or, for four colours, the true colours reduced as every
// deeper source is); into a 24-bit one (a bitmap of the picture's own depth) their colours.
void jImageJPEG::DrawPicture(int x, int y, const Visible& v) {
    const int count = v.c1 - v.c0;
    const RGBQUAD* palette = current.palette;
    const size_t pixelBytes = size_t(PixelBytes());
    if (fourColours) ColorConvertTable();
    for (int r = v.r0; r < v.r1; ++r) {
        const unsigned char* src = picture.get() + (size_t(r) * size_t(current.width) + size_t(v.c0)) * pixelBytes;
        BYTE* dst = TargetPixel(x + v.c0, y + r);
        if (fourColours) {
            ConvertFormat(src, dst, count, 0);
        } else if (targetInfo->bitCount == 8) {
            std::memcpy(dst, src, size_t(count));
        } else {
            for (int i = 0; i < count; ++i) {
                const RGBQUAD& c = palette[src[i]];
                dst[3 * i] = c.rgbBlue;
                dst[3 * i + 1] = c.rgbGreen;
                dst[3 * i + 2] = c.rgbRed;
            }
        }
    }
    if (fourColours) ReleaseConvertTable();
}

long jImageJPEG::SeekFrame(long, jSeekFlags) { return SeekPicture(dataStart); }

void jImageJPEG::SetTranslate(int on) { jImage::SetTranslate(on != 0); }
