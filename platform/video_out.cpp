// The film writers' table (one row per extension), the helpers they share and the reader of
// the captured sound a film is given.
#include "platform/video_out.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/internal/video_out_writers.h"

namespace {

struct VideoOutKind {
    const char* extension;
    VideoOutOpener open;
};

// A kind this build has no writer for (no libavformat) keeps its row, so its name is known and
// the refusal says why.
[[maybe_unused]] std::unique_ptr<VideoOut> NoEncoders(const char*, const VideoOutSettings&, std::string* problem) {
    if (problem) *problem = "this build of the library writes no such film (it has no libavformat)";
    return nullptr;
}

#if QUARROW_BACKEND_VIDEO_OUT
constexpr VideoOutOpener encoded = OpenEncodedOut;
#else
constexpr VideoOutOpener encoded = NoEncoders;
#endif

// KindOf lowers the wanted name before comparing, so extensions are written here in lower case and
// without the dot; their order is the order VideoOutExtensions lists them in.
const VideoOutKind kinds[] = {
    {"gif", OpenGifOut}, {"avi", OpenAviOut}, {"mp4", encoded}, {"webm", encoded}, {"mkv", encoded}, {"mov", encoded},
};

const VideoOutKind* KindOf(const char* path, const std::string& chosen = std::string()) {
    if (!path) return nullptr;
    const char* dot = std::strrchr(path, '.');
    // A slash after the last dot means the dot belongs to a directory: "films.d/clip" has no
    // extension. A chosen kind makes the name's ending irrelevant, though a path is still needed.
    if (chosen.empty() && (!dot || std::strchr(dot, '/'))) return nullptr;
    std::string extension = chosen.empty() ? std::string(dot + 1) : chosen;
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const VideoOutKind& kind : kinds)
        if (extension == kind.extension) return &kind;
    return nullptr;
}

uint32_t LE16(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t LE32(const unsigned char* p) { return LE16(p) | LE16(p + 2) << 16; }

}  // namespace

std::unique_ptr<VideoOut> OpenVideoOut(const char* path, const VideoOutSettings& settings, std::string* problem) {
    std::string why;
    const VideoOutKind* kind = KindOf(path, settings.kind);
    std::unique_ptr<VideoOut> out;
    if (!kind && !settings.kind.empty())
        why = "no film is written as " + settings.kind;
    else if (!kind)
        why = std::string("films are written as ") + VideoOutExtensions() + ": give a name ending in one of them";
    else if (settings.fps < 1 || settings.fps > 1000 || settings.width < 0 || settings.height < 0)
        why = "no such frame rate or size";
    else
        out = kind->open(path, settings, &why);
    if (!out && problem) *problem = why;
    return out;
}

// Judges by the name alone: a kind whose row holds NoEncoders is known too, though opening it
// fails.
bool VideoOutKnows(const char* path) { return KindOf(path) != nullptr; }

const char* VideoOutExtensions() {
    // Built at the first call and kept until the program ends, so the returned pointer stays good
    // between calls.
    static const std::string list = [] {
        std::string text;
        for (const VideoOutKind& kind : kinds) text += (text.empty() ? "." : " .") + std::string(kind.extension);
        return text;
    }();
    return list.c_str();
}

bool ReadVideoOutSound(const char* path, int32_t startMs, VideoOutSound& sound, std::string* problem) {
    auto fail = [&](std::string why) {
        if (problem) *problem = std::string(path ? path : "") + ": " + why;
        return false;
    };
    std::FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file) return fail(std::string("cannot open it: ") + std::strerror(errno));
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, std::fclose);
    unsigned char riff[12];
    if (std::fread(riff, 1, 12, file) != 12 || std::memcmp(riff, "RIFF", 4) || std::memcmp(riff + 8, "WAVE", 4))
        return fail("not a WAV file");
    // They stay zero until a format record is read, so sound data that comes before one is refused
    // below by the tag check.
    unsigned channels = 0, rate = 0, bits = 0, tag = 0;
    for (;;) {
        unsigned char head[8];
        if (std::fread(head, 1, 8, file) != 8) return fail("no sound data in it");
        const uint32_t size = LE32(head + 4);
        if (!std::memcmp(head, "fmt ", 4)) {
            unsigned char fmt[16];
            if (size < 16 || std::fread(fmt, 1, 16, file) != 16) return fail("its format record is cut short");
            tag = LE16(fmt);
            channels = LE16(fmt + 2);
            rate = LE32(fmt + 4);
            bits = LE16(fmt + 14);
            // Skips what the record has beyond 16 bytes, plus the padding byte after an odd size:
            // 18 skips 2, and 17 skips 1 + 1.
            if (std::fseek(file, long(size - 16 + (size & 1)), SEEK_CUR) != 0) return fail("its format record is cut short");
            continue;
        }
        if (std::memcmp(head, "data", 4)) {
            if (std::fseek(file, long(size) + long(size & 1), SEEK_CUR) != 0) return fail("no sound data in it");
            continue;
        }
        if (tag != 1 || bits != 16 || channels < 1 || channels > 2 || rate < 1000 || rate > 384000)
            return fail("not 16-bit PCM sound of one or two channels");
        // What the file holds, however its length field reads (a stream's is left open).
        const long at = std::ftell(file);
        std::fseek(file, 0, SEEK_END);
        const long end = std::ftell(file);
        std::fseek(file, at, SEEK_SET);
        const uint64_t available = end > at ? uint64_t(end - at) : 0;
        // Rounds down to whole sample frames: stereo takes 4 bytes a frame, so 10 bytes count as
        // 8. The channel check above keeps the divisor from being 0.
        const uint64_t bytes = std::min<uint64_t>(size, available) / (2 * channels) * (2 * channels);
        std::vector<int16_t> data(static_cast<size_t>(bytes / 2));
        std::vector<unsigned char> raw(static_cast<size_t>(bytes));
        if (bytes && std::fread(raw.data(), 1, raw.size(), file) != raw.size()) return fail("cannot read it");
        for (size_t i = 0; i < data.size(); ++i) data[i] = int16_t(uint16_t(LE16(&raw[2 * i])));
        // `sound` is first touched here, after the last point where a file can be refused, so a
        // refused one leaves it as it was.
        sound.rate = rate;
        sound.channels = channels;
        sound.samples.clear();
        // The 64-bit product keeps long offsets from overflowing. 500 ms at 44100 Hz is 22050
        // frames of silence put in front; -250 ms at 8000 Hz drops the first 2000 frames.
        const int64_t startFrame = int64_t(startMs) * rate / 1000;
        if (startFrame >= 0) {
            sound.samples.assign(size_t(startFrame) * channels, 0);
            sound.samples.insert(sound.samples.end(), data.begin(), data.end());
        } else {
            const size_t skip = std::min(data.size(), size_t(-startFrame) * channels);
            sound.samples.assign(data.begin() + ptrdiff_t(skip), data.end());
        }
        return true;
    }
}

