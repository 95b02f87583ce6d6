// LOD image scripts: keyword lines that cut the frames of a frame list out of pictures and
// animations (FILE, RECT, TILE, SOURCEFRAME, ORIGIN, TIME, DELTA, END).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "core/internal/script_names.h"
#include "image/image_bitmap.h"

namespace {

char keyFile[] = "FILE", keyRect[] = "RECT", keyTile[] = "TILE", keySourceFrame[] = "SOURCEFRAME", keyOrigin[] = "ORIGIN",
     keyTime[] = "TIME", keyDelta[] = "DELTA", keyEnd[] = "END", keyNone[] = "";
char* keywords[] = {keyFile, keyRect, keyTile, keySourceFrame, keyOrigin, keyTime, keyDelta, keyEnd, keyNone};
enum : int { opFile, opRect, opTile, opSourceFrame, opOrigin, opTime, opDelta, opEnd };

// A decimal number as atol reads it (blanks, a sign, digits), held to 32 bits; `end` is
// where its digits stop.
int32_t Number(const char* p, const char** end) {
    while (*p == ' ' || *p == '\t') ++p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) value = std::min<int64_t>(value * 10 + (*p - '0'), int64_t(INT32_MAX) + 1);
    *end = p;
    return int32_t(std::clamp<int64_t>(negative ? -value : value, INT32_MIN, INT32_MAX));
}

// `count` numbers of a list: after each one everything up to and including the next comma is
// passed over; when no comma is left, the next number follows after blanks ("TILE 32 32" reads
// as "TILE 32, 32"). Missing numbers are 0.
void Numbers(const char* text, int32_t* out, int count) {
    const char* p = text;
    for (int i = 0; i < count; ++i) {
        const char* end = p;
        out[i] = Number(p, &end);
        const char* comma = std::strchr(p, ',');
        p = comma ? comma + 1 : end;
    }
}

