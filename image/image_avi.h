/// \file
/// AVI video as an animated image with its sound track: frames decompressed by the installable
/// video decompressors into an 8-bit canvas and blitted from there, the sound streamed through
/// the mixer from the file's audio chunks, by its own loading or as the frame reader passes them.
#pragma once

#include <cstdint>
#include <memory>

#include "audio/audio_wav.h"
#include "bitmap/bitmap.h"
#include "image/image.h"
#include "platform/video_codec.h"

/// An AVI file: an image whose frames are the video stream's and a sound (jAudioWAV) whose
/// samples are an audio stream's, sharing one file. Of several streams of a kind the one of the
/// highest priority is taken (SetTrack picks an audio stream). Frames are decoded in order from
/// the last key frame before the one asked for. A sound track in 8- or 16-bit PCM or mu-law
/// streams from its chunks as it lies; any other encoding a WAV file may hold (IMA and MS ADPCM,
/// MP3, A-law, 24-bit PCM, floats ...) is decoded while it plays, the track then describing the
/// decoded sound (16-bit PCM), which plays once from the time of the frame shown and starts again
/// when the video goes back.
class jImageAVI : public jAudioWAV, public jImage {
public:
    jImageAVI();
    ~jImageAVI() override;

    ///@{
    /// The file must be open and positioned at the RIFF form; read again, the header is read
    /// where it was first found.
    int ReadHeader() override;
    int WriteHeader() override;
    ///@}
    /// Decodes the current frame when the canvas does not hold it yet, then draws it.
    long ReadFrame(int x, int y, const RECT* clip) override;
    long WriteFrame(int x, int y, const RECT* clip) override;
    /// Decodes up to the frame (from the key frame before it when it is not the next one);
    /// beyond the last frame the current one stays, before the first the first is taken.
    long SeekFrame(long frame, jSeekFlags how) override;
    /// Translating, the decompressor is given the target's colours (or the canvas is
    /// translated to them when it keeps its own).
    void ColorChange() override;
    ///@{
    /// The setting for the image and its canvas.
    void SetTransparent(int on) override;
    void SetTransparentColor(unsigned long color) override;
    ///@}
    /// The canvas's answer, for an area in frame coordinates.
    int IsTransparentColor(const RECT* area) override;
    /// On: frames are decoded toward the target's colours; off: in the decompressor's own,
    /// which the frame hands to the target.
    void SetTranslate(int on) override;
    ///@{
    /// The sound track from its current position; a video that starts again at frame 0 starts
    /// its sound again too.
    void PlayImageAudio() override;
    void PauseImageAudio() override;
    void StopImageAudio() override;
    ///@}
    /// A true-colour stream's first frame, its pixels by their own colours, decoded apart from
    /// the frames being played; a palette stream's table, each colour once: what the stage's
    /// colours are made from for a video. False when the frame cannot be decoded.
    bool CountColors(jColorCounts& counts) override;
    /// Selects audio stream `track` (the stream's number in the file) for the next ReadHeader.
    int SetTrack(int track) override;
    /// Loads the next piece of the sound track's chunks into the stream's ring. It may be
    /// called again from the mixer while a piece is handed over (from here or from ReadFrame):
    /// each call loads the piece after the last one.
    int LoadNextBuffer(uint32_t count) override;
    /// Closes the one file both sides read; while the sound track plays, the close waits until
    /// it has stopped.
    void Close() override;

    /// The main header, "avih".
    struct AviHeader {
        ///@{
        /// As the file gives them: microseconds per frame (the frame time), the data rate,
        /// padding, flags (HasIndex), frames, frames before the first (interleaving), streams,
        /// the buffer a chunk needs, the frame size in pixels, and 16 reserved bytes.
        uint32_t microSecPerFrame, maxBytesPerSec, paddingGranularity, flags;
        uint32_t totalFrames, initialFrames, streams, suggestedBufferSize;
        uint32_t width, height, reserved[4];
        ///@}
    };
    static constexpr uint32_t HasIndex = 0x10;  ///< of the main header's flags: the file has an index
    static constexpr uint32_t KeyFrame = 0x10;  ///< of an index entry

