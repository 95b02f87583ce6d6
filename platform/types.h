// Data shapes and handles of the 16-bit desktop interface the library is written against.
// Widths follow the original: 16-bit fields stay 16-bit so overflow and wrap rules hold;
// WPARAM and LPARAM are pointer-sized so an object's address travels whole.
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

// Opaque handles. Each is a pointer to a platform-internal object.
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

struct RECT {
    int16_t left, top, right, bottom;  // right and bottom exclusive
};

struct POINT {
    int16_t x, y;
};

struct RGBQUAD {
    BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};

struct PALETTEENTRY {
    BYTE peRed, peGreen, peBlue, peFlags;
};

struct BITMAPINFOHEADER {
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
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

constexpr FOURCC MakeFourCC(char a, char b, char c, char d) {
    return FOURCC(BYTE(a)) | FOURCC(BYTE(b)) << 8 | FOURCC(BYTE(c)) << 16 | FOURCC(BYTE(d)) << 24;
}

// Message box flags and results.
constexpr UINT MB_OK = 0x00;
constexpr UINT MB_ICONHAND = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONASTERISK = 0x40;
constexpr UINT MB_ICONMASK = 0xF0;
constexpr int IDOK = 1;