VideoOutFile::~VideoOutFile() {
    if (file) std::fclose(file);
    // Unless `keep` was set, the file is taken away again. The `regular` test spares a device or
    // pipe that was named as the output.
    if (!keep && !path.empty() && regular) std::remove(path.c_str());
}

bool VideoOutFile::Create(const char* name, std::string& problem) {
    file = std::fopen(name, "wb");
    if (!file) {
        problem = std::string("cannot create it: ") + std::strerror(errno);
        return false;
    }
    // Set only once the file is open, so the destructor does not remove a file that could not be
    // opened.
    path = name;
    struct stat status {};
    regular = fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode);
    return true;
}

bool VideoOutFile::Write(const void* data, size_t bytes, std::string& problem) {
    if (!file) return false;
    errno = 0;
    if (bytes && std::fwrite(data, 1, bytes, file) != bytes) {
        // The first problem reported stays; a later failure, which may be a consequence of it,
        // does not replace it.
        if (problem.empty()) problem = WriteProblem(errno);
        return false;
    }
    // Counts the bytes appended so far, which is where WriteAt returns the stream to.
    position += bytes;
    return true;
}

bool VideoOutFile::WriteAt(uint64_t offset, const void* data, size_t bytes, std::string& problem) {
    if (!file) return false;
    errno = 0;
    // Overwrites bytes already written, then goes back to the end so the next Write appends.
    // `position` does not change, so bytes put past the end would not be counted.
    if (fseeko(file, off_t(offset), SEEK_SET) != 0 || std::fwrite(data, 1, bytes, file) != bytes ||
        fseeko(file, off_t(position), SEEK_SET) != 0) {
        if (problem.empty()) problem = WriteProblem(errno);
        return false;
    }
    return true;
}

bool VideoOutFile::Close(std::string& problem) {
    if (!file) return false;
    errno = 0;
    // Buffered bytes may leave the process only now, so a full disk can first show here.
    bool ok = std::fflush(file) == 0 && !std::ferror(file);
    // Taken before fclose, which may change errno.
    int error = errno;
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        error = errno;
    }
    // fclose ends the stream even when it fails; clearing the pointer keeps the destructor from
    // closing it again.
    file = nullptr;
    if (!ok && problem.empty()) problem = WriteProblem(error);
    return ok;
}

void RemoveUnfinished(const std::string& path) {
    struct stat status {};
    if (!path.empty() && stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) std::remove(path.c_str());
}

std::string WriteProblem(int error) {
    return std::string("cannot write it") + (error ? std::string(": ") + std::strerror(error) : std::string());
}

void ViewColours(const DCView& view, std::vector<uint32_t>& colours) {
    // Packs each colour once as 0x00RRGGBB, so a pixel costs one lookup: red 255, green 128, blue
    // 0 is 0xFF8000.
    uint32_t table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = uint32_t(view.colors[i].peRed) << 16 | uint32_t(view.colors[i].peGreen) << 8 | view.colors[i].peBlue;
    colours.resize(size_t(view.width) * size_t(view.height));
    for (int y = 0; y < view.height; ++y) {
        const BYTE* row = view.top + y * view.pitch;
        uint32_t* out = colours.data() + size_t(y) * size_t(view.width);
        for (int x = 0; x < view.width; ++x) out[x] = table[row[x]];
    }
}

RECT ChangedArea(const uint32_t* a, const uint32_t* b, int width, int height) {
    // The box starts inside out, so the first differing row sets it and an unchanged picture
    // leaves right at 0, caught by the test at the end. Right and bottom are exclusive: changes at
    // x 3..7 give left 3, right 8.
    int left = width, right = 0, top = height, bottom = 0;
    for (int y = 0; y < height; ++y) {
        const uint32_t* p = a + size_t(y) * size_t(width);
        const uint32_t* q = b + size_t(y) * size_t(width);
        int x = 0;
        while (x < width && p[x] == q[x]) ++x;
        if (x == width) continue;
        int last = width - 1;
        while (last > x && p[last] == q[last]) --last;
        left = std::min(left, x);
        right = std::max(right, last + 1);
        top = std::min(top, y);
        bottom = y + 1;
    }
    if (right <= left) return RECT{0, 0, 0, 0};
    return RECT{int16_t(left), int16_t(top), int16_t(right), int16_t(bottom)};
}
