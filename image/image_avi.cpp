#include "image/image_avi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <new>

#include "audio/wave_mix.h"
#include "core/bytes.h"

namespace {

// "AVI video codec 'cvid' (compression 'cvid') is not supported": the four characters as they
// are, unprintable ones as dots.
std::string CodecProblem(const char* what, uint32_t handler, uint32_t compression, const char* problem) {
    const auto text = [](uint32_t code) {
        std::string four;
        for (int i = 0; i < 4; ++i) {
            const char c = char(code >> (8 * i));
            four += c >= 32 && c < 127 ? c : '.';
        }
        return four;
    };
    return std::string(what) + " '" + text(handler) + "' (compression '" + text(compression) + "') " + problem;
}

constexpr uint32_t aviForm = MakeFourCC('A', 'V', 'I', ' ');
constexpr uint32_t hdrlList = MakeFourCC('h', 'd', 'r', 'l');
constexpr uint32_t strlList = MakeFourCC('s', 't', 'r', 'l');
constexpr uint32_t moviList = MakeFourCC('m', 'o', 'v', 'i');
constexpr uint32_t recList = MakeFourCC('r', 'e', 'c', ' ');
constexpr uint32_t listId = MakeFourCC('L', 'I', 'S', 'T');
constexpr uint32_t avihId = MakeFourCC('a', 'v', 'i', 'h');
constexpr uint32_t strhId = MakeFourCC('s', 't', 'r', 'h');
constexpr uint32_t strfId = MakeFourCC('s', 't', 'r', 'f');
constexpr uint32_t idx1Id = MakeFourCC('i', 'd', 'x', '1');
constexpr uint32_t vidsType = MakeFourCC('v', 'i', 'd', 's');
constexpr uint32_t audsType = MakeFourCC('a', 'u', 'd', 's');
constexpr uint32_t rleHandler = MakeFourCC('R', 'L', 'E', ' ');
constexpr uint32_t mrleHandler = MakeFourCC('M', 'R', 'L', 'E');

// The format block: a BITMAPINFOHEADER and a full colour table, whatever the file's holds.
constexpr uint32_t formatBlock = sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD);
constexpr uint32_t indexEntry = 16;
constexpr int maxStreams = 100;                   // two digits name a stream
constexpr uint32_t maxSoundBuffer = 1u << 20;     // a suggested buffer size beyond is not taken
constexpr long forwardDecodeLimit = 10;           // a longer forward seek looks for a key frame
constexpr size_t maxSoundPieces = size_t(1) << 22; // audio chunks a decoded track is read from

void TwoDigits(char* out, int n) {
    const unsigned u = unsigned(n);
    out[0] = char('0' + u / 10 % 10);
    out[1] = char('0' + u % 10);
}

uint32_t Padded(uint32_t size) { return size + (size & 1); }

// The video coding, by the stream's handler (the format's compression when that is blank):
// "Cinepak (cvid)".
void DescribeCoding(uint32_t handler, uint32_t compression, jSourceInfo& source, int bits) {
    const uint32_t code = handler > ' ' ? handler : compression;
    char fourcc[5] = {};
    for (int i = 0; i < 4; ++i) fourcc[i] = char(std::clamp<uint32_t>(code >> (8 * i) & 0xFF, ' ', '~'));
    for (int i = 3; i > 0 && fourcc[i] == ' '; --i) fourcc[i] = '\0';  // "DIB " is DIB
    const char* known = "";
    const uint32_t upper = code & 0xDFDFDFDFu;  // the names come in either case
    if (code == 0 || upper == MakeFourCC('D', 'I', 'B', 0)) known = "uncompressed ";
    else if (code == 1 || upper == MakeFourCC('M', 'R', 'L', 'E') || code == rleHandler) known = "Microsoft RLE ";
    else if (upper == MakeFourCC('C', 'R', 'A', 'M') || upper == MakeFourCC('M', 'S', 'V', 'C')) known = "Microsoft Video 1 ";
    else if (upper == MakeFourCC('C', 'V', 'I', 'D')) known = "Cinepak ";
    else if (upper == MakeFourCC('M', 'J', 'P', 'G')) known = "Motion JPEG ";
    else if (upper == MakeFourCC('I', 'V', '3', '2') || upper == MakeFourCC('I', 'V', '4', '1')) known = "Indeo ";
    char text[40];
    std::snprintf(text, sizeof text, "%s(%s)", known, code < ' ' ? (code ? "RLE8" : "RGB") : fourcc);
    source.Set("AVI", bits, text);
}

}  // namespace

jImageAVI::jImageAVI()
    : moviStart(0), indexStart(0), videoPos(0), audioPos(0), aviHeader{}, audioPriority(0), videoPriority(0),
      audioStream(0), videoStream(0), audioChunkID{'0', '0', 'w', 'b'}, videoChunkID{'0', '0', 0, 0},
      videoFormat(nullptr), decompressor(nullptr), frameBufferSize(0), frameBuffer(nullptr), decodedFrame(-1),
      seeking(0), riffStart(0), videoHandler(0), headerFound(false), moviEnd(0), indexEnd(0), indexBase(0),
      trackPinned(false), audioSelected(false), audioStarted(false), audioChunkData(0),
      audioChunkLeft(0), audioBehind(false), decodeReported(false), audioRefused(false) {
    SetObjectID("IAVI");
    current.frame = 0;
    current.transparent = 0;
}

