// Animated GIFs of a window: the first frame whole, in the window's colours as the global
// table; each later frame only the rectangle that changed, its unchanged pixels transparent,
// with a local table when its colours are not in the global table (palette fades) or when a
// little table of only its colours codes it smaller. Delays are the frames' times in hundredths of a second; a frame that
// changes nothing lengthens the one before.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/gif_writer.h"
#include "platform/internal/video_out_writers.h"

namespace {

uint32_t Packed(const PALETTEENTRY& c) { return uint32_t(c.peRed) << 16 | uint32_t(c.peGreen) << 8 | c.peBlue; }

class GifOut final : public VideoOut {
public:
    explicit GifOut(const VideoOutSettings& settings) : fps(settings.fps) {}

    bool Open(const char* path, std::string& why) { return file.Create(path, why); }

    bool Frame(const DCView& view, bool) override {
        if (!problem.empty()) return false;
        const uint32_t hundredths = VideoOutFrameTime(frames, fps) / 10;
        ++frames;
        if (frames == 1) return First(view);
        if (view.width != width || view.height != height) {
            problem = "the window changed its size during the film";
            return false;
        }
        ViewColours(view, next);
        const RECT changed = ChangedArea(pendingColours.data(), next.data(), width, height);
        if (changed.right == 0) return true;  // the frame before goes on
        // Two changes within one hundredth: the later is what that hundredth shows.
        if (hundredths != pendingStart && !Flush(hundredths)) return false;
        Hold(view, hundredths);
        return true;
    }

    bool Finish(const VideoOutSound&) override {
        if (!problem.empty() || frames == 0) {
            if (problem.empty()) problem = "no frame was recorded";
            return false;
        }
        if (!Flush(std::max(VideoOutFrameTime(frames, fps) / 10, pendingStart + 1))) return false;
        const uint8_t trailer = 0x3B;
        if (!file.Write(&trailer, 1, problem) || !file.Close(problem)) return false;
        file.Keep();
        return true;
    }

private:
    bool First(const DCView& view) {
        width = view.width;
        height = view.height;
        if (width < 1 || height < 1 || width > 65535 || height > 65535) {
            problem = "a GIF is at most 65535 pixels each way";
            return false;
        }
        GifPicture head;
        head.width = width;
        head.height = height;
        head.loops = 0;
        for (int i = 0; i < 256; ++i) {
            global[i] = Packed(view.colors[i]);
            globalIndex.emplace(global[i], i);  // the first index of each colour
        }
        head.globalColors.assign(global, global + 256);
        std::vector<uint8_t> bytes;
        AppendGIFHead(bytes, head);
        if (!file.Write(bytes.data(), bytes.size(), problem)) return false;
        shown.assign(size_t(width) * size_t(height), 0);
        ViewColours(view, next);
        Hold(view, 0);
        // The first frame is written whole: nothing was shown before it.
        std::fill(shown.begin(), shown.end(), ~uint32_t(0));
        return true;
    }

    // The frame that goes on until the next change: its indices, colours and table.
    void Hold(const DCView& view, uint32_t start) {
        pendingIndices.resize(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y)
            std::memcpy(pendingIndices.data() + size_t(y) * size_t(width), view.top + y * view.pitch, size_t(width));
        pendingColours.swap(next);
        for (int i = 0; i < 256; ++i) pendingTable[i] = Packed(view.colors[i]);
        pendingStart = start;
    }

