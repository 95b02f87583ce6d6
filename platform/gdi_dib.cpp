// DIB sections, blits between DCs, stretched DIBs and brush fills: everything that writes
// indices into a DC's surface.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

#include "platform/last_error.h"
#include "platform/internal/gdi_internal.h"
#include "platform/internal/rows.h"

using namespace gdi;

namespace {

// Fills a rectangle of the DC with one index, clipped to its surface.
void FillIndex(QrwDC* dc, int left, int top, int right, int bottom, BYTE index) {
    Target t = TargetOf(dc);
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, t.width);
    bottom = std::min(bottom, t.height);
    // A rectangle wholly outside the surface ends here, before a row pointer is formed from edges
    // that no longer fit.
    if (left >= right || top >= bottom) return;
    // The pitch is signed: in a bottom-up bitmap it is negative and top points at the last row in
    // memory, so adding it moves down the picture either way.
    BYTE* row = t.top + top * t.pitch + left;
    for (int y = top; y < bottom; ++y, row += t.pitch) rows::Fill(row, index, size_t(right - left));
    // Changed narrows its edges to 16 bits, so it gets the clipped ones.
    Changed(dc, left, top, right, bottom);
}

// What ReadDibHeader takes from a header; the fields mean something only after it has returned
// true.
struct DibLayout {
    int width = 0;
    int height = 0;  // positive
    bool topDown = false;
    size_t stride = 0;
    size_t colors = 0;  // entries of the colour table that follows the header
    DWORD headerSize = 0;
};

// An uncompressed 8-bit DIB header with sane sizes.
bool ReadDibHeader(const BITMAPINFO* info, DibLayout* layout) {
    if (!info) return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // Longer headers than the basic 40 bytes are accepted because headerSize is kept, and the
    // colour table is looked for behind it.
    if (h.biSize < 40 || h.biSize > 124 || h.biPlanes != 1 || h.biBitCount != 8 || h.biCompression != BI_RGB)
        return false;
    // The limits come before the sign of the height is dropped, so the negation below cannot
    // overflow.
    if (h.biWidth <= 0 || h.biWidth > 32767 || h.biHeight == 0 || h.biHeight < -32767 || h.biHeight > 32767)
        return false;
    layout->width = int(h.biWidth);
    layout->height = h.biHeight < 0 ? int(-h.biHeight) : int(h.biHeight);
    layout->topDown = h.biHeight < 0;
    // Rows are padded to four bytes: a width of 5 gives a stride of 8, a width of 8 stays 8.
    layout->stride = (size_t(layout->width) + 3) & ~size_t(3);
    // Zero stands for a full table of 256 entries, and a larger number is cut to that.
    layout->colors = h.biClrUsed == 0 ? 256 : std::min<size_t>(h.biClrUsed, 256);
    layout->headerSize = h.biSize;
    return true;
}

