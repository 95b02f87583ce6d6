// The coded-frame decoders behind the video decompressors (platform/video_codec.cpp): a backend
// decodes one kind of compressed frame and hands the pixels to the frame mapper. Uncompressed
// frames need no backend.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/internal/video_frames.h"
#include "platform/types.h"

// The compressed kinds a decompressor may need a backend for.
enum class FrameCoding { RunLength, Video1, Cinepak, MotionJpeg };

class CodedFrameDecoder {
public:
    virtual ~CodedFrameDecoder() = default;
    // Starts decoding a stream of format `in` (width, rows, depth, compression as its header
    // says; palette formats with `colors`, 256 entries, the rest black). ICERR_OK or an error.
    virtual LRESULT Open(const BITMAPINFOHEADER& in, const RGBQUAD* colors) = 0;
    // One frame of `size` bytes into the output, through `mapper`. ICERR_OK or an error.
    virtual LRESULT Decode(FrameMapper& mapper, const uint8_t* data, size_t size, const BITMAPINFOHEADER* out,
                           BYTE* bits) = 0;
};

// A decoder for `coding` from the first backend of this build that has one; null when none has.
std::unique_ptr<CodedFrameDecoder> MakeCodedFrameDecoder(FrameCoding coding);

// The backends' makers, one row each in the table of platform/video_codec.cpp.
std::unique_ptr<CodedFrameDecoder> MakeAvcodecFrameDecoder(FrameCoding coding);