jImageAVI::~jImageAVI() {
    if (audioInfo->playing) StopAudio();
    CloseDecompressor();
    if (useCount != 0) {
        WarnStillInUse();
        useCount = 0;
    }
}

void jImageAVI::CloseDecompressor() {
    if (!decompressor) return;
    ICSendMessage(decompressor, ICM_DECOMPRESS_END, 0, 0);
    ICClose(decompressor);
    decompressor = nullptr;
}

void jImageAVI::Close() {
    jAudioWAV::Close();
    // Another file may be opened next: its problems are its own.
    BeginReports();
    audioRefused = false;
}

int jImageAVI::Refuse(const char* why) {
    char text[MessageBufferSize];
    std::snprintf(text, sizeof text, "%s: %s", fileName ? fileName : "MEMORY", why);
    ReportOnce(jErrFileType, text);
    return 0;
}

// The decompressor wrote the canvas's colour table itself: its version moves on, so that
// translation toward it is computed again.
void jImageAVI::CanvasColorsChanged() {
    if (canvas.colorTable) canvas.SetColors(canvas.colorTable, 0, 256);
}

int jImageAVI::ReadHeader() {
    header.frames = 0;
    CloseDecompressor();  // the streams read now open their own
    if (!isOpen) return 0;
    const long start = headerFound ? Seek(long(riffStart), jSeekStart) : Seek(0, jSeekCurrent);
    if (start < 0) return 0;
    if (!RIFFBegin(aviForm)) return Refuse("not an AVI file (no RIFF AVI form)");
    const uint32_t formSize = GetLE32(readPtr - 8);
    if (!RIFFBeginList(hdrlList) || !RIFFBeginChunk(avihId)) return Refuse("AVI without its header (hdrl, avih)");
    unsigned char avih[56] = {};
    Read(avih, long(std::min<uint32_t>(chunkSize, sizeof avih)));
    RIFFEndChunk();
    uint32_t* fields = &aviHeader.microSecPerFrame;
    for (int i = 0; i < 14; ++i) fields[i] = GetLE32(avih + 4 * i);

    header.dataSize = int32_t(std::min<uint64_t>(uint64_t(formSize) + 8, INT32_MAX));
    // A header of 0 microseconds a frame gives no time: the untimed floor; a frame shorter than
    // a millisecond lasts one.
    current.frameTime = aviHeader.microSecPerFrame == 0
                            ? UntimedFrameTime
                            : int32_t(std::clamp<uint32_t>(aviHeader.microSecPerFrame / 1000, 1, INT32_MAX));
    current.frame = 0;
    current.transparentColor = 0;
    decodedFrame = -1;
    decodeReported = false;
    const bool keepSound = audioInfo->playing != 0;  // the playing track is left as it is
    if (!keepSound) audioInfo->numTracks = 0;
    if (!ReadStreams()) return 0;
    RIFFEndList();
    if (!decompressor || !videoFormat) return Refuse("AVI without a video stream");
    if (!keepSound && !audioSelected) audioInfo->numTracks = 0;

    if (!RIFFBeginList(moviList)) return Refuse("AVI without its movi list");
    moviStart = videoPos = audioPos = uint32_t(GetPosition(readPtr));
    audioBehind = false;
    const uint32_t declaredEnd = listEnds[listDepth];
    moviEnd = uint32_t(std::min<int64_t>(declaredEnd, std::max<int32_t>(fileSize, 0)));
    moviCut = declaredEnd > moviEnd;
    RIFFEndList();
    audioChunkLeft = 0;
    indexStart = indexEnd = 0;
    if (aviHeader.flags & HasIndex) {
        if (RIFFBeginChunk(idx1Id)) {
            indexStart = uint32_t(GetPosition(readPtr));
            indexEnd = uint32_t(std::min<uint64_t>(uint64_t(indexStart) + chunkSize, uint64_t(fileSize)));
        }
        if (!indexStart || !FindIndexBase()) {
            aviHeader.flags &= ~HasIndex;
            indexStart = indexEnd = 0;
        }
    }
    CountHeld(declaredEnd);
    if (!keepSound && audioSelected && !jWaveMix::ReadsAsStored(SampleTag(), trackInfo->bitsPerSample, trackInfo->channels))
        DecodeTrack();
    riffStart = uint32_t(start);
    headerFound = true;
    Seek(long(moviStart), jSeekStart);
    return header.frames > 0 ? 1 : Refuse("AVI with no frames");
}