// Row copy between two index surfaces, clipped to both; rows are taken in the order that keeps
// an overlapping copy within one surface correct.
void CopyIndices(const Target& dest, int x, int y, int width, int height, const Target& source, int sx, int sy,
                 int* outLeft, int* outTop, int* outRight, int* outBottom) {
    *outLeft = *outTop = *outRight = *outBottom = 0;
    if (width <= 0 || height <= 0) return;
    // Each clipped edge moves the other side along by the same amount: x = -3, sx = 0 and width 10
    // become x = 0, sx = 3 and width 7. The offsets use x before it is cleared.
    if (x < 0) width += x, sx -= x, x = 0;
    if (y < 0) height += y, sy -= y, y = 0;
    // A negative source start moves the destination right or down, so x and y stay non-negative
    // after the first two steps.
    if (sx < 0) width += sx, x -= sx, sx = 0;
    if (sy < 0) height += sy, y -= sy, sy = 0;
    // A start beyond the far edge makes these differences negative, which the next check catches.
    width = std::min({width, dest.width - x, source.width - sx});
    height = std::min({height, dest.height - y, source.height - sy});
    if (width <= 0 || height <= 0) return;
    const BYTE* from = source.top + sy * source.pitch + sx;
    BYTE* to = dest.top + y * dest.pitch + x;
    ptrdiff_t fromStep = source.pitch, toStep = dest.pitch;
    // Areas that share no byte (two surfaces, as a back buffer and its window) go row by row
    // in any order.
    const BYTE* fromFirst = std::min(from, from + (height - 1) * fromStep);
    // With a negative pitch the last row has the lowest address, hence the minimum and maximum
    // over both end rows. The ends are one past the last byte.
    const BYTE* fromEnd = std::max(from, from + (height - 1) * fromStep) + width;
    const BYTE* toFirst = std::min<const BYTE*>(to, to + (height - 1) * toStep);
    const BYTE* toEnd = std::max<const BYTE*>(to, to + (height - 1) * toStep) + width;
    // The two pointers may belong to unrelated blocks, where the built-in comparison gives no
    // guaranteed order; std::less does.
    const std::less<const BYTE*> before;
    if (!before(toFirst, fromEnd) || !before(fromFirst, toEnd)) {
        for (int row = 0; row < height; ++row, from += fromStep, to += toStep) rows::Copy(to, from, size_t(width));
        *outLeft = x, *outTop = y, *outRight = x + width, *outBottom = y + height;
        return;
    }
    if (to > from) {  // walk from the last row so that an overlapping source is read first
        from += (height - 1) * fromStep;
        to += (height - 1) * toStep;
        fromStep = -fromStep;
        toStep = -toStep;
    }
    // A sideways shift can make a row overlap itself, which memmove allows and memcpy does not.
    for (int row = 0; row < height; ++row, from += fromStep, to += toStep) std::memmove(to, from, size_t(width));
    *outLeft = x, *outTop = y, *outRight = x + width, *outBottom = y + height;
}

}  // namespace

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, void* section, DWORD) {
    // Cleared first, so that every failure below leaves the caller with a null pointer.
    if (bits) *bits = nullptr;
    DibLayout layout;
    if ((dc && !AsDC(dc)) || usage != DIB_RGB_COLORS || section || !ReadDibHeader(info, &layout)) return nullptr;
    auto* bitmap = new (std::nothrow) Bitmap;
    if (bitmap) bitmap->pixels.reset(static_cast<BYTE*>(std::calloc(layout.stride * size_t(layout.height), 1)));
    if (!bitmap || !bitmap->pixels) {
        delete bitmap;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    bitmap->width = layout.width;
    bitmap->height = layout.height;
    BYTE* memory = bitmap->pixels.get();
    // top is the upper row of the picture in both layouts. A bottom-up DIB of 5 by 3 has stride 8,
    // so top is memory + 16, the pitch is -8 and picture row 2 lies at memory + 0.
    if (layout.topDown) {
        bitmap->top = memory;
        bitmap->pitch = ptrdiff_t(layout.stride);
    } else {
        bitmap->top = memory + layout.stride * size_t(layout.height - 1);
        bitmap->pitch = -ptrdiff_t(layout.stride);
    }
    std::memcpy(bitmap->colors, reinterpret_cast<const BYTE*>(info) + layout.headerSize,
                layout.colors * sizeof(RGBQUAD));
    // The insertion can throw for lack of memory; the bitmap is then deleted and the failure
    // reported like that of the pixels.
    try {
        TheDisplay().objects.insert(bitmap);
    } catch (const std::bad_alloc&) {
        delete bitmap;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The caller gets the lowest address, which in a bottom-up DIB is the lowest row of the
    // picture and not top.
    if (bits) *bits = memory;
    return bitmap;
}

// Reaches the bitmap through the memory DC it is selected into; the stock bitmap is refused
// because all DCs share it.
UINT SetDIBColorTable(HDC dc, UINT first, UINT count, const RGBQUAD* colors) {
    QrwDC* d = AsDC(dc);
    if (!d || d->kind != QrwDC::Kind::Memory || d->bitmap->stock || !colors || first >= 256) return 0;
    // The count is cut at the end of the table: first 250 and count 20 copy 6 entries.
    UINT n = std::min<UINT>(count, 256 - first);
    std::copy_n(colors, n, d->bitmap->colors + first);
    return n;
}

UINT GetDIBColorTable(HDC dc, UINT first, UINT count, RGBQUAD* colors) {
    QrwDC* d = AsDC(dc);
    if (!d || d->kind != QrwDC::Kind::Memory || d->bitmap->stock || !colors || first >= 256) return 0;
    UINT n = std::min<UINT>(count, 256 - first);
    std::copy_n(d->bitmap->colors + first, n, colors);
    return n;
}

// Copies indices unchanged, without matching colours between the two DCs. A blit that is clipped
// away entirely still succeeds.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop) {
    QrwDC* to = AsDC(dest);
    if (!to) return 0;
    // These two need no source, so they are handled before the source DC is checked. They write
    // the fixed indices 0 and 255, whatever colours those show.
    if (rop == BLACKNESS || rop == WHITENESS) {
        if (width > 0 && height > 0)
            FillIndex(to, x, y, x + width, y + height, rop == BLACKNESS ? 0 : 255);
        return 1;
    }
    QrwDC* from = AsDC(source);
    if (!from || rop != SRCCOPY) return 0;
    int left, top, right, bottom;
    CopyIndices(TargetOf(to), x, y, width, height, TargetOf(from), sourceX, sourceY, &left, &top, &right, &bottom);
    Changed(to, left, top, right, bottom);
    return 1;
}

// Only the layout is read from the header: the colour table is not consulted under either usage,
// and the indices go to the DC as they are.
int StretchDIBits(HDC dc, int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                  int sourceHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
    QrwDC* d = AsDC(dc);
    DibLayout layout;
    if (!d || !bits || rop != SRCCOPY || (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS) ||
        !ReadDibHeader(info, &layout) || width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0)
        return 0;
    // The caller's pixels are wrapped as a Target so that CopyIndices can read them like a
    // surface; the const_casts only satisfy its pointer type, as nothing is written through it.
    Target dib;
    const BYTE* memory = static_cast<const BYTE*>(bits);
    dib.width = layout.width;
    dib.height = layout.height;
    if (layout.topDown) {
        dib.top = const_cast<BYTE*>(memory);
        dib.pitch = ptrdiff_t(layout.stride);
    } else {
        dib.top = const_cast<BYTE*>(memory) + layout.stride * size_t(layout.height - 1);
        dib.pitch = -ptrdiff_t(layout.stride);
    }
    Target t = TargetOf(d);
    int left, top, right, bottom;
    if (width == sourceWidth && height == sourceHeight) {
        CopyIndices(t, x, y, width, height, dib, sourceX, sourceY, &left, &top, &right, &bottom);
    } else {
        // Nearest pixel: destination column c takes source column sourceX + c * sourceWidth / width.
        left = std::max(x, 0), top = std::max(y, 0);
        right = std::min(x + width, t.width), bottom = std::min(y + height, t.height);
        for (int row = top; row < bottom; ++row) {
            // Counted from the unclipped y, so clipping does not shift the scale. Stretching 2
            // rows to 4 takes source rows 0, 0, 1, 1. The product is 64-bit because it can exceed
            // an int.
            int64_t sy = sourceY + int64_t(row - y) * sourceHeight / height;
            // Destination pixels whose source lies outside the DIB keep their old value, though
            // they count in the changed area.
            if (sy < 0 || sy >= dib.height) continue;
            const BYTE* from = dib.top + sy * dib.pitch;
            BYTE* to = t.top + row * t.pitch;
            for (int column = left; column < right; ++column) {
                int64_t sx = sourceX + int64_t(column - x) * sourceWidth / width;
                if (sx >= 0 && sx < dib.width) to[column] = from[sx];
            }
        }
        // An empty result is zeroed, or the height returned below could be negative.
        if (left >= right || top >= bottom) left = top = right = bottom = 0;
    }
    Changed(d, left, top, right, bottom);
    // The result is the number of destination rows after clipping, so a call that is wholly
    // clipped returns 0, as a failed one does.
    return bottom - top;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    QrwDC* d = AsDC(dc);
    Brush* b = AsBrush(brush);
    if (!d || !rect || !b) return 0;
    // A hollow brush paints nothing but succeeds. The colour becomes an index through the palette
    // selected into the DC, so the same brush can write different indices in two DCs.
    if (!b->hollow) FillIndex(d, rect->left, rect->top, rect->right, rect->bottom, BYTE(IndexOfColor(d, b->color)));
    return 1;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
    QrwDC* d = AsDC(dc);
    Brush* b = AsBrush(brush);
    if (!d || !rect || !b) return 0;
    // An empty rectangle must stop here: with left equal to right, the side strips below would
    // still be one pixel wide and get drawn.
    if (b->hollow || rect->left >= rect->right || rect->top >= rect->bottom) return 1;
    BYTE index = BYTE(IndexOfColor(d, b->color));
    int l = rect->left, t = rect->top, r = rect->right, bt = rect->bottom;
    // The upper and lower strips include the corners and the sides fill the rows between: for 10
    // by 5 at the origin, rows 0 and 4 in full, then columns 0 and 9 in rows 1 to 3. At a height
    // of 1 the sides are empty.
    FillIndex(d, l, t, r, t + 1, index);
    FillIndex(d, l, bt - 1, r, bt, index);
    FillIndex(d, l, t + 1, l + 1, bt - 1, index);
    FillIndex(d, r - 1, t + 1, r, bt - 1, index);
    return 1;
}

