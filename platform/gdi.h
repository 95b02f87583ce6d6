/// \file
/// Device contexts, GDI objects and the emulated 256-colour palette display.
///
/// Display model. Every DC draws into an 8-bit index surface: the screen, a DIB section selected
/// into a memory DC, or a surface that another service (the window service) hands over with
/// CreateSurfaceDC. Blits copy indices. What an index shows is decided by the logical palette
/// realized in the DC: index i shows the system palette entry that palette entry i was mapped to
/// when it was last realized; indices the palette does not cover, and every index of a DC that
/// has realized no palette of its own (or the stock DEFAULT_PALETTE), show system entry i. The system
/// palette has 256 entries; by default none of them is static (SYSPAL_NOSTATIC256: a palette may
/// take all 256, its ends included), and SetSystemPaletteUse selects the two static colours black
/// and white at 0 and 255 (SYSPAL_NOSTATIC) or the classic twenty at 0-9 and 246-255
/// (SYSPAL_STATIC). AnimatePalette and SetPaletteEntries on a realized palette change what its DCs
/// show at once.
///
/// Handles of every GDI object kind share one type (HGDIOBJ); each call checks the kind and fails
/// on the wrong one. Everything runs on the application's thread.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "platform/types.h"

///@{
/// GDI objects of each kind: a logical palette, a bitmap (DIB section), a brush.
using HPALETTE = HGDIOBJ;
using HBITMAP = HGDIOBJ;
using HBRUSH = HGDIOBJ;
///@}
using COLORREF = DWORD;  ///< a colour: 0x00BBGGRR, or PALETTEINDEX(i)

/// The colour of red, green and blue (0 to 255 each).
constexpr COLORREF RGB(BYTE red, BYTE green, BYTE blue) {
    return COLORREF(red) | COLORREF(green) << 8 | COLORREF(blue) << 16;
}
/// Palette index `index` of the DC, as a colour.
constexpr COLORREF PALETTEINDEX(WORD index) { return 0x01000000u | index; }
///@{
/// The red, green or blue part of a colour.
constexpr BYTE GetRValue(COLORREF c) { return BYTE(c); }
constexpr BYTE GetGValue(COLORREF c) { return BYTE(c >> 8); }
constexpr BYTE GetBValue(COLORREF c) { return BYTE(c >> 16); }
///@}

/// A logical palette description: version 0x300 and palNumEntries (1 to 256) used entries.
struct LOGPALETTE {
    WORD palVersion;     ///< 0x300
    WORD palNumEntries;  ///< entries used, 1 to 256
    PALETTEENTRY palPalEntry[256];  ///< the entries; those past palNumEntries are not read
};

///@{
/// Palette entry flags.
constexpr BYTE PC_RESERVED = 0x01;    ///< takes its own system entry and may be animated
constexpr BYTE PC_EXPLICIT = 0x02;    ///< the low word of the entry is a system palette index
constexpr BYTE PC_NOCOLLAPSE = 0x04;  ///< takes its own system entry, never matched to another
///@}

///@{
/// System palette use.
constexpr UINT SYSPAL_ERROR = 0;
constexpr UINT SYSPAL_STATIC = 1;
constexpr UINT SYSPAL_NOSTATIC = 2;
constexpr UINT SYSPAL_NOSTATIC256 = 3;
///@}

///@{
/// GetDeviceCaps indices and RASTERCAPS bits.
constexpr int TECHNOLOGY = 2;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int RASTERCAPS = 38;
constexpr int SIZEPALETTE = 104;
constexpr int NUMRESERVED = 106;
constexpr int COLORRES = 108;
constexpr int DT_RASDISPLAY = 1;
constexpr int RC_BITBLT = 0x0001;
constexpr int RC_PALETTE = 0x0100;
constexpr int RC_DIBTODEV = 0x0200;
constexpr int RC_DI_BITMAP = 0x0080;
constexpr int RC_STRETCHDIB = 0x2000;
///@}

///@{
/// Stock objects.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int DEFAULT_PALETTE = 15;
///@}

///@{
/// Object types (GetObjectType).
constexpr DWORD OBJ_BRUSH = 2;
constexpr DWORD OBJ_DC = 3;
constexpr DWORD OBJ_PAL = 5;
constexpr DWORD OBJ_BITMAP = 7;
constexpr DWORD OBJ_MEMDC = 10;
///@}

///@{
/// Blits.
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr UINT DIB_PAL_COLORS = 1;
constexpr DWORD BI_RGB = 0;
constexpr UINT GDI_ERROR = 0xFFFFFFFFu;
///@}