bool jImageAVI::ReadStreams() {
    const int streams = int(std::min<uint32_t>(aviHeader.streams, maxStreams));
    bool audioChosen = false;
    for (int i = 0; i < streams; ++i) {
        if (!RIFFBeginList(strlList) || !RIFFBeginChunk(strhId)) return Refuse("AVI stream header missing or cut (strl, strh)");
        unsigned char strh[56] = {};
        Read(strh, long(std::min<uint32_t>(chunkSize, sizeof strh)));
        RIFFEndChunk();
        if (!RIFFBeginChunk(strfId)) return Refuse("AVI stream format missing or cut (strf)");
        const uint32_t type = GetLE32(strh), handler = GetLE32(strh + 4);
        const uint16_t priority = GetLE16(strh + 12);
        const uint32_t suggested = GetLE32(strh + 36);
        const uint32_t formatSize = chunkSize;
        if (type == vidsType && (priority >= videoPriority || i == videoStream)) {
            videoPriority = priority;
            videoStream = int16_t(i);
            TwoDigits(videoChunkID, i);
            if (!ReadVideoFormat(formatSize, handler, suggested)) return false;
        } else if (type == audsType) {
            if (!audioInfo->playing) audioInfo->numTracks = int16_t(audioInfo->numTracks + 1);
            // A stream chosen with SetTrack is kept whatever the others' priorities.
            const bool chosen = trackPinned ? i == audioStream : priority >= audioPriority || i == audioStream;
            if (chosen && !audioInfo->playing && !audioRefused) {
                audioPriority = trackPinned ? audioPriority : priority;
                audioStream = int16_t(i);
                TwoDigits(audioChunkID, i);
                ReadAudioFormat(formatSize, strh);
                audioChosen = audioSelected;
            }
        }
        RIFFEndChunk();
        RIFFEndList();
    }
    if (!audioInfo->playing) audioSelected = audioChosen;
    return true;
}

bool jImageAVI::ReadVideoFormat(uint32_t size, uint32_t handler, uint32_t suggested) {
    // The whole colour table always has room, so that no decompressor reads past the block.
    std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[formatBlock]());
    if (!block) {
        Error(jErrOutOfMemory, fileName);
        return false;
    }
    unsigned char raw[formatBlock + 64] = {};
    const long got = std::max(0L, Read(raw, long(std::min<uint32_t>(size, sizeof raw))));
    if (got < long(sizeof(BITMAPINFOHEADER))) return Refuse("AVI video format cut short");
    BITMAPINFOHEADER h{};
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = int32_t(GetLE32(raw + 4));
    h.biHeight = int32_t(GetLE32(raw + 8));
    h.biPlanes = GetLE16(raw + 12);
    h.biBitCount = GetLE16(raw + 14);
    h.biCompression = GetLE32(raw + 16);
    h.biSizeImage = GetLE32(raw + 20);
    h.biClrUsed = GetLE32(raw + 32);
    h.biClrImportant = GetLE32(raw + 36);
    // The colour table follows the header the file has, as far as the file holds it.
    const uint32_t headerSize = std::max<uint32_t>(GetLE32(raw), sizeof(BITMAPINFOHEADER));
    if (h.biBitCount <= 8) {
        const uint32_t full = 1u << std::min<int>(h.biBitCount, 8);
        const uint32_t wanted = h.biClrUsed ? std::min(h.biClrUsed, full) : full;
        const uint32_t present = uint32_t(got) > headerSize ? (uint32_t(got) - headerSize) / 4 : 0;
        h.biClrUsed = std::min(wanted, present);
        if (h.biClrUsed) std::memcpy(block.get() + sizeof h, raw + headerSize, size_t(h.biClrUsed) * 4);
    } else {
        h.biClrUsed = 0;
    }
    const int64_t rows = h.biHeight < 0 ? -int64_t(h.biHeight) : h.biHeight;
    if (h.biWidth < 1 || h.biWidth > MaxSide || rows < 1 || rows > MaxSide || int64_t(h.biWidth) * rows > MaxArea) {
        char why[96];
        std::snprintf(why, sizeof why, "AVI frame size %d x %d out of range (1 to %d a side)", int(h.biWidth),
                      int(h.biHeight), int(MaxSide));
        return Refuse(why);
    }
    std::memcpy(block.get(), &h, sizeof h);
    DescribeCoding(handler, h.biCompression, imageSource, h.biBitCount);
    videoFormatHandle = std::move(block);
    videoFormat = reinterpret_cast<BITMAPINFOHEADER*>(videoFormatHandle.get());

    if (suggested) {
        const uint32_t s = std::min<uint32_t>(suggested, uint32_t(std::max<int32_t>(fileSize, 0)));
        frameBufferHandle.reset(new (std::nothrow) unsigned char[std::max<uint32_t>(s, 1)]());
        if (!frameBufferHandle) {
            Error(jErrOutOfMemory, fileName);
            return false;
        }
        frameBuffer = frameBufferHandle.get();
        frameBufferSize = s;
    } else {
        frameBufferSize = 0;
    }

    // The canvas has the frames' own size: that is what the decompressor writes.
    // A header read again builds the canvas again: the one it replaces is not counted twice.
    const uint64_t previous = canvas.bits != canvas.stubPixel ? uint64_t(canvas.stride) * uint64_t(canvas.height) : 0;
    if (!WithinBudget(PictureBytes(h.biWidth, rows), nullptr, previous) || !canvas.Build(h.biWidth, int(rows), 8)) return false;
    header.width = current.width = int16_t(h.biWidth);
    header.height = current.height = int16_t(rows);
    current.changed = RECT{0, 0, int16_t(h.biWidth), int16_t(rows)};
    current.bitCount = canvas.bitCount;
    current.planes = canvas.planes;
    current.palette = canvas.colorTable;
    current.frameSize = int32_t(h.biSizeImage);

    CloseDecompressor();
    videoHandler = handler == rleHandler ? mrleHandler : handler;
    decompressor = ICOpen(ICTYPE_VIDEO, videoHandler, ICMODE_FASTDECOMPRESS);
    if (!decompressor) return Refuse(CodecProblem("AVI video codec", handler, h.biCompression, "is not supported").c_str());
    auto canvasFormat = reinterpret_cast<DWORD_PTR>(canvas.info);
    if (ICSendMessage(decompressor, ICM_DECOMPRESS_GET_PALETTE, reinterpret_cast<DWORD_PTR>(videoFormat), canvasFormat) ==
        ICERR_OK)
        CanvasColorsChanged();
    if (current.translate && targetInfo)
        AdaptivePalette(2);
    else if (!current.translate)
        current.paletteChanged = 1;
    if (ICSendMessage(decompressor, ICM_DECOMPRESS_BEGIN, reinterpret_cast<DWORD_PTR>(videoFormat), canvasFormat) != ICERR_OK) {
        CloseDecompressor();
        return Refuse(CodecProblem("AVI video codec", handler, h.biCompression, "cannot decode these frames").c_str());
    }
    return true;
}