    uint32_t moviStart;   ///< the first chunk inside the movi list
    uint32_t indexStart;  ///< the first index entry; 0: no index
    uint32_t videoPos;    ///< where the next search for a video chunk starts
    uint32_t audioPos;    ///< where the next search for an audio chunk starts
    AviHeader aviHeader;  ///< the main header as read
    ///@{
    /// The priorities and numbers of the streams chosen (a stream of a higher priority wins; 99:
    /// chosen by SetTrack).
    uint16_t audioPriority;
    uint16_t videoPriority;
    int16_t audioStream;
    int16_t videoStream;
    ///@}
    char audioChunkID[4];  ///< two digits and "wb"
    char videoChunkID[4];  ///< two digits; the rest is not compared
    std::unique_ptr<unsigned char[]> videoFormatHandle;  ///< BITMAPINFOHEADER and 256 colours
    BITMAPINFOHEADER* videoFormat;  ///< the video stream's format, in videoFormatHandle
    HIC decompressor;  ///< the open video decompressor; null: none
    jBitmap canvas;  ///< the decoded frame, in the colours the decompressor gives or was given
    ///@{
    /// The buffer a video chunk is read into: its size (grown to the largest chunk) and memory.
    uint32_t frameBufferSize;
    std::unique_ptr<unsigned char[]> frameBufferHandle;
    ///@}
    unsigned char* frameBuffer;  ///< the compressed data of the frame read last
    int32_t decodedFrame;        ///< the frame the canvas holds
    int16_t seeking;             ///< frames decoded by SeekFrame are not drawn

    ///@{
    /// Largest frame side and area the reader takes, and the size a frame buffer may grow to.
    static constexpr int32_t MaxSide = 4096;
    static constexpr int64_t MaxArea = int64_t(2048) * 2048;
    ///@}

protected:
    /// Copies the canvas, placed at (x, y), into the target within `clip` (null: all of it).
    void DrawCurrentFrame(int x, int y, const RECT* clip);
    /// Which colours the decompressor decodes toward: 0 its own (asked of it), 1 the target's
    /// while decoding (restarted around the change), 2 the target's before decoding begins.
    /// Nothing while transparent.
    void AdaptivePalette(int mode);

private:
    struct Chunk {
        uint32_t at;    // its header
        uint32_t id;
        uint32_t size;  // as the file says
        uint32_t data;  // its first data byte
        uint32_t held;  // data bytes that lie inside the movi list
        uint32_t next;  // the chunk after it
    };
    // The chunk at `at` inside the movi list, the header of a "rec " list stepped into; false
    // at the end of the list or when its header cannot be read.
    bool ChunkAt(uint32_t at, Chunk& chunk);
    bool IsVideoChunk(uint32_t id) const;
    // Says once for this open file why its header cannot be used ("name: why") and gives 0.
    int Refuse(const char* why);
    bool ReadStreams();
    bool ReadVideoFormat(uint32_t size, uint32_t handler, uint32_t suggested);
    void ReadAudioFormat(uint32_t size, const unsigned char* streamHeader);
    bool FindIndexBase();
    // Counts what the movi list holds (its video frames, the chosen sound track's bytes): the
    // header's counts are only what the writer meant to write. Says once when the list or a
    // chunk in it runs past the file and so holds less than the header promises.
    void CountHeld(uint32_t declaredEnd);
    // The last key frame at or before `target` and its chunk; -2 when the file ends during
    // the scan, -1 when there is none.
    long LastKeyFrame(long target, uint32_t& at);
    bool DecodeChunk(const Chunk& chunk);
    void CloseDecompressor();
    // Hands an interleaved audio chunk met by the frame search to the sound.
    void PassAudioChunk(const Chunk& chunk);
    // The stream's ring has a free buffer for the next piece of sound.
    bool RingTakesPiece() const;
    void CanvasColorsChanged();
    void RestartSound(long from);
    // A decoded track's bytes before the sound of `frame`.
    uint32_t DecodedByteOf(long frame) const;
    // Finds the chunks of a track the mixer cannot read as stored and has them decoded.
    void DecodeTrack();

    uint32_t riffStart;
    uint32_t videoHandler;  // the video stream's handler, as the decompressor was opened for
    bool headerFound;
    uint32_t moviEnd;
    uint32_t indexEnd;
    uint32_t indexBase;  // what index offsets count from
    uint64_t soundPromised = 0;
    bool moviCut = false;  // the movi list ends beyond the file: its last chunk holds what is left  // bytes of the chosen sound track by its stream header
    bool trackPinned;    // SetTrack chose the audio stream
    bool audioSelected;
    bool audioStarted;   // PlayImageAudio started the sound and StopImageAudio has not stopped it
    uint32_t audioChunkData;  // the rest of an audio chunk loaded in part
    uint32_t audioChunkLeft;
    bool audioBehind;  // an interleaved chunk could not be handed over: the loading catches up
    bool decodeReported;  // a frame the decompressor refused was reported
    bool audioRefused;    // the sound track's format was refused (and said): not read again until Close
    int soundBuffers = 2; // stream buffers the track's header asks for
};