// --- device contexts

/// GetDC(nullptr) is a DC on the screen; a window's DC comes from the window service (below),
/// follows the window's size and becomes invalid when the window goes (MoveSurfaceDCs).
HDC GetDC(HWND window);
/// Gives back a DC of GetDC; 1, or 0 for a DC that is not one.
int ReleaseDC(HWND window, HDC dc);
/// A memory DC with a 1 x 1 stock bitmap selected; `like` is ignored (every DC is on the display).
HDC CreateCompatibleDC(HDC like);
/// Frees a DC (what it has selected is free to delete then); FALSE for no DC.
BOOL DeleteDC(HDC dc);
/// What the display is: an 8-bit palette raster display of the screen's size (HORZRES,
/// VERTRES), 256 palette entries, the static colours of the system palette use (NUMCOLORS,
/// NUMRESERVED), RC_PALETTE among its raster caps; 0 for an index not known.
int GetDeviceCaps(HDC dc, int index);
/// The OBJ_* kind of a DC or GDI object; 0 for a handle that is none.
DWORD GetObjectType(HGDIOBJ object);

// --- objects

/// One of the stock brushes or DEFAULT_PALETTE (never deleted); null for another number.
HGDIOBJ GetStockObject(int which);
/// Selects a bitmap or brush (palettes go through SelectPalette) and returns the previous
/// object of that kind, or null on failure. A bitmap can be selected into one DC at a time.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
/// Fails (FALSE) while the object is selected into a DC. Stock objects are never deleted.
BOOL DeleteObject(HGDIOBJ object);
/// A brush of `color` (an RGB colour or PALETTEINDEX); delete it with DeleteObject.
HBRUSH CreateSolidBrush(COLORREF color);
/// The palette selected into a DC (OBJ_PAL), or its bitmap (OBJ_BITMAP) or brush (OBJ_BRUSH).
HGDIOBJ GetCurrentObject(HDC dc, UINT type);

// --- palettes

/// A logical palette of the description's entries; null for a wrong version or count.
HPALETTE CreatePalette(const LOGPALETTE* description);
/// Copies entries `first` on (at most `count`); the number copied. With entries null: the
/// palette's size.
UINT GetPaletteEntries(HPALETTE palette, UINT first, UINT count, PALETTEENTRY* entries);
/// Sets colours and flags; a palette that is realized is realized again at once.
UINT SetPaletteEntries(HPALETTE palette, UINT first, UINT count, const PALETTEENTRY* entries);
/// Changes only the PC_RESERVED entries of the range; the system entries they occupy change at
/// once, so every DC that shows the palette shows the new colours without a redraw.
BOOL AnimatePalette(HPALETTE palette, UINT first, UINT count, const PALETTEENTRY* entries);
/// The index of the palette's entry nearest to `color` (the first of equals); GDI_ERROR for no
/// palette.
UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color);
/// Selects a palette into the DC for the next RealizePalette (in the background when
/// `forceBackground`); the previous palette, or null on failure.
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
/// Maps the DC's palette into the system palette: in the foreground (the default) every
/// non-static system entry is handed to it first; in the background it takes only free entries.
/// Entries without PC_RESERVED or PC_NOCOLLAPSE collapse onto an exact match; the others take
/// the lowest free system entry; when none is free the nearest colour is used. Returns the number
/// of system entries whose colour changed, or GDI_ERROR.
UINT RealizePalette(HDC dc);
/// Copies system palette entries `first` on (at most `count`); the number copied. With
/// entries null returns the system palette size (256).
UINT GetSystemPaletteEntries(HDC dc, UINT first, UINT count, PALETTEENTRY* entries);
/// The system palette use (SYSPAL_*); SYSPAL_ERROR for no DC.
UINT GetSystemPaletteUse(HDC dc);
/// SYSPAL_STATIC puts the twenty static colours at 0-9 and 246-255 and keeps them there;
/// SYSPAL_NOSTATIC keeps only black at 0 and white at 255; SYSPAL_NOSTATIC256 (the initial use)
/// keeps none. NUMCOLORS and NUMRESERVED report 20, 2 or 0. Returns the previous use.
UINT SetSystemPaletteUse(HDC dc, UINT use);

// --- DIBs and blits (8 bits per pixel only: the display is an index display)