void jImageAVI::ReadAudioFormat(uint32_t size, const unsigned char* strh) {
    audioSelected = false;
    // The sound reads its format record from here; the walk's place in the lists stays.
    const int16_t depth = listDepth;
    uint32_t ends[MaxListDepth + 1];
    std::copy(std::begin(listEnds), std::end(listEnds), ends);
    const uint32_t end = chunkEnd, sizeHere = chunkSize;
    const long here = long(GetPosition(readPtr));
    const bool read = jAudioWAV::ReadAudioHeader(std::max<uint32_t>(size, 16)) != 0;
    listDepth = depth;
    std::copy(std::begin(ends), std::end(ends), listEnds);
    chunkEnd = end;
    chunkSize = sizeHere;
    Seek(here, jSeekStart);
    if (!read) {
        audioRefused = true;  // said by the sound; the header read again says nothing more
        return;
    }

    const uint32_t initial = GetLE32(strh + 16), length = GetLE32(strh + 32);
    const uint32_t suggested = GetLE32(strh + 36), sampleSize = GetLE32(strh + 44);
    // The length counts blocks of the stream's sample size (whole sample frames for PCM), not
    // single samples: a stereo track would otherwise end half-way.
    const uint32_t block = sampleSize ? sampleSize : std::max<uint32_t>(1, formatSize >= 14 ? GetLE16(format + 12) : 1);
    const uint64_t bytes = uint64_t(length) * block;
    soundPromised = bytes;
    trackInfo->lengthBytes = uint32_t(std::min<uint64_t>(bytes, uint64_t(std::max<int32_t>(fileSize, 0))));
    trackInfo->lengthSamples = BytesToSamples(trackInfo->lengthBytes);
    trackInfo->lengthMs = SamplesToMilliseconds(trackInfo->lengthSamples);
    soundBuffers = int(std::min<uint32_t>(initial, 62)) + 2;
    if (suggested && suggested <= maxSoundBuffer) {
        SetTimeBase(jTimeBytes);
        SetBufferSize(suggested + 8, soundBuffers);
    } else {
        SetTimeBase(jTimeMilliseconds);
        SetBufferSize(uint32_t(std::min(current.frameTime, int32_t(1000))) + 10, soundBuffers);  // a frame's worth, at most a second
    }
    audioSelected = true;
}

// A track in an encoding the mixer does not read as it lies (IMA ADPCM, MP3, ...) is decoded
// while it plays from its chunks, which are found here once; the decoder then streams it and
// the frame reader leaves its chunks alone. One that cannot be decoded is said and not played.
void jImageAVI::DecodeTrack() {
    std::vector<jSoundPiece> pieces;
    Chunk c{};
    try {
        for (uint32_t at = moviStart; pieces.size() < maxSoundPieces && ChunkAt(at, c); at = c.next)
            if (std::memcmp(&c.id, audioChunkID, 4) == 0 && c.held > 0) pieces.push_back(jSoundPiece{c.data, c.held});
    } catch (const std::bad_alloc&) {
        Error(jErrOutOfMemory, fileName);
        pieces.clear();
    }
    if (!DecodePieces(std::move(pieces))) {
        audioSelected = false;
        audioRefused = true;  // said; not tried again until Close
        audioInfo->numTracks = 0;
        return;
    }
    // The buffers hold decoded sound: as much as a frame lasts, and a little more.
    SetTimeBase(jTimeMilliseconds);
    SetBufferSize(uint32_t(std::min(current.frameTime, int32_t(1000))) + 10, soundBuffers);
}

// Index offsets count from the movi list's type field; some writers count from the file's
// start. The first video entry tells which.
bool jImageAVI::FindIndexBase() {
    for (uint32_t at = indexStart; at + indexEntry <= indexEnd; at += indexEntry) {
        unsigned char e[indexEntry];
        if (Seek(long(at), jSeekStart) < 0 || Read(e, indexEntry) != long(indexEntry)) return false;
        if (!IsVideoChunk(GetLE32(e))) continue;
        const uint32_t offset = GetLE32(e + 8);
        for (const uint32_t base : {moviStart - 4, 0u}) {
            Chunk c;
            const uint64_t pos = uint64_t(base) + offset;
            if (pos >= moviStart && pos < moviEnd && ChunkAt(uint32_t(pos), c) && c.id == GetLE32(e)) {
                indexBase = base;
                return true;
            }
        }
        return false;
    }
    return false;
}

