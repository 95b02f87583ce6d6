/// \file
/// Data shapes and handles of the 16-bit desktop interface the library is written against.
/// Widths follow the original: 16-bit fields stay 16-bit so overflow and wrap rules hold;
/// WPARAM and LPARAM are pointer-sized so an object's address travels whole.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = unsigned int;
using LONG = int32_t;
using BOOL = int;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using FOURCC = uint32_t;

constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;

///@{
/// Opaque handles. Each is a pointer to a platform-internal object.
struct QrwModule;
struct QrwWindow;
struct QrwDC;
struct QrwGdiObject;
struct QrwMmio;
struct QrwResource;
using HINSTANCE = QrwModule*;
using HMODULE = QrwModule*;
using HWND = QrwWindow*;
using HDC = QrwDC*;
using HGDIOBJ = QrwGdiObject*;
using HMMIO = QrwMmio*;
using HRSRC = QrwResource*;
using HGLOBAL = void*;
///@}

/// A rectangle in pixels: left and top inclusive, right and bottom exclusive.
struct RECT {
    int16_t left, top, right, bottom;  ///< the edges; right and bottom exclusive
};

/// A point in pixels.
struct POINT {
    int16_t x, y;  ///< across and down
};

/// A colour-table entry as DIBs and BMP files store it: blue, green, red, a reserved byte (0).
struct RGBQUAD {
    BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;  ///< the channels, 0 to 255; the fourth is unused
};

/// A logical palette entry: red, green, blue and the PC_* flags (PC_RESERVED marks entries
/// that palette animation may change).
struct PALETTEENTRY {
    BYTE peRed, peGreen, peBlue, peFlags;  ///< the channels, 0 to 255, and the PC_* flags
};

/// The header of a device-independent bitmap, as BMP and AVI files store it and DIB
/// surfaces describe themselves: the header size (40), width and height in pixels (a
/// negative height: rows top down), planes (1), bits per pixel, compression (BI_RGB, BI_RLE8,
/// BI_RLE4, BI_BITFIELDS or a codec's FOURCC), the size of the pixel data, the resolution,
/// how many table colours are used (0: all that the depth allows) and how many matter.
struct BITMAPINFOHEADER {
    ///@{
    /// See the record.
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
    ///@}
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");

/// A DIB header with its colour table, which goes on past the one entry declared here.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;  ///< the header
    RGBQUAD bmiColors[1];        ///< the first entry of the colour table
};

constexpr FOURCC MakeFourCC(char a, char b, char c, char d) {
    return FOURCC(BYTE(a)) | FOURCC(BYTE(b)) << 8 | FOURCC(BYTE(c)) << 16 | FOURCC(BYTE(d)) << 24;
}

///@{
/// Message box flags and results.
constexpr UINT MB_OK = 0x00;
constexpr UINT MB_ICONHAND = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONASTERISK = 0x40;
constexpr UINT MB_ICONMASK = 0xF0;
constexpr int IDOK = 1;
///@}
