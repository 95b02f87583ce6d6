/// \file
/// Installable video decompressors: ICOpen, ICSendMessage, ICDecompress and ICClose, each frame
/// decoded into one 8-bit DIB in the caller's colours.
///
/// Handlers (case does not matter): "MRLE" and "RLE " (Microsoft RLE, 4 and 8 bits), "MSVC",
/// "CRAM" and "WHAM" (Microsoft Video 1, 8 and 16 bits), "cvid" (Cinepak, grey, palette or true
/// colour), "MJPG" (Motion JPEG, its YUV shown as BT.601 colour), and uncompressed DIB frames
/// ("DIB ", "RAW ", "RGB " or a zero handler; 1, 4, 8, 16, 24 and 32 bits). The compressed
/// kinds are decoded by a backend (libavcodec); uncompressed rows are converted here, in every
/// build. A handler without a decoder opens nothing (ICOpen returns 0).
///
/// The formats are the stream's BITMAPINFOHEADER, its colour table following the header at
/// biSize (the caller's block holds it whole: biClrUsed entries, or 2^biBitCount when that is
/// 0, 256 at most), and the output's 8-bit BI_RGB BITMAPINFO of the same size, or a 24-bit
/// BI_RGB one (blue, green, red bytes, rows padded to four bytes), which receives each frame's
/// true colours whole (palette frames through the stream's colour table): what a caller asks
/// for to learn a frame's own colours. For each frame
/// the input format's biSizeImage gives the bytes of compressed data: nothing past them is read,
/// and a frame of 0 bytes (a dropped frame) leaves the output showing the frame before it: as it
/// was, or, after a new BEGIN in other colours, that true-colour frame mapped to them.
///
/// Colours. Codecs whose frames are palette indices answer ICM_DECOMPRESS_GET_PALETTE with the
/// stream's colour table and refuse ICM_DECOMPRESS_SET_PALETTE (ICERR_UNSUPPORTED): their
/// indices are written as they are. Codecs that give true colour refuse the palette query and
/// accept SET_PALETTE; their pixels are mapped to the nearest colour of the output's colour
/// table as it was at ICM_DECOMPRESS_BEGIN (or as set since). Like every decompressor of
/// difference frames, between a BEGIN and its END they count on the output still holding the
/// frame they wrote last, and map only what changed.
#pragma once

#include <cstdint>

#include "platform/types.h"

struct QrwCodec;
using HIC = QrwCodec*;  ///< an open decompressor
using DWORD_PTR = uintptr_t;  ///< a message parameter: a pointer or a number

constexpr DWORD ICTYPE_VIDEO = MakeFourCC('v', 'i', 'd', 'c');  ///< ICOpen's type of video decompressors
///@{
/// ICOpen modes: decompressing (both modes decode the same way).
constexpr UINT ICMODE_DECOMPRESS = 2;
constexpr UINT ICMODE_FASTDECOMPRESS = 3;
///@}

///@{
/// ICSendMessage messages (see ICSendMessage for those answered; GET_FORMAT is not).
constexpr UINT ICM_USER = 0x4000;
constexpr UINT ICM_DECOMPRESS_GET_FORMAT = ICM_USER + 10;
constexpr UINT ICM_DECOMPRESS_QUERY = ICM_USER + 11;
constexpr UINT ICM_DECOMPRESS_BEGIN = ICM_USER + 12;
constexpr UINT ICM_DECOMPRESS_END = ICM_USER + 14;
constexpr UINT ICM_DECOMPRESS_SET_PALETTE = ICM_USER + 29;
constexpr UINT ICM_DECOMPRESS_GET_PALETTE = ICM_USER + 30;
///@}

///@{
/// Results: success; not supported; a format it cannot decode; no memory; a failed decode; a
/// handle that is not open.
constexpr LRESULT ICERR_OK = 0;
constexpr LRESULT ICERR_UNSUPPORTED = -1;
constexpr LRESULT ICERR_BADFORMAT = -2;
constexpr LRESULT ICERR_MEMORY = -3;
constexpr LRESULT ICERR_ERROR = -100;
constexpr LRESULT ICERR_BADHANDLE = -8;
///@}

///@{
/// ICDecompress flags: the frame may be decoded late or not shown; neither changes the result.
constexpr DWORD ICDECOMPRESS_HURRYUP = 0x80000000;
constexpr DWORD ICDECOMPRESS_NOTKEYFRAME = 0x08000000;
///@}

/// The largest frame side a decompressor accepts.
constexpr int32_t ICMaxFrameSide = 8192;

/// A decompressor for `handler`, or 0 when there is none (or `type` is not ICTYPE_VIDEO).
HIC ICOpen(DWORD type, DWORD handler, UINT mode);
/// ICM_DECOMPRESS_QUERY (input, output: ICERR_OK when it can decode the one into the other),
/// ICM_DECOMPRESS_GET_PALETTE (input, output BITMAPINFO: the colour table written into the
/// output's, ICERR_OK; or ICERR_UNSUPPORTED), ICM_DECOMPRESS_SET_PALETTE (BITMAPINFO, 0),
/// ICM_DECOMPRESS_BEGIN (input, output), ICM_DECOMPRESS_END (0, 0). Other messages are
/// ICERR_UNSUPPORTED; a handle that is not open gives ICERR_BADHANDLE.
LRESULT ICSendMessage(HIC codec, UINT message, DWORD_PTR param1, DWORD_PTR param2);
/// Decodes one frame of `format->biSizeImage` bytes at `data` into `bits` (laid out as
/// `output` says). ICERR_OK, or an error with the output as the decoder left it.
LRESULT ICDecompress(HIC codec, DWORD flags, const BITMAPINFOHEADER* format, const void* data,
                     const BITMAPINFOHEADER* output, void* bits);
/// Frees the decompressor; ICERR_OK, or ICERR_BADHANDLE for a handle that is not open.
LRESULT ICClose(HIC codec);