int16_t Coordinate(int32_t v) { return int16_t(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

}  // namespace

// The reading state of one script.
struct jImageBitmap::Script {
    enum class Pending { none, wholeFile, selectedFrame };

    explicit Script(jImageBitmap& into) : list(into) {}
    ~Script() { Drop(); }

    // The source's current frame becomes the one cut from, as FILE takes frame 0.
    void TakeFrame() {
        bitmap = list.BuildFrame(*image, colors);
        if (!bitmap) return;
        const jFrameInfo& frame = *image->frameInfo;
        rect = RECT{0, 0, bitmap->width, bitmap->height};
        originX = frame.originX;
        originY = frame.originY;
        if (frame.frameTime > 0) time = uint32_t(frame.frameTime);
        changed = frame.changed;
    }

    // The bitmap cut from is let go; it lives on only in the frames that hold it.
    void DropBitmap() {
        if (bitmap && bitmap->useCount == 0) delete bitmap;
        bitmap = nullptr;
    }

    void Drop() {
        DropBitmap();
        if (image) image->Close();
        image.reset();
        colors.reset();
        pending = Pending::none;
    }

    bool InsertCut(const RECT& part, const RECT* differs) {
        return list.Insert(bitmap, &part, originX, originY, time, differs);
    }

    void InsertPending() {
        // A frame that changed nothing shows the whole picture all the same.
        if (bitmap && pending != Pending::none) InsertCut(rect, Empty(changed) ? nullptr : &changed);
    }

    // At FILE and END: the pending frame, with a whole file its further frames; then the source
    // is closed.
    void Finish() {
        if (!image) return;
        InsertPending();
        if (pending == Pending::wholeFile && list.header.frames < MaxFrames) list.AppendFrames(*image, 1, time, true);
        Drop();
    }

    void File(const char* written, const char* scriptName) {
        Finish();
        const std::string name = NameBesideScript(written, std::strlen(written), scriptName);
        image.reset(list.NewImage(name.c_str()));
        if (!image) return;
        if (!image->Open(name.c_str(), jOpenFlags(0)) || !image->ReadHeader() || image->SeekFrame(0, jSeekStart) < 0) {
            Drop();
            return;
        }
        TakeFrame();
        if (!bitmap) {
            Drop();
            return;
        }
        pending = Pending::wholeFile;
    }

    // SOURCEFRAME n: false when there is no source.
    bool SourceFrame(int32_t n) {
        if (!image) return false;
        if (pending == Pending::selectedFrame) InsertPending();
        DropBitmap();
        pending = Pending::none;
        image->SeekFrame(std::max<int32_t>(n, 0), jSeekStart);
        TakeFrame();
        if (bitmap) pending = Pending::selectedFrame;
        return true;
    }

    void Tile(int32_t w, int32_t h) {
        if (w <= 0 || h <= 0) {
            list.Error(jErrValueOutOfRange, "TILE");  // a tile has a size; nothing is cut
            return;
        }
        // Every tile that fits entirely, row by row; once the list takes no more, the rest is
        // not tried.
        for (int64_t y = 0; y + h <= bitmap->height; y += h)
            for (int64_t x = 0; x + w <= bitmap->width; x += w) {
                const RECT tile{int16_t(x), int16_t(y), int16_t(x + w), int16_t(y + h)};
                if (!InsertCut(tile, nullptr)) return;
            }
    }

    // A keyword that cuts from the source without one: reported, and the script fails.
    bool Refuse(int op) {
        list.Error(jErrFileType, keywords[op]);
        return false;
    }

    // One keyword line; false when the script fails.
    bool Line(int op, const char* argument, const char* scriptName) {
        int32_t v[4] = {0, 0, 0, 0};
        switch (op) {
            case opFile:
                File(argument, scriptName);
                return true;
            case opRect:
                if (!bitmap) return Refuse(op);
                pending = Pending::none;
                Numbers(argument, v, 4);
                rect = RECT{Coordinate(v[0]), Coordinate(v[1]), Coordinate(v[2]), Coordinate(v[3])};
                InsertCut(rect, &changed);
                return true;
            case opTile:
                if (!bitmap) return Refuse(op);
                pending = Pending::none;
                Numbers(argument, v, 2);
                Tile(v[0], v[1]);
                return true;
            case opSourceFrame:
                Numbers(argument, v, 1);
                return SourceFrame(v[0]) || Refuse(op);
            case opOrigin:
                Numbers(argument, v, 2);
                originX = Coordinate(v[0]);
                originY = Coordinate(v[1]);
                return true;
            case opTime:
                Numbers(argument, v, 1);
                time = uint32_t(std::max<int32_t>(v[0], 0));  // a display time before 0 is none
                return true;
            case opDelta:
                Numbers(argument, v, 4);
                changed = RECT{Coordinate(v[0]), Coordinate(v[1]), Coordinate(v[2]), Coordinate(v[3])};
                return true;
            default:
                return true;
        }
    }

    static bool Empty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

    jImageBitmap& list;
    std::unique_ptr<jImage> image;  // the source image
    std::unique_ptr<RGBQUAD[]> colors;  // made for a true-colour source
    jBitmap* bitmap = nullptr;      // the frame cut from; held by the frames cut from it
    Pending pending = Pending::none;
    RECT rect{0, 0, 0, 0};
    int16_t originX = 0, originY = 0;
    uint32_t time = 0;
    RECT changed{0, 0, 0, 0};
};

int jImageBitmap::LoadFromScript(jFile* file) {
    scriptKeywords = 0;
    BeginReports();
    if (!file || !file->isOpen) return 0;
    // The script's own name, for the pictures that lie beside it (the buffer the tokenizer
    // writes into may be the name's neighbour: it is kept apart).
    const std::string scriptName = file->fileName ? file->fileName : "";
    Script script(*this);
    for (;;) {
        const int op = file->Parse(keywords);
        if (op < 0 || op == opEnd) break;
        char* argument = reinterpret_cast<char*>(file->readPtr);
        const size_t length = std::strlen(argument);
        ++scriptKeywords;
        const bool going = script.Line(op, argument, scriptName.empty() ? nullptr : scriptName.c_str());
        if (length) file->Seek(long(length), jSeekCurrent);
        if (!going) return 0;  // the script's state goes with `script`: frames made stay
    }
    script.Finish();
    ShareColors();
    return 1;
}