/// An 8-bit DIB section: pixel memory owned by the bitmap (zeroed), with its own colour table
/// from `info` (DIB_RGB_COLORS only). A negative biHeight gives top-down rows. `section` must be
/// null. Returns null for anything else.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, void* section, DWORD offset);
///@{
/// The colour table of the DIB section selected into a memory DC.
UINT SetDIBColorTable(HDC dc, UINT first, UINT count, const RGBQUAD* colors);
UINT GetDIBColorTable(HDC dc, UINT first, UINT count, RGBQUAD* colors);
///@}
/// Copies indices (SRCCOPY) or fills with index 0 / 255 (BLACKNESS / WHITENESS), clipped to both
/// surfaces.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop);
/// Copies the indices of an 8-bit, uncompressed DIB to the DC (nearest-pixel scaling when the
/// sizes differ; DIB_RGB_COLORS and DIB_PAL_COLORS alike keep the indices). sourceY counts
/// displayed rows from the top in both row orders. Returns the number of rows drawn, or 0.
int StretchDIBits(HDC dc, int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                  int sourceHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
///@{
/// Brush colours become indices of the DC: PALETTEINDEX(i) is index i, an RGB colour the nearest
/// entry of the DC's palette. A null brush draws nothing. FrameRect draws a one-pixel border
/// inside the rectangle. Both clip to the surface.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
///@}

// --- the display behind the calls (hosts, the window service and tests)

/// A surface that a DC draws into: `top` is displayed row 0, `pitch` the address step to the row
/// below. Every area a drawing call wrote, clipped, is appended to `changedAreas` (when set; the
/// caller keeps it alive with the surface) and told to `changed` (may be empty). An area joins
/// the one appended before it when the box around both is no dearer to show than the two (per
/// row a few pixels' worth of set-up besides the pixels); a list that grows past 8192 areas
/// becomes the one box around them.
struct DCSurface {
    BYTE* top = nullptr;  ///< displayed row 0
    ptrdiff_t pitch = 0;  ///< bytes from a row to the one below (negative for bottom-up memory)
    ///@{
    /// The surface's size in pixels.
    int width = 0;
    int height = 0;
    ///@}
    std::vector<RECT>* changedAreas = nullptr;  ///< where written areas are appended; null: not kept
    std::function<void(const RECT&)> changed;  ///< told each written area; may be empty
};
/// A DC on a surface the caller keeps alive until DeleteDC, or until it moves the DCs away from
/// it below; `owner` is what WindowFromDC reports.
HDC CreateSurfaceDC(const DCSurface& surface, HWND owner);
/// For the owner of pixels that are reallocated or freed (a window that changes size or goes):
/// every DC made on a surface whose `top` is `pixels` draws into `now` from its next call on,
/// clipped to it; or, with a null `now`, becomes invalid: every call on it fails and draws
/// nothing, what it had selected is free to delete, and ReleaseDC or DeleteDC (both returning 0)
/// lets go of it.
void MoveSurfaceDCs(const BYTE* pixels, const DCSurface* now);
/// The window a DC belongs to (CreateSurfaceDC's `owner`); null for others.
HWND WindowFromDC(HDC dc);
/// GetDC and ReleaseDC for a non-null window go to this provider (the window service).
struct WindowDCProvider {
    HDC (*getDC)(HWND window) = nullptr;  ///< the window's DC, or null
    int (*releaseDC)(HWND window, HDC dc) = nullptr;  ///< gives it back; 1, or 0
};
/// Installs the provider (copied); empty members make window DCs fail.
void SetWindowDCProvider(const WindowDCProvider& provider);

/// What a DC shows: its pixels and, for every index, the colour that index shows there.
struct DCView {
    const BYTE* top = nullptr;  ///< displayed row 0 of the DC's surface
    ptrdiff_t pitch = 0;        ///< bytes from a row to the one below
    ///@{
    /// The surface's size in pixels.
    int width = 0;
    int height = 0;
    ///@}
    PALETTEENTRY colors[256] = {};  ///< flags byte 0
    /// Differs from the last view's whenever `colors` may differ from them; 0: not known.
    DWORD colorsVersion = 0;
};
/// Fills `view` for the DC as it shows now; FALSE for no DC.
BOOL GetDCView(HDC dc, DCView* view);
/// The index at (x, y) of the DC's surface, or -1 outside it.
int GetDCIndex(HDC dc, int x, int y);

/// Counts every change of what indices show (system palette entries, realized mappings).
DWORD GetDisplayColorVersion();
/// Called after each such change (may be empty).
void SetDisplayColorHandler(std::function<void()> handler);

///@{
/// The screen: size (default 640 x 480; resizing clears it) and a full reset of the display to
/// its initial state (SYSPAL_NOSTATIC256, initial system palette, cleared screen).
void SetScreenSize(int width, int height);
void ResetDisplay();
///@}