void jImageAVI::CountHeld(uint32_t declaredEnd) {
    uint32_t frames = 0;
    uint64_t sound = 0;
    bool overrun = declaredEnd > moviEnd;  // the list itself ends beyond the file
    Chunk c{};
    for (uint32_t at = moviStart; ChunkAt(at, c) && c.next > at; at = c.next) {
        overrun = overrun || c.held < c.size;
        if (IsVideoChunk(c.id))
            ++frames;
        else if (audioSelected && std::memcmp(&c.id, audioChunkID, 4) == 0)
            sound += c.held;
    }
    header.frames = int32_t(std::min<uint32_t>(frames, INT32_MAX));
    const bool keepSound = audioInfo->playing != 0;
    // A track the mixer reads as stored is measured in the bytes it holds; a coded one is
    // measured as it decodes.
    const bool stored = audioSelected && !keepSound &&
                        jWaveMix::ReadsAsStored(SampleTag(), trackInfo->bitsPerSample, trackInfo->channels);
    const bool soundShort = stored && sound < trackInfo->lengthBytes;
    if (soundShort) {
        trackInfo->lengthBytes = uint32_t(sound);
        trackInfo->lengthSamples = BytesToSamples(trackInfo->lengthBytes);
        trackInfo->lengthMs = SamplesToMilliseconds(trackInfo->lengthSamples);
    }
    if (!overrun || (frames >= aviHeader.totalFrames && !soundShort)) return;
    // Cut short: played as far as it goes, and said once.
    char text[MessageBufferSize];
    int n = std::snprintf(text, sizeof text, "%s: cut short: holds %lu of the %lu frames its header gives",
                          fileName ? fileName : "MEMORY", (unsigned long)frames, (unsigned long)aviHeader.totalFrames);
    if (soundShort && n > 0 && size_t(n) < sizeof text) {
        const uint32_t promised = uint32_t(std::min<uint64_t>(soundPromised, UINT32_MAX));
        const double promisedMs = double(SamplesToMilliseconds(BytesToSamples(promised)));
        std::snprintf(text + n, sizeof text - size_t(n), " and %.1f s of its %.1f s sound track",
                      double(trackInfo->lengthMs) / 1000.0, promisedMs / 1000.0);
    }
    ReportOnce(jErrFileRead, text);
}

bool jImageAVI::ChunkAt(uint32_t at, Chunk& chunk) {
    for (;;) {
        if (uint64_t(at) + 8 > moviEnd) return false;
        unsigned char h[12];
        if (Seek(long(at), jSeekStart) < 0 || Read(h, 8) != 8) return false;
        chunk.at = at;
        chunk.id = GetLE32(h);
        chunk.size = GetLE32(h + 4);
        chunk.data = at + 8;
        chunk.held = uint32_t(std::min<uint64_t>(chunk.size, moviEnd - chunk.data));
        chunk.next = uint32_t(std::min<uint64_t>(uint64_t(chunk.data) + Padded(chunk.size), moviEnd));
        // A chunk that claims more than its whole list holds, in a list the file holds whole,
        // has a broken size: what follows it is other chunks, not its data. The list ends there.
        if (!moviCut && chunk.held < chunk.size) chunk.held = 0;
        if (chunk.id != listId) return true;
        // A "rec " list groups the chunks of one moment: they are walked as if at this level.
        if (chunk.size >= 4 && uint64_t(at) + 12 <= moviEnd && Read(h + 8, 4) == 4 && GetLE32(h + 8) == recList) {
            at += 12;
            continue;
        }
        return true;
    }
}

bool jImageAVI::IsVideoChunk(uint32_t id) const {
    // Palette changes ("pc") of the video stream are not frames; they are passed over.
    return char(id) == videoChunkID[0] && char(id >> 8) == videoChunkID[1] &&
           !(char(id >> 16) == 'p' && char(id >> 24) == 'c');
}

long jImageAVI::ReadFrame(int x, int y, const RECT* clip) {
    // Frames decoded for a seek need no target.
    if (!targetInfo && !seeking) return -1;
    if (header.frames == 0 && !ReadHeader()) return -1;
    if (current.frame != decodedFrame) {
        SetBlockBuffer(nullptr, 0, 0);
        bool found = false;
        Chunk c{};
        uint32_t at = videoPos;
        // Audio chunks are handed over in their order only: not while the sound's own loading
        // is behind this walk with chunks of its own to load first.
        if (audioBehind && audioPos >= videoPos) audioBehind = false;
        while (!found && ChunkAt(at, c)) {
            at = c.next;
            if (IsVideoChunk(c.id)) {
                found = DecodeChunk(c);
                if (!found) break;
            } else if (std::memcmp(&c.id, audioChunkID, 4) == 0 && audioInfo->playing && !Decoded() && c.at >= audioPos &&
                       audioChunkLeft == 0 && !audioBehind && c.held > 0) {
                PassAudioChunk(c);
            }
        }
        videoPos = at;
        if (!found) return -1;
        decodedFrame = current.frame;
        if (header.flags & jImageAutoColor) {
            const int16_t was = current.transparent;
            SetTransparentColor(canvas.topRow[0]);
            SetTransparent(was);
        }
    }
    if (!seeking) {
        DrawCurrentFrame(x, y, clip);
        current.paletteChanged = 0;
    }
    return decodedFrame;
}

