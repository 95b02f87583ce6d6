// AVI films the library's own reader plays back: one video stream of Microsoft RLE8 frames in
// one colour table for the whole film, the first frame whole and each later one only its
// changed rows (an unchanged frame is two bytes), then one stream of 16-bit PCM sound after the
// frames, and an index. The table gathers the colours the frames show as they come, so palette
// fades and colour cycling keep their colours exactly while they show 256 or fewer in all; the
// headers with the table and the lengths are written last, over the room kept for them.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/internal/video_out_writers.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
void PutId(Bytes& out, const char* id) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(id[i]));
}
void Set32(Bytes& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// One row's pixels from `from` to `to` as RLE8 runs and literals.
void CodeRow(Bytes& out, const uint8_t* row, int from, int to) {
    int x = from;
    while (x < to) {
        int run = 1;
        while (x + run < to && run < 255 && row[x + run] == row[x]) ++run;
        if (run >= 3 || to - x < 3) {
            out.insert(out.end(), {uint8_t(run), row[x]});
            x += run;
            continue;
        }
        // A literal: until a run of three begins or 255 bytes.
        int n = 0;
        while (x + n < to && n < 255) {
            if (x + n + 2 < to && row[x + n] == row[x + n + 1] && row[x + n] == row[x + n + 2]) break;
            ++n;
        }
        if (n < 3) {
            for (int i = 0; i < n; ++i) out.insert(out.end(), {1, row[x + i]});
        } else {
            out.insert(out.end(), {0, uint8_t(n)});
            out.insert(out.end(), row + x, row + x + n);
            if (n & 1) out.push_back(0);
        }
        x += n;
    }
}

// A frame, bottom row first; with `before`, only the rows (and within them the span) that
// differ from it, the rest skipped.
void CodeFrame(Bytes& out, const uint8_t* frame, const uint8_t* before, int width, int height) {
    out.clear();
    int pendingRows = 0;  // unchanged rows to pass over before the next coded one
    for (int y = height - 1; y >= 0; --y) {
        const uint8_t* row = frame + size_t(y) * size_t(width);
        int from = 0, to = width;
        if (before) {
            const uint8_t* old = before + size_t(y) * size_t(width);
            while (from < width && row[from] == old[from]) ++from;
            if (from == width) {
                ++pendingRows;
                continue;
            }
            while (to > from && row[to - 1] == old[to - 1]) --to;
        }
        for (; pendingRows > 0; --pendingRows) out.insert(out.end(), {0, 0});
        for (int skip = from; skip > 0;) {
            const int step = std::min(skip, 255);
            out.insert(out.end(), {0, 2, uint8_t(step), 0});
            skip -= step;
        }
        CodeRow(out, row, from, to);
        out.insert(out.end(), {0, 0});
    }
    out.insert(out.end(), {0, 1});
}

class AviOut final : public VideoOut {
public:
    explicit AviOut(const VideoOutSettings& settings) : fps(settings.fps) {}

    bool Open(const char* path, std::string& why) { return file.Create(path, why); }

    bool Frame(const DCView& view, bool) override {
        if (!problem.empty()) return false;
        if (frames == 0 && !Begin(view)) return false;
        if (view.width != width || view.height != height) {
            problem = "the window changed its size during the film";
            return false;
        }
        MapColours(view);
        for (int y = 0; y < height; ++y) {
            const BYTE* row = view.top + y * view.pitch;
            uint8_t* out = current.data() + size_t(y) * size_t(width);
            for (int x = 0; x < width; ++x) out[x] = map[row[x]];
        }
        CodeFrame(chunk, current.data(), frames == 0 ? nullptr : previous.data(), width, height);
        previous.swap(current);
        ++frames;
        return Chunk("00dc", chunk, frames == 1);
    }

    bool Finish(const VideoOutSound& sound) override {
        if (problem.empty() && frames == 0) problem = "no frame was recorded";
        if (!problem.empty()) return false;
        const bool withSound = sound.rate > 0 && sound.channels > 0;
        const unsigned channels = withSound ? sound.channels : 1, rate = withSound ? sound.rate : 1;
        // The sound of the frames' length exactly, in chunks of a tenth of a second.
        const uint64_t length = withSound ? uint64_t(frames) * rate / unsigned(fps) : 0;
        const size_t chunkFrames = std::max<size_t>(1, rate / 10);
        for (uint64_t at = 0; at < length && problem.empty(); at += chunkFrames) {
            const size_t n = size_t(std::min<uint64_t>(chunkFrames, length - at));
            chunk.assign(n * channels * 2, 0);
            for (size_t i = 0; i < n * channels; ++i) {
                const size_t from = size_t(at) * channels + i;
                const uint16_t v = from < sound.samples.size() ? uint16_t(sound.samples[from]) : 0;
                chunk[2 * i] = uint8_t(v);
                chunk[2 * i + 1] = uint8_t(v >> 8);
            }
            audioBuffer = std::max<uint32_t>(audioBuffer, uint32_t(chunk.size()));
            if (!Chunk("01wb", chunk, true)) return false;
        }
        const uint64_t moviEnd = file.Position();
        Bytes index;
        PutId(index, "idx1");
        Put32(index, uint32_t(entries.size() * 16));
        for (const Entry& e : entries) {
            PutId(index, e.id);
            Put32(index, e.key ? 0x10 : 0);
            Put32(index, e.offset);
            Put32(index, e.size);
        }
        if (!file.Write(index.data(), index.size(), problem)) return false;
        const uint64_t end = file.Position();
        if (end > 0xFFFFFFF0ull) {
            problem = "the film is larger than an AVI file can be (4 GB)";
            return false;
        }
        const Bytes head = Headers(withSound, channels, rate, length, uint32_t(end - 8), uint32_t(moviEnd - moviList - 8));
        if (!file.WriteAt(0, head.data(), head.size(), problem) || !file.Close(problem)) return false;
        file.Keep();
        return true;
    }

private:
    struct Entry {
        char id[5];
        bool key;
        uint32_t offset, size;
    };

    bool Begin(const DCView& view) {
        width = view.width;
        height = view.height;
        if (width < 1 || height < 1 || width > 32767 || height > 32767) {
            problem = "an AVI film is at most 32767 pixels each way";
            return false;
        }
        previous.assign(size_t(width) * size_t(height), 0);
        current.assign(previous.size(), 0);
        // Room for the headers, written when the film is done; the movi list follows them.
        const Bytes room = Headers(true, 1, 1, 0, 0, 0);
        moviList = room.size() - 12;
        return file.Write(room.data(), room.size(), problem);
    }

    // The film's index of every colour this frame shows; colours new to the film join its
    // table while it has room, and take the nearest of its colours after.
    void MapColours(const DCView& view) {
        bool used[256] = {};
        for (int y = 0; y < view.height; ++y) {
            const BYTE* row = view.top + y * view.pitch;
            for (int x = 0; x < view.width; ++x) used[row[x]] = true;
        }
        for (int i = 0; i < 256; ++i) {
            if (!used[i]) continue;
            const PALETTEENTRY& c = view.colors[i];
            const uint32_t rgb = uint32_t(c.peRed) << 16 | uint32_t(c.peGreen) << 8 | c.peBlue;
            auto found = known.find(rgb);
            if (found == known.end() && table.size() < 256) {
                found = known.emplace(rgb, uint8_t(table.size())).first;
                table.push_back(rgb);
            }
            map[i] = found != known.end() ? found->second : Nearest(rgb);
        }
    }

    uint8_t Nearest(uint32_t rgb) const {
        int best = 0;
        int64_t bestDistance = INT64_MAX;
        for (size_t i = 0; i < table.size(); ++i) {
            const int dr = int(rgb >> 16 & 255) - int(table[i] >> 16 & 255);
            const int dg = int(rgb >> 8 & 255) - int(table[i] >> 8 & 255);
            const int db = int(rgb & 255) - int(table[i] & 255);
            const int64_t d = int64_t(dr) * dr + int64_t(dg) * dg + int64_t(db) * db;
            if (d < bestDistance) {
                bestDistance = d;
                best = int(i);
            }
        }
        return uint8_t(best);
    }

    bool Chunk(const char* id, const Bytes& data, bool key) {
        if (file.Position() + data.size() + 8 > 0xFFF00000ull) {
            problem = "the film is larger than an AVI file can be (4 GB)";
            return false;
        }
        Entry e{};
        std::memcpy(e.id, id, 4);
        e.key = key;
        e.offset = uint32_t(file.Position() - (moviList + 8));
        e.size = uint32_t(data.size());
        entries.push_back(e);
        if (id[2] == 'd') videoBuffer = std::max(videoBuffer, e.size);
        Bytes head;
        PutId(head, id);
        Put32(head, e.size);
        if (data.size() & 1) {
            Bytes padded = data;
            padded.push_back(0);
            return file.Write(head.data(), head.size(), problem) && file.Write(padded.data(), padded.size(), problem);
        }
        return file.Write(head.data(), head.size(), problem) && file.Write(data.data(), data.size(), problem);
    }

    // RIFF, hdrl (main header; the video stream with its table; the sound stream, or the same
    // room as JUNK without sound) and the head of the movi list: always the same size.
    Bytes Headers(bool withSound, unsigned channels, unsigned rate, uint64_t soundFrames, uint32_t riffSize,
                  uint32_t moviSize) const {
        Bytes h;
        h.reserve(2048);
        PutId(h, "RIFF");
        Put32(h, riffSize);
        PutId(h, "AVI ");
        PutId(h, "LIST");
        const size_t hdrlSize = h.size();
        Put32(h, 0);
        PutId(h, "hdrl");
        PutId(h, "avih");
        Put32(h, 56);
        Put32(h, uint32_t(1000000 / unsigned(fps)));
        Put32(h, uint32_t(videoBuffer * unsigned(fps) + rate * channels * 2));
        Put32(h, 0);
        Put32(h, 0x10);  // has an index
        Put32(h, uint32_t(frames));
        Put32(h, 0);
        Put32(h, withSound ? 2 : 1);
        Put32(h, std::max(videoBuffer, audioBuffer));
        Put32(h, uint32_t(width));
        Put32(h, uint32_t(height));
        for (int i = 0; i < 4; ++i) Put32(h, 0);
        // The video stream.
        PutId(h, "LIST");
        Put32(h, 4 + 8 + 56 + 8 + 40 + 1024);
        PutId(h, "strl");
        PutId(h, "strh");
        Put32(h, 56);
        PutId(h, "vids");
        PutId(h, "MRLE");
        Put32(h, 0);  // flags
        Put32(h, 0);  // priority
        Put32(h, 0);  // initial frames
        Put32(h, 1);  // scale
        Put32(h, uint32_t(fps));
        Put32(h, 0);  // start
        Put32(h, uint32_t(frames));
        Put32(h, videoBuffer);
        Put32(h, 0xFFFFFFFFu);  // quality: the default
        Put32(h, 0);            // sample size: varies
        Put16(h, 0);
        Put16(h, 0);
        Put16(h, uint32_t(width));
        Put16(h, uint32_t(height));
        PutId(h, "strf");
        Put32(h, 40 + 1024);
        Put32(h, 40);
        Put32(h, uint32_t(width));
        Put32(h, uint32_t(height));
        Put16(h, 1);
        Put16(h, 8);
        Put32(h, 1);  // BI_RLE8
        Put32(h, uint32_t(size_t(width) * size_t(height)));
        Put32(h, 0);
        Put32(h, 0);
        Put32(h, 256);
        Put32(h, 0);
        for (size_t i = 0; i < 256; ++i) {
            const uint32_t c = i < table.size() ? table[i] : 0;
            h.insert(h.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0});
        }
        // The sound stream.
        PutId(h, withSound ? "LIST" : "JUNK");
        Put32(h, 4 + 8 + 56 + 8 + 16);
        PutId(h, "strl");
        PutId(h, "strh");
        Put32(h, 56);
        PutId(h, "auds");
        Put32(h, 0);
        Put32(h, 0);
        Put32(h, 0);
        Put32(h, 0);
        Put32(h, channels * 2);  // scale: one sample frame...
        Put32(h, rate * channels * 2);  // ...of rate a second
        Put32(h, 0);
        Put32(h, uint32_t(soundFrames));
        Put32(h, audioBuffer);
        Put32(h, 0xFFFFFFFFu);
        Put32(h, channels * 2);
        for (int i = 0; i < 4; ++i) Put16(h, 0);
        PutId(h, "strf");
        Put32(h, 16);
        Put16(h, 1);  // PCM
        Put16(h, channels);
        Put32(h, rate);
        Put32(h, rate * channels * 2);
        Put16(h, channels * 2);
        Put16(h, 16);
        Set32(h, hdrlSize, uint32_t(h.size() - hdrlSize - 4));
        PutId(h, "LIST");
        Put32(h, moviSize ? moviSize : 4);
        PutId(h, "movi");
        return h;
    }

    int fps;
    int width = 0, height = 0;
    VideoOutFile file;
    size_t moviList = 0;  // where the movi list's header is
    std::vector<uint8_t> previous, current;  // the frames in the film's indices
    std::vector<uint32_t> table;             // the film's colours, 0xRRGGBB
    std::unordered_map<uint32_t, uint8_t> known;
    uint8_t map[256] = {};
    Bytes chunk;
    std::vector<Entry> entries;
    uint32_t videoBuffer = 0, audioBuffer = 0;
};

}  // namespace

std::unique_ptr<VideoOut> OpenAviOut(const char* path, const VideoOutSettings& settings, std::string* problem) {
    auto out = std::make_unique<AviOut>(settings);
    std::string why;
    if (!out->Open(path, why)) {
        if (problem) *problem = why;
        return nullptr;
    }
    return out;
}
