/// \file
/// WinG-style off-screen surfaces: 8-bit DIBs with their own memory DC, blitted to other DCs by
/// copying indices. The recommended format is 8 bits per pixel, top-down.
#pragma once

#include "platform/gdi.h"

/// Fills the header (biSize 40, 1 x ±1 pixels, 8 bits, BI_RGB) with the preferred format:
/// biHeight -1 for top-down, +1 for bottom-up rows. FALSE when WinG is unavailable.
BOOL WinGRecommendDIBFormat(BITMAPINFO* info);
/// A memory DC (DeleteDC releases it).
HDC WinGCreateDC();
/// An 8-bit DIB section from `header` and the colour table that follows it; *bits receives the
/// address of the lowest pixel row in memory. Select it into a WinG DC to draw from there.
HBITMAP WinGCreateBitmap(HDC dc, const BITMAPINFO* header, void** bits);
///@{
/// The colour table of the surface selected into a WinG DC (SetDIBColorTable,
/// GetDIBColorTable).
UINT WinGSetDIBColorTable(HDC dc, UINT first, UINT count, const RGBQUAD* colors);
UINT WinGGetDIBColorTable(HDC dc, UINT first, UINT count, RGBQUAD* colors);
///@}
/// Copies indices from a WinG DC to another DC (BitBlt with SRCCOPY).
BOOL WinGBitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY);

/// A header with room for a full colour table, for the calls above.
struct WinGBitmapInfo {
    BITMAPINFOHEADER bmiHeader;  ///< the header
    RGBQUAD bmiColors[256];      ///< the colour table
    ///@{
    /// The record as the BITMAPINFO the calls take.
    BITMAPINFO* get() { return reinterpret_cast<BITMAPINFO*>(this); }
    const BITMAPINFO* get() const { return reinterpret_cast<const BITMAPINFO*>(this); }
    ///@}
};

/// A WinG step that fails on purpose, for tests: none, WinG as a whole, the DC, the bitmap.
enum class WinGFailure { None, NoWinG, CreateDC, CreateBitmap };
/// The row order WinGRecommendDIBFormat recommends (top-down unless set otherwise).
void SetWinGPreferTopDown(bool topDown);
/// Makes one step fail on purpose until set back to None.
void SetWinGFailure(WinGFailure failure);