bool jImageAVI::DecodeChunk(const Chunk& c) {
    if (c.held > frameBufferSize || !frameBuffer) {
        std::unique_ptr<unsigned char[]> bigger(new (std::nothrow) unsigned char[std::max<uint32_t>(c.held, 1)]());
        if (!bigger) {
            Error(jErrOutOfMemory, fileName);
            return false;
        }
        frameBufferHandle = std::move(bigger);
        frameBuffer = frameBufferHandle.get();
        frameBufferSize = c.held;
    }
    const long got = c.held ? std::max(0L, Read(frameBuffer, long(c.held))) : 0;
    // A dropped frame (no data) shows the frame before it.
    if (got == 0) return true;
    videoFormat->biSizeImage = uint32_t(got);  // the decompressor reads this many bytes, no more
    const LRESULT result = ICDecompress(decompressor, 0, videoFormat, frameBuffer, &canvas.info->bmiHeader, canvas.bits);
    videoFormat->biSizeImage = 0;
    if (result != ICERR_OK && !decodeReported) {
        // The canvas keeps what the decompressor left; the animation goes on.
        decodeReported = true;
        Error(jErrBadFrameHeader, fileName);
    }
    return true;
}

bool jImageAVI::CountColors(jColorCounts& counts) {
    if (!isOpen || (header.frames == 0 && !ReadHeader()) || !videoFormat) return false;
    if (videoFormat->biBitCount <= 8) {
        // A palette stream: its table's colours, each once (later frames may show any of them).
        const auto* table = reinterpret_cast<const RGBQUAD*>(videoFormat + 1);
        const int n = int(videoFormat->biClrUsed ? videoFormat->biClrUsed : 1u << videoFormat->biBitCount);
        for (int i = 0; i < std::min(n, 256); ++i) counts.Add(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue);
        return n > 0;
    }
    const int width = current.width, rows = current.height;
    const size_t stride = (size_t(width) * 24 + 31) / 32 * 4;
    if (!WithinBudget(uint64_t(stride) * uint64_t(rows))) return false;
    // The first chunk of the video stream that holds data.
    SetBlockBuffer(nullptr, 0, 0);
    Chunk c{};
    bool found = false;
    for (uint32_t at = moviStart; !found && ChunkAt(at, c); at = c.next) found = IsVideoChunk(c.id) && c.held > 0;
    if (!found) return false;
    std::unique_ptr<unsigned char[]> data(new (std::nothrow) unsigned char[c.held]);
    std::unique_ptr<unsigned char[]> pixels(new (std::nothrow) unsigned char[stride * size_t(rows)]);
    if (!data || !pixels) {
        Error(jErrOutOfMemory, fileName);
        return false;
    }
    const long got = Seek(long(c.data), jSeekStart) < 0 ? 0 : std::max(0L, Read(data.get(), long(c.held)));
    SetBlockBuffer(nullptr, 0, 0);
    if (got <= 0) return false;
    // A decompressor of its own, asked for true colour, so that the one playing keeps its place
    // among the difference frames and its output's colours.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colors[256];
    } out{};
    out.header.biSize = sizeof(BITMAPINFOHEADER);
    out.header.biWidth = width;
    out.header.biHeight = rows;
    out.header.biPlanes = 1;
    out.header.biBitCount = 24;
    out.header.biCompression = 0;  // BI_RGB
    HIC codec = ICOpen(ICTYPE_VIDEO, videoHandler, ICMODE_DECOMPRESS);
    if (!codec) return false;
    const auto in = reinterpret_cast<DWORD_PTR>(videoFormat);
    bool decoded = ICSendMessage(codec, ICM_DECOMPRESS_BEGIN, in, reinterpret_cast<DWORD_PTR>(&out)) == ICERR_OK;
    if (decoded) {
        videoFormat->biSizeImage = uint32_t(got);
        decoded = ICDecompress(codec, 0, videoFormat, data.get(), &out.header, pixels.get()) == ICERR_OK;
        videoFormat->biSizeImage = 0;
        ICSendMessage(codec, ICM_DECOMPRESS_END, 0, 0);
    }
    ICClose(codec);
    if (!decoded) return false;
    for (int y = 0; y < rows; ++y) {
        const unsigned char* p = pixels.get() + stride * size_t(y);
        for (int x = 0; x < width; ++x, p += 3) counts.Add(p[2], p[1], p[0]);
    }
    return true;
}

bool jImageAVI::RingTakesPiece() const { return bytesToLoad > 0 && loadBuffer && loadBuffer->next->empty; }

// Loading a buffer may start the mixer, which asks for the next buffer at once: every position
// moves on before the hand-over, so that such a call continues after this piece, and the walk
// that handed it over seeks to its next chunk itself.
void jImageAVI::PassAudioChunk(const Chunk& c) {
    if (!RingTakesPiece()) {
        // The ring is full: the chunk stays for the sound's own loading, which now goes first.
        audioBehind = true;
        return;
    }
    if (Seek(long(c.data), jSeekStart) < 0) return;
    const uint32_t piece = std::min({c.held, bufferSize, bytesToLoad});
    audioPos = c.next;
    audioChunkData = c.data + piece;
    audioChunkLeft = c.held - piece;
    jAudioWAV::LoadNextBuffer(c.held);
    SetBlockBuffer(nullptr, 0, 0);
}

