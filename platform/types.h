/// \file
/// Data shapes and handles of the 16-bit desktop interface the library is written against.
/// Widths follow the original: 16-bit fields stay 16-bit so overflow and wrap rules hold;
/// WPARAM and LPARAM are pointer-sized so an object's address travels whole.
#pragma once

#include <cstddef>
#include <cstdint>

///@{
/// Integers of fixed width: 8, 16 and 32 bits unsigned, the platform's unsigned int, 32 bits
/// signed, and the truth value (0 false, anything else true).
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = unsigned int;
using LONG = int32_t;
using BOOL = int;
///@}
///@{
/// A message's two parameters and a window procedure's result, pointer-sized.
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
///@}
using FOURCC = uint32_t;  ///< four characters packed little-endian (MakeFourCC)

// The BOOL values are macros defined only where the host has not (glib, curses and libjpeg
// define the same two names with the same values), so either header may be included first.
#ifndef FALSE
#define FALSE 0  ///< the BOOL false value
#endif
#ifndef TRUE
#define TRUE 1  ///< the BOOL true value
#endif

struct QrwModule;
struct QrwWindow;
struct QrwDC;
struct QrwGdiObject;
struct QrwMmio;
struct QrwResource;
///@{
/// Opaque handles, each a pointer to a platform-internal object: a module (the library's
/// own, or a resource module), a window, a device context, a GDI object (bitmap, palette), a
/// buffered file, a resource and a memory block (a plain pointer here).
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
    ///@{
    /// The edges; right and bottom exclusive.
    int16_t left, top, right, bottom;
    ///@}
};

/// A point in pixels.
struct POINT {
    ///@{
    /// Across and down.
    int16_t x, y;
    ///@}
};

/// A colour-table entry as DIBs and BMP files store it: blue, green, red, a reserved byte (0).
struct RGBQUAD {
    ///@{
    /// The channels, 0 to 255; the fourth byte is unused (the library keeps a mapped index
    /// there in its colour caches).
    BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
    ///@}
};

/// A logical palette entry: red, green, blue and the PC_* flags (PC_RESERVED marks entries
/// that palette animation may change).
struct PALETTEENTRY {
    ///@{
    /// The channels, 0 to 255, and the PC_* flags.
    BYTE peRed, peGreen, peBlue, peFlags;
    ///@}
};

/// The header of a device-independent bitmap, as BMP and AVI files store it and DIB
/// surfaces describe themselves: the header size (40), width and height in pixels (a
/// negative height: rows top down), planes (1), bits per pixel, compression (BI_RGB, BI_RLE8,
/// BI_RLE4, BI_BITFIELDS or a codec's FOURCC), the size of the pixel data, the resolution,
/// how many table colours are used (0: all that the depth allows) and how many matter.
struct BITMAPINFOHEADER {
    DWORD biSize;           ///< bytes of this header (40; larger in the later forms)
    LONG biWidth;           ///< in pixels
    LONG biHeight;          ///< in pixels; negative: the rows lie top down
    WORD biPlanes;          ///< 1
    WORD biBitCount;        ///< bits per pixel: 1, 4, 8, 16, 24 or 32
    DWORD biCompression;    ///< BI_RGB, BI_RLE8, BI_RLE4, BI_BITFIELDS, or a video codec's FOURCC
    DWORD biSizeImage;      ///< bytes of pixel data (may be 0 for BI_RGB)
    ///@{
    /// Pixels per metre across and down; not used here.
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    ///@}
    DWORD biClrUsed;        ///< colour table entries; 0: all that the depth allows
    DWORD biClrImportant;   ///< entries that matter for display; 0: all
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");

/// A DIB header with its colour table, which goes on past the one entry declared here.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;  ///< the header
    RGBQUAD bmiColors[1];        ///< the first entry of the colour table
};

/// The FOURCC of four characters in file order: MakeFourCC('R', 'I', 'F', 'F').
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
