/*
 * Maps the WinG calls onto ordinary GDI memory DCs, DIB sections and BitBlt. Callers take the
 * recommended header, create a bitmap from it and select that into a DC from WinGCreateDC; two
 * module-wide settings steer row order and forced failures.
 */
#include "platform/wing.h"

namespace {
bool preferTopDown = true;
WinGFailure failing = WinGFailure::None;
}  // namespace

BOOL WinGRecommendDIBFormat(BITMAPINFO* info) {
    if (!info || failing == WinGFailure::NoWinG) return 0;
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = 1;
    // Callers keep the sign and put in their own size: 200 top-down rows make biHeight -200.
    header.biHeight = preferTopDown ? -1 : 1;
    header.biPlanes = 1;
    header.biBitCount = 8;
    header.biCompression = BI_RGB;
    info->bmiHeader = header;
    return 1;
}

HDC WinGCreateDC() {
    if (failing == WinGFailure::CreateDC || failing == WinGFailure::NoWinG) return nullptr;
    return CreateCompatibleDC(nullptr);
}

HBITMAP WinGCreateBitmap(HDC dc, const BITMAPINFO* header, void** bits) {
    // Cleared first, so a forced failure leaves the caller a null pointer.
    if (bits) *bits = nullptr;
    if (failing == WinGFailure::CreateBitmap || failing == WinGFailure::NoWinG) return nullptr;
    return CreateDIBSection(dc, header, DIB_RGB_COLORS, bits, nullptr, 0);
}

UINT WinGSetDIBColorTable(HDC dc, UINT first, UINT count, const RGBQUAD* colors) {
    return SetDIBColorTable(dc, first, count, colors);
}

UINT WinGGetDIBColorTable(HDC dc, UINT first, UINT count, RGBQUAD* colors) {
    return GetDIBColorTable(dc, first, count, colors);
}

BOOL WinGBitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY) {
    return BitBlt(dest, x, y, width, height, source, sourceX, sourceY, SRCCOPY);
}

void SetWinGPreferTopDown(bool topDown) { preferTopDown = topDown; }

// The colour table calls and WinGBitBlt do not check this setting.
void SetWinGFailure(WinGFailure failure) { failing = failure; }