int jImageAVI::LoadNextBuffer(uint32_t) {
    if (!audioSelected || !isOpen || header.frames == 0) return 0;
    SetBlockBuffer(nullptr, 0, 0);
    if (Decoded()) return jAudioWAV::LoadNextBuffer(0);  // the decoder reads the chunks itself
    if (!RingTakesPiece()) return 0;
    if (audioChunkLeft == 0) {
        Chunk c{};
        uint32_t at = audioPos;
        bool found = false;
        while (ChunkAt(at, c)) {
            at = c.next;
            if (std::memcmp(&c.id, audioChunkID, 4) == 0 && c.held > 0) {
                found = true;
                break;
            }
        }
        audioPos = at;
        if (!found) {
            bytesToLoad = 0;  // the track ends with its last chunk
            return 0;
        }
        audioChunkData = c.data;
        audioChunkLeft = c.held;
    }
    const uint32_t from = audioChunkData, left = audioChunkLeft;
    const uint32_t piece = std::min({left, bufferSize, bytesToLoad});
    if (Seek(long(from), jSeekStart) < 0) return 0;
    audioChunkData += piece;
    audioChunkLeft -= piece;
    jAudioWAV::LoadNextBuffer(left);
    SetBlockBuffer(nullptr, 0, 0);
    return 1;
}

void jImageAVI::DrawCurrentFrame(int x, int y, const RECT* clip) {
    if (!targetInfo) return;
    RECT r = clip ? *clip : RECT{0, 0, targetInfo->width, targetInfo->height};
    const int left = std::max<int>(r.left, x), top = std::max<int>(r.top, y);
    const int right = std::min<int>(r.right, x + current.width), bottom = std::min<int>(r.bottom, y + current.height);
    if (left >= right || top >= bottom) return;
    r = RECT{int16_t(left), int16_t(top), int16_t(right), int16_t(bottom)};
    canvas.Blit(target, &r, left - x, top - y);
}

long jImageAVI::LastKeyFrame(long target, uint32_t& at) {
    long frame = -1, key = -1;
    for (uint32_t e = indexStart; e + indexEntry <= indexEnd && frame < target; e += indexEntry) {
        unsigned char entry[indexEntry];
        if (Seek(long(e), jSeekStart) < 0 || Read(entry, indexEntry) != long(indexEntry)) return -2;
        if (!IsVideoChunk(GetLE32(entry))) continue;
        ++frame;
        if (GetLE32(entry + 4) & KeyFrame) {
            const uint64_t pos = uint64_t(indexBase) + GetLE32(entry + 8);
            // An entry pointing outside the movi list is no place to start from.
            if (pos >= moviStart && pos + 8 <= moviEnd) {
                key = frame;
                at = uint32_t(pos);
            }
        }
    }
    return key;
}

long jImageAVI::SeekFrame(long frame, jSeekFlags how) {
    if (!isOpen) return -1;
    if (header.frames == 0 && !ReadHeader()) return -1;
    int64_t t = frame;
    if (how == jSeekCurrent)
        t = int64_t(decodedFrame) + frame;
    else if (how == jSeekEnd)
        t = int64_t(header.frames) - frame;
    if (t >= header.frames) return current.frame;
    if (t < 0) t = 0;  // before the first frame: the first
    const long target = long(t);
    if (target == decodedFrame || target == decodedFrame + 1) {
        current.frame = target;
        return target;
    }
    if (target == 0) {
        videoPos = audioPos = moviStart;
        audioChunkLeft = 0;
        audioBehind = false;
        current.frame = 0;
        RestartSound(0);
        return 0;
    }

    long start;
    const bool forward = target > decodedFrame;
    if ((aviHeader.flags & HasIndex) && (!forward || target - decodedFrame > forwardDecodeLimit)) {
        uint32_t keyAt = 0;
        SetBlockBuffer(nullptr, 0, 0);
        const long key = LastKeyFrame(target, keyAt);
        if (key == -2) return 0;
        if (key > decodedFrame || (!forward && key >= 0)) {
            start = key;
            videoPos = keyAt;
        } else if (forward) {
            start = decodedFrame;  // no key frame after the decoded one: go on from there
        } else {
            start = 0;  // no key frame at all: from the beginning
            videoPos = moviStart;
        }
    } else if (forward) {
        start = decodedFrame;
    } else {
        start = 0;
        videoPos = moviStart;
    }
    audioPos = videoPos;
    audioChunkLeft = 0;
    audioBehind = false;
    if (!forward) RestartSound(start);
    // From the start frame on, every frame up to the target is decoded without drawing; the
    // canvas already holds the start frame when it is the decoded one.
    current.frame = start == decodedFrame ? start + 1 : start;
    if (start != decodedFrame) decodedFrame = -1;
    seeking = 1;
    while (current.frame <= target) {
        if (ReadFrame(0, 0, nullptr) < 0) break;
        if (current.frame == target) break;
        current.frame += 1;
    }
    seeking = 0;
    current.frame = target;
    return target;
}