    // Writes the held frame, shown until `until` (hundredths of a second).
    bool Flush(uint32_t until) {
        RECT area = ChangedArea(shown.data(), pendingColours.data(), width, height);
        if (area.right == 0) area = RECT{0, 0, 1, 1};  // a change undone within one hundredth
        const int w = area.right - area.left, h = area.bottom - area.top;
        // Which indices the changed pixels need, and one they leave free for "unchanged".
        bool used[256] = {};
        auto scan = [&](bool all) {
            for (int y = area.top; y < area.bottom; ++y)
                for (int x = area.left; x < area.right; ++x) {
                    const size_t at = size_t(y) * size_t(width) + size_t(x);
                    if (all || shown[at] != pendingColours[at]) used[pendingIndices[at]] = true;
                }
        };
        scan(false);
        // Colours that moved to other indices (colour cycling) are found in the global table;
        // only a colour it lacks (a fade) makes the frame carry its own table.
        int index[256];
        bool ownTable = false;
        for (int i = 0; i < 256; ++i) {
            index[i] = i;
            if (!used[i] || pendingTable[i] == global[i]) continue;
            const auto found = globalIndex.find(pendingTable[i]);
            if (found == globalIndex.end()) ownTable = true;
            else index[i] = found->second;
        }
        if (ownTable)
            for (int i = 0; i < 256; ++i) index[i] = i;
        bool taken[256] = {};
        for (int i = 0; i < 256; ++i)
            if (used[i]) taken[index[i]] = true;
        int transparent = -1;
        for (int i = 0; i < 256 && transparent < 0; ++i)
            if (!taken[i]) transparent = i;
        if (transparent < 0) {
            // No index to spare: every pixel of the area is written, in the frame's own table.
            scan(true);
            ownTable = true;
            for (int i = 0; i < 256; ++i) index[i] = i;
        }
        GifFrame frame;
        frame.left = area.left;
        frame.top = area.top;
        frame.width = w;
        frame.height = h;
        frame.disposal = 1;
        frame.transparent = transparent;
        frame.delay = int(std::min<uint32_t>(until - pendingStart, 65535));
        if (ownTable) frame.localColors.assign(pendingTable, pendingTable + 256);
        // An unchanged pixel is transparent, or its own index where that shows its colour in
        // the frame's table: the coder takes whichever goes on with the string it builds.
        const uint32_t* table = ownTable ? pendingTable : global;
        frame.pixels.resize(size_t(w) * size_t(h));
        frame.alternatives.resize(frame.pixels.size());
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const size_t at = size_t(y + area.top) * size_t(width) + size_t(x + area.left);
                const size_t i = size_t(y) * size_t(w) + size_t(x);
                const int own = index[pendingIndices[at]];
                const bool same = transparent >= 0 && shown[at] == pendingColours[at];
                frame.pixels[i] = uint8_t(same ? transparent : own);
                frame.alternatives[i] = uint8_t(same && table[own] == pendingColours[at] ? own : frame.pixels[i]);
            }
        }
        bytes.clear();
        AppendGIFFrame(bytes, frame, 256);
        // A frame of few colours may code smaller in a little table of its own (shorter
        // codes, more room for strings): whichever is smaller is written.
        if (Compact(frame, area, transparent >= 0)) {
            compact.clear();
            AppendGIFFrame(compact, frame, 256);
            if (compact.size() < bytes.size()) bytes.swap(compact);
        }
        if (!file.Write(bytes.data(), bytes.size(), problem)) return false;
        shown = pendingColours;
        return true;
    }

    // Recodes `frame` (the held frame's `area`) in a table of only the colours its changed
    // pixels show, the transparent index after them. False when that table would not be
    // smaller than 256 entries.
    bool Compact(GifFrame& frame, const RECT& area, bool withTransparent) {
        std::unordered_map<uint32_t, int> slots;
        std::vector<uint32_t> colours;
        const size_t most = withTransparent ? 127 : 128;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x) {
                const size_t at = size_t(y) * size_t(width) + size_t(x);
                if (withTransparent && shown[at] == pendingColours[at]) continue;
                if (slots.emplace(pendingColours[at], int(colours.size())).second) {
                    colours.push_back(pendingColours[at]);
                    if (colours.size() > most) return false;
                }
            }
        const int transparent = withTransparent ? int(colours.size()) : -1;
        if (withTransparent) colours.push_back(0);
        size_t i = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x, ++i) {
                const size_t at = size_t(y) * size_t(width) + size_t(x);
                const bool same = withTransparent && shown[at] == pendingColours[at];
                const auto slot = slots.find(pendingColours[at]);
                frame.pixels[i] = uint8_t(same ? transparent : slot->second);
                frame.alternatives[i] = slot != slots.end() ? uint8_t(slot->second) : frame.pixels[i];
            }
        frame.localColors = std::move(colours);
        frame.transparent = transparent;
        return true;
    }

    int fps;
    int width = 0, height = 0;
    VideoOutFile file;
    uint32_t global[256] = {};
    std::unordered_map<uint32_t, int> globalIndex;
    std::vector<uint32_t> shown;           // what the frames written so far show
    std::vector<uint32_t> next;            // the frame being looked at
    std::vector<uint32_t> pendingColours;  // the held frame, not yet written
    std::vector<uint8_t> pendingIndices;
    uint32_t pendingTable[256] = {};
    uint32_t pendingStart = 0;  // hundredths of a second
    std::vector<uint8_t> bytes, compact;
};

}  // namespace

std::unique_ptr<VideoOut> OpenGifOut(const char* path, const VideoOutSettings& settings, std::string* problem) {
    auto out = std::make_unique<GifOut>(settings);
    std::string why;
    if (!out->Open(path, why)) {
        if (problem) *problem = why;
        return nullptr;
    }
    return out;
}