void jImageAVI::AdaptivePalette(int mode) {
    if (current.transparent || (header.frames == 0 && mode != 2)) return;
    if (!decompressor || !videoFormat || !canvas.colorTable) return;
    const auto in = reinterpret_cast<DWORD_PTR>(videoFormat), out = reinterpret_cast<DWORD_PTR>(canvas.info);
    if (mode == 0) {
        ICSendMessage(decompressor, ICM_DECOMPRESS_END, 0, 0);
        if (ICSendMessage(decompressor, ICM_DECOMPRESS_GET_PALETTE, in, out) == ICERR_OK) CanvasColorsChanged();
        ICSendMessage(decompressor, ICM_DECOMPRESS_BEGIN, in, out);
        return;
    }
    if (!targetInfo || !targetInfo->colorTable || targetInfo->bitCount != 8) return;
    if (mode == 1) ICSendMessage(decompressor, ICM_DECOMPRESS_END, 0, 0);
    canvas.SetColors(targetInfo->colorTable, 0, 256);
    if (ICSendMessage(decompressor, ICM_DECOMPRESS_SET_PALETTE, out, 0) == ICERR_UNSUPPORTED &&
        ICSendMessage(decompressor, ICM_DECOMPRESS_GET_PALETTE, in, out) == ICERR_OK)
        CanvasColorsChanged();
    if (mode == 1) {
        ICSendMessage(decompressor, ICM_DECOMPRESS_BEGIN, in, out);
        // The frame the canvas holds was decoded toward the colours before: a frame of no data
        // has the decompressor show it again in the new ones.
        if (decodedFrame >= 0 && frameBuffer) {
            videoFormat->biSizeImage = 0;
            ICDecompress(decompressor, 0, videoFormat, frameBuffer, &canvas.info->bmiHeader, canvas.bits);
        }
    }
}

void jImageAVI::ColorChange() {
    if (!current.translate || !targetInfo) return;
    AdaptivePalette(1);
    translateActive = int16_t(canvas.ComputeTranslate(targetInfo));
}

void jImageAVI::SetTranslate(int on) {
    jImage::SetTranslate(on);
    canvas.SetTranslate(on);
    if (on) {
        current.paletteChanged = 0;
    } else {
        AdaptivePalette(0);
        current.paletteChanged = 1;
    }
}

void jImageAVI::SetTransparent(int on) {
    jImage::SetTransparent(on);
    canvas.SetTransparent(on);
}

void jImageAVI::SetTransparentColor(unsigned long color) {
    jImage::SetTransparentColor(color);
    canvas.SetTransparentColor(color);
}

int jImageAVI::IsTransparentColor(const RECT* area) { return canvas.IsTransparentColor(area); }

void jImageAVI::PlayImageAudio() {
    if (header.frames == 0 && !ReadHeader()) return;
    if (!audioSelected) return;
    audioStarted = true;
    // A video at its start has its sound from the start; a decoded track, from the time of the
    // frame shown.
    if (!audioInfo->playing && current.frame == 0) {
        audioPos = moviStart;
        audioChunkLeft = 0;
        audioBehind = false;
    }
    if (Decoded() && !audioInfo->playing) audioInfo->position = DecodedByteOf(current.frame);
    // A decoded track plays once: the video starts it again when it loops.
    PlayAudio(0, Decoded() ? 1 : 0);
}

uint32_t jImageAVI::DecodedByteOf(long frame) const {
    const uint64_t us = uint64_t(std::max(frame, 0L)) * aviHeader.microSecPerFrame;
    const uint64_t frameBytes = uint64_t(std::max<int16_t>(trackInfo->channels, 1)) * 2;
    const uint64_t bytes = us * trackInfo->samplesPerSec / 1000000 * frameBytes;
    return uint32_t(std::min<uint64_t>(bytes, trackInfo->lengthBytes));
}

// The video went back (to its start when it loops): so does a sound track that was asked for,
// from audioPos (a decoded one from the time of frame `from`), seamlessly while its end is
// still being loaded or played, else anew.
void jImageAVI::RestartSound(long from) {
    if (!audioStarted || !audioSelected) return;
    const bool seamless = audioInfo->playing && !endHeader && firstBuffer;
    if (Decoded() && seamless) {
        playStart = DecodedByteOf(from);
        playLength = trackInfo->lengthBytes - playStart;
        loopCount = 1;
        bytesToLoad = PositionFile() ? playLength : 0;
    } else if (seamless) {
        bytesToLoad = playLength;
    }
    if (seamless) {
        // Buffers the mixer found empty are filled now: it asks only as it empties them.
        while (LoadNextBuffer(0)) {
        }
        return;
    }
    if (audioInfo->playing) StopAudio();
    if (Decoded()) {
        audioInfo->position = DecodedByteOf(from);
        PlayAudio(0, 1);
        return;
    }
    PlayAudio(0, 0);
}

void jImageAVI::PauseImageAudio() { PauseAudio(); }

void jImageAVI::StopImageAudio() {
    audioStarted = false;
    StopAudio();
}

int jImageAVI::SetTrack(int track) {
    audioInfo->currentTrack = int16_t(track);
    audioStream = int16_t(track);
    audioPriority = 99;
    trackPinned = true;
    TwoDigits(audioChunkID, track);
    audioChunkID[2] = 'w';
    audioChunkID[3] = 'b';
    // A header already read is read again, so that the track's format is the chosen stream's.
    if (headerFound && !audioInfo->playing) ReadHeader();
    return track;
}

int jImageAVI::WriteHeader() {
    Error(jErrNotImplemented, nullptr);
    return 0;
}

long jImageAVI::WriteFrame(int, int, const RECT*) {
    Error(jErrNotImplemented, nullptr);
    return 0;
}
