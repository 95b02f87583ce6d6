// The frame-list image: the circular list of frames, its seeking and drawing, conversion of
// other images into frames, and the picture factory.
#include "image/image_bitmap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "bitmap/quantize.h"
#include "image/image_formats.h"
#include "image/image_gif.h"

namespace {

// `r` limited to (0, 0, width, height).
RECT Clamped(const RECT& r, int width, int height) {
    // Each edge is limited on one side only, so a rectangle wholly outside comes out crossed, not
    // moved inside. With a width of 200, left -5 and right 300 become 0 and 200, while left 250
    // and right 300 become 250 and 200, which Empty then catches.
    return RECT{int16_t(std::max<int>(r.left, 0)), int16_t(std::max<int>(r.top, 0)), int16_t(std::min<int>(r.right, width)),
                int16_t(std::min<int>(r.bottom, height))};
}

bool Empty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

}  // namespace

// A count of 0 drops to -1 here, so the test for 0 or less also deletes a bitmap that no frame
// ever took. The count is put back to 0 before the delete, so the destructor never sees it
// negative.
void jReleaseBitmap(jBitmap* bitmap) {
    if (!bitmap) return;
    bitmap->useCount = int16_t(bitmap->useCount - 1);
    if (bitmap->useCount <= 0) {
        bitmap->useCount = 0;
        delete bitmap;
    }
}

jImageBitmap::jImageBitmap() : currentNode(nullptr), firstNode(nullptr), scriptKeywords(0), madeTransparent(0), fullReported(false) {
    SetObjectID("IMAP");
    header.flags |= jImageFrameList;
    current.frame = 0;
}

// The delegated constructor has already made a valid empty list when Load runs. Virtual calls made
// from here resolve to this class, not to one derived from it.
jImageBitmap::jImageBitmap(const char* name) : jImageBitmap() { Load(name, nullptr); }

// Delegating first matters: the assignment starts with ReleaseFrames, which reads firstNode and
// the frame count.
jImageBitmap::jImageBitmap(const jImageBitmap& src) : jImageBitmap() { *this = src; }

// The records are copied before the frames because Insert reads the flags and colour settings from
// them, and the counts go back to 0 because Insert counts up again. The copy ends on its last
// frame, whatever frame the source stands on. The target, scriptKeywords and madeTransparent are
// not taken over here.
jImageBitmap& jImageBitmap::operator=(const jImageBitmap& src) {
    if (&src == this) return *this;
    ReleaseFrames();
    header = src.header;
    current = src.current;
    header.frames = 0;
    current.frame = 0;
    const jFrameNode* node = src.firstNode;
    for (int32_t i = 0; node && i < src.header.frames; ++i, node = node->next)
        InsertFrame(node->bitmap, &node->source, node->originX, node->originY, node->time, &node->changed);
    if (!firstNode) Describe(false);  // nothing to point into the source's bitmaps
    return *this;
}

jImageBitmap::~jImageBitmap() {
    ReleaseFrames();
    if (target) {
        target->useCount = int16_t(target->useCount - 1);
        target = targetInfo = nullptr;
    }
    if (useCount != 0) {
        WarnStillInUse();
        useCount = 0;
    }
}

// The list is a circle without a null end, so the frame count is what stops the walk; it must
// match the nodes exactly. A bitmap shared by three frames loses three counts and is deleted with
// the last of them. The header's width and height are left as they were.
void jImageBitmap::ReleaseFrames() {
    jFrameNode* node = firstNode;
    for (int32_t i = 0; node && i < header.frames; ++i) {
        jFrameNode* next = node->next;
        jReleaseBitmap(node->bitmap);
        delete node;
        node = next;
    }
    firstNode = currentNode = nullptr;
    header.frames = 0;
    current.frame = 0;
    fullReported = false;
}

bool jImageBitmap::IsScriptName(const char* name) {
    jFile probe;
    return name && probe.ExtensionCmp(name, "LOD");
}

jImage* jImageBitmap::NewImage(const char* name) {
    // The table's frame-list rows come first, so the first match is the factory's.
    const jImageFormat* format = FindImageFormat(name);
    if (!format) {
        Error(jErrFileType, name);
        return nullptr;
    }
    // The caller owns the new reader; Load keeps it in a unique_ptr.
    jImage* made = format->create();
    if (!made) Error(jErrOutOfMemory, name);
    return made;
}

void jImageBitmap::Load(const char* name, const char* type) {
    if (!name) return;
    if (IsScriptName(name) || (type && std::string(type) == "LOD")) {
        if (isOpen) Close();
        if (!Open(name, jOpenFlags(0))) return;
        LoadFromScript(this);
        Close();
        return;
    }
    // A bare format name ("GIF") is taken as the extension it names.
    std::string kind;
    if (type) kind = std::string(type).find('.') == std::string::npos ? std::string("x.") + type : std::string(type);
    std::unique_ptr<jImage> image(NewImage(type ? kind.c_str() : name));
    if (!image) return;
    image->Open(name, jOpenFlags(0));  // a file that cannot be opened is reported by it
    if (image->isOpen && image->ReadHeader())
        LoadImage(*image, 1);
    else
        header.loops = image->imageInfo->loops;
    image->Close();
}

int jImageBitmap::LoadImage(jImage& image, int report) {
    BeginReports();
    const bool fits = AppendFrames(image, 0, 0, report != 0);
    header.loops = image.imageInfo->loops;
    imageSource = image.imageSource;  // the frames are 8 bits now; the file was what it was
    ShareColors();
    SeekFrame(0, jSeekStart);
    return fits ? 1 : 0;
}

uint64_t jImageBitmap::HeldBytes() const {
    uint64_t bytes = 0;
    const jFrameNode* node = firstNode;
    for (int32_t i = 0; node && i < header.frames; ++i, node = node->next)
        if (i == 0 || node->bitmap != node->prev->bitmap)
            bytes += uint64_t(node->bitmap->stride) * uint64_t(node->bitmap->height);
    return bytes;
}

jBitmap* jImageBitmap::BuildFrame(jImage& image, std::unique_ptr<RGBQUAD[]>& colors) {
    if (image.imageInfo->frames == 0 && !image.ReadHeader()) return nullptr;
    jBitmap* built = nullptr;
    if (!image.frameInfo->palette && image.frameInfo->bitCount * image.frameInfo->planes > 8) {
        // True colour is drawn in colours of its own, chosen from its first frame: the default
        // table would lose most of them.
        if (!colors) {
            jColorCounts counts;
            colors.reset(new (std::nothrow) RGBQUAD[256]());
            // Black and white stay exact: a picture's darkest and lightest parts are most seen.
            const RGBQUAD ends[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
            if (colors && counts.Ready() && image.CountColors(counts)) jMakeColorTable(counts, colors.get(), ends, 2);
        }
        built = image.BuildBitmapIn(colors.get());
    } else {
        built = image.BuildBitmap(0);
    }
    if (!built) return nullptr;
    if (image.imageInfo->flags & jImageAutoTransparent) {
        built->SetTransparent(1);
        madeTransparent = 1;
    }
    return built;
}

bool jImageBitmap::AppendFrames(jImage& image, long from, uint32_t time, bool report) {
    const jImageInfo& info = *image.imageInfo;
    const uint64_t frameBytes = PictureBytes(info.width, info.height);
    const char* name = image.fileName;
    // A reader that knows its frame count is measured before anything is built; one that
    // learns it as it goes (a GIF) is measured frame by frame. What the process holds already
    // (other pictures, the reader's own canvas, the frames built so far) counts too.
    const bool counted = !(image.HasObjectID("IGIF") && info.frames == jImageGIF::UnknownFrames);
    const auto fits = [&](uint64_t more) {
        if (report) return WithinBudget(more, name);
        const uint64_t budget = DecodeBudget(), held = DecodedBytesHeld();
        return more <= budget && held <= budget - more;
    };
    if (counted && info.frames > from && !fits(uint64_t(info.frames - from) * frameBytes)) return false;
    struct Made {
        jBitmap* bitmap;
        int16_t originX, originY;
        uint32_t time;
        RECT changed;
    };
    std::vector<Made> made;
    const auto dropMade = [&] {
        for (const Made& m : made) delete m.bitmap;
        made.clear();
    };
    std::unique_ptr<RGBQUAD[]> colors;
    // The frame count is read again on every pass: readers learn theirs as they go.
    for (long i = from; i < image.imageInfo->frames && header.frames + int64_t(made.size()) <= MaxFrames; ++i) {
        if (image.SeekFrame(i, jSeekStart) != i) break;
        const jFrameInfo& frame = *image.frameInfo;
        if (!fits(PictureBytes(frame.width, frame.height))) {
            dropMade();
            return false;
        }
        jBitmap* built = BuildFrame(image, colors);
        if (!built) break;
        // A frame that changed nothing still shows the whole picture it leaves.
        const RECT whole{0, 0, 0, 0};
        made.push_back(Made{built, frame.originX, frame.originY, frame.frameTime > 0 ? uint32_t(frame.frameTime) : time,
                            Empty(frame.changed) ? whole : frame.changed});
    }
    size_t next = 0;
    for (; next < made.size(); ++next) {
        const Made& m = made[next];
        if (!Insert(m.bitmap, nullptr, m.originX, m.originY, m.time, Empty(m.changed) ? nullptr : &m.changed)) break;
    }
    for (; next < made.size(); ++next) delete made[next].bitmap;
    return true;
}

// The result is dropped: after a refusal the bitmap still belongs to the caller, who can tell only
// from an unchanged header.frames.
void jImageBitmap::InsertFrame(jBitmap* bitmap, const RECT* source, int originX, int originY, unsigned long time,
                               const RECT* changed) {
    Insert(bitmap, source, originX, originY, time, changed);
}

// Every check and the allocation come before the first change to the list or the bitmap, so a
// refusal leaves both as they were. Keep that order, as AppendFrames deletes the bitmap on a
// refusal.
bool jImageBitmap::Insert(jBitmap* bitmap, const RECT* source, int originX, int originY, unsigned long time,
                          const RECT* changed) {
    if (!bitmap) {
        Error(jErrBitmap, nullptr);
        return false;
    }
    // A bitmap counts its holders in 16 bits: one more would wrap the count and free it early.
    if (header.frames >= MaxFrames || bitmap->useCount >= INT16_MAX) {
        if (!fullReported) Error(jErrValueOutOfRange, "InsertFrame()");
        fullReported = true;
        return false;
    }
    const RECT whole{0, 0, bitmap->width, bitmap->height};
    const RECT part = source ? Clamped(*source, bitmap->width, bitmap->height) : whole;
    if (Empty(part)) {
        Error(jErrBadRect, nullptr);
        return false;
    }
    const int w = part.right - part.left, h = part.bottom - part.top;
    const RECT frameArea{0, 0, int16_t(w), int16_t(h)};
    // `changed` is measured from the frame's corner, not the bitmap's. For a source of (32, 0, 64,
    // 32) the frame is 32 by 32, and a change of (0, 0, 40, 10) is cut to (0, 0, 32, 10).
    const RECT differs = changed ? Clamped(*changed, w, h) : frameArea;
    if (Empty(differs)) {
        Error(jErrBadRect, nullptr);
        return false;
    }
    auto* node = new (std::nothrow) jFrameNode{bitmap, part, differs, int16_t(originX), int16_t(originY), uint32_t(time), nullptr, nullptr};
    if (!node) {
        Error(jErrOutOfMemory, nullptr);
        return false;
    }
    bitmap->useCount = int16_t(bitmap->useCount + 1);
    header.frames += 1;
    // The list's size is that of its largest frame so far; RemoveFrame does not shrink it.
    header.width = int16_t(std::max<int>(header.width, w));
    header.height = int16_t(std::max<int>(header.height, h));
    // The colour first: a bitmap's SetTransparentColor turns its transparency on, and the
    // list's choice of transparency must hold after it.
    if (!(header.flags & jImageAutoColor)) bitmap->SetTransparentColor(current.transparentColor);
    if (!(header.flags & jImageAutoTransparent)) bitmap->SetTransparent(current.transparent);
    bitmap->SetTranslate(current.translate);

    if (!currentNode) {
        // A single node is its own neighbour on both sides, which RemoveFrame uses to recognise
        // the last one.
        node->prev = node->next = node;
        firstNode = currentNode = node;
        current.frame = 0;
        // A seek by 0 moves nothing but fills in the description, with the whole frame as changed.
        SeekFrame(0, jSeekCurrent);
    } else {
        // After the last frame, currentNode->next is firstNode, so the new node becomes
        // firstNode->prev, the new last frame. firstNode itself stays: nothing can be inserted
        // ahead of frame 0.
        node->prev = currentNode;
        node->next = currentNode->next;
        currentNode->next->prev = node;
        currentNode->next = node;
        // The count was raised above, so this step always has a frame to go to and takes
        // SeekFrame's short path.
        SeekFrame(1, jSeekCurrent);
    }
    return true;
}

void jImageBitmap::RemoveFrame() {
    if (!currentNode) return;
    jFrameNode* gone = currentNode;
    if (gone->next == gone) {
        // The last frame: nothing is left to describe, and nothing may point into its bitmap.
        firstNode = currentNode = nullptr;
        header.frames = 0;
        current.frame = 0;
        Describe(false);
    } else {
        // Of frames 0 to 4, removing 2 makes the old 3 current as the new 2, so the number stays.
        // Removing 4 leads round to the first node, and the number must become 0.
        jFrameNode* next = gone->next;
        gone->prev->next = next;
        next->prev = gone->prev;
        if (gone == firstNode) firstNode = next;
        currentNode = next;
        if (next == firstNode) current.frame = 0;
        header.frames -= 1;
        Describe(false);
    }
    fullReported = false;
    // The bitmap may be deleted here, so this comes after Describe has pointed current.palette at
    // the successor's table or at null.
    jReleaseBitmap(gone->bitmap);
    delete gone;
}

void jImageBitmap::Describe(bool stepped) {
    const jFrameNode* node = currentNode;
    if (!node) {
        // The transparent and translate settings are deliberately not cleared with the rest:
        // Insert reads them for the next bitmap added to the empty list.
        current.frameTime = 0;
        current.width = current.height = 0;
        current.originX = current.originY = 0;
        current.changed = RECT{0, 0, 0, 0};
        current.frameSize = 0;
        current.bitCount = current.planes = 0;
        current.palette = nullptr;
        translateActive = 0;
        return;
    }
    const jBitmap& bitmap = *node->bitmap;
    // Node times are unsigned; one above INT32_MAX would turn negative in the signed field.
    current.frameTime = int32_t(std::min<uint32_t>(node->time, INT32_MAX));
    current.width = int16_t(node->source.right - node->source.left);
    current.height = int16_t(node->source.bottom - node->source.top);
    current.originX = node->originX;
    current.originY = node->originY;
    // The stored rectangle is a difference from the previous frame, so it holds only when that
    // frame was just shown. After a jump the whole frame counts as changed.
    current.changed = stepped ? node->changed : RECT{0, 0, current.width, current.height};
    current.frameSize = 0;
    current.bitCount = bitmap.bitCount;
    current.planes = bitmap.planes;
    // Bit 1 of the bitmap's flags is transparency and bit 2 translation; ReadFrame chooses its
    // blit by the same two bits.
    current.transparent = int16_t(bitmap.flags & 1);
    current.transparentColor = bitmap.transparentColor;
    current.translate = int16_t((bitmap.flags & 2) != 0);
    // This points into the bitmap's own table, so it has to be renewed whenever the current bitmap
    // is remapped or released.
    current.palette = bitmap.colorTable;
    translateActive = bitmap.translateActive;
}

long jImageBitmap::SeekFrame(long frame, jSeekFlags how) {
    if (!currentNode || header.frames <= 0) return -1;
    // Every case is turned into a distance from the current frame. From the end, with 10 frames,
    // `frame` 2 and the current frame 4, it is (9 - 2) - 4 = 3, which leads to frame 7.
    int64_t d;
    switch (how) {
        case jSeekCurrent: d = frame; break;
        case jSeekEnd: d = (int64_t(header.frames) - 1 - frame) - current.frame; break;
        default: d = int64_t(frame) - current.frame; break;
    }
    const int64_t last = int64_t(header.frames) - 1;
    if (d == 1 && current.frame < last) {  // an animation's every step
        currentNode = currentNode->next;
        ++current.frame;
        Describe(true);
        return current.frame;
    }
    // The walk stops at either end (no wrap-around); it starts from whichever of the current,
    // the first and the last frame lies nearest to where it ends.
    const int64_t to = std::clamp<int64_t>(int64_t(current.frame) + d, 0, last);
    int64_t at = current.frame;
    // With 100 frames, going from 60 to 10 takes 50 steps back but only 10 from the first frame,
    // so the walk starts there.
    if (to < std::abs(to - at)) {
        currentNode = firstNode;
        at = 0;
    }
    // firstNode->prev reaches the last frame without a walk. Going from 10 to 90 of 100 frames
    // then takes 9 steps back from 99 instead of 80 forward.
    if (last - to < std::abs(to - at)) {
        currentNode = firstNode->prev;
        at = last;
    }
    for (; at < to; ++at) currentNode = currentNode->next;
    for (; at > to; --at) currentNode = currentNode->prev;
    current.frame = int32_t(to);
    Describe(d == 1);
    return current.frame;
}

long jImageBitmap::ReadFrame(int x, int y, const RECT* clip) {
    if (!target) return -1;
    current.paletteChanged = 0;
    if (!currentNode) return current.frame;
    // Coordinates are 16-bit: their sums fit an int.
    int left = x > 0 ? x : 0, top = y > 0 ? y : 0;
    // Drawing a frame 50 wide at x = -10 gives left 0 and right 40.
    int right = std::min<int>(x + current.width, target->width), bottom = std::min<int>(y + current.height, target->height);
    if (clip) {
        left = std::max<int>(left, clip->left);
        top = std::max<int>(top, clip->top);
        right = std::min<int>(right, clip->right);
        bottom = std::min<int>(bottom, clip->bottom);
    }
    if (left >= right || top >= bottom) return current.frame;
    jBitmap& bitmap = *currentNode->bitmap;
    const RECT r{int16_t(left), int16_t(top), int16_t(right), int16_t(bottom)};
    // What was clipped at the left or top is skipped in the bitmap too. At x = -10 with left 0 and
    // a source starting at 32, reading begins at 0 + 10 + 32 = 42.
    const int sx = left - x + currentNode->source.left, sy = top - y + currentNode->source.top;
    switch (bitmap.flags & 3) {
        case 0: bitmap.BlitS(target, &r, sx, sy); break;
        case 1: bitmap.BlitX(target, &r, sx, sy); break;
        case 2: bitmap.BlitTS(target, &r, sx, sy); break;
        default: bitmap.BlitTX(target, &r, sx, sy); break;
    }
    // Drawing comes first, then the step, so the number returned is that of the next frame. Unlike
    // SeekFrame itself, this goes round from the last frame to 0. An ordinary step forward keeps
    // the next frame's own changed rectangle, while the return to 0 marks the whole frame.
    if (current.frameAdvance) return SeekFrame(current.frame + 1 < header.frames ? current.frame + 1 : 0, jSeekStart);
    return current.frame;
}

int jImageBitmap::ReadHeader() {
    // The list needs no header; its colours are the current frame's unless it translates.
    current.paletteChanged = current.translate ? 0 : 1;
    return 1;
}

int jImageBitmap::WriteHeader() {
    Error(jErrNotImplemented, nullptr);
    return 0;
}

long jImageBitmap::WriteFrame(int, int, const RECT*) {
    Error(jErrNotImplemented, nullptr);
    return 0;
}

void jImageBitmap::ShareColors() {
    if (!firstNode) return;
    std::vector<jBitmap*> bitmaps;
    EachBitmap([&bitmaps](jBitmap& b) { bitmaps.push_back(&b); });
    const RGBQUAD* first = bitmaps.front()->colorTable;
    bool same = true;
    for (const jBitmap* b : bitmaps) {
        // One bitmap of another depth or without a table ends the sharing for the whole list,
        // before anything is changed.
        if (b->bitCount != 8 || !b->colorTable || !first) return;
        same = same && std::memcmp(b->colorTable, first, 256 * sizeof(RGBQUAD)) == 0;
    }
    if (same) return;
    // Every colour a pixel (or a transparent key) uses, each once.
    RGBQUAD table[256] = {};
    int colors = 0;
    std::unordered_set<uint32_t> seen;
    for (const jBitmap* b : bitmaps) {
        bool used[256] = {};
        // The transparent index counts as used even when no pixel has it, so its colour also gets
        // a place in the shared table.
        used[b->transparentColor & 0xFF] = true;
        for (int y = 0; y < b->height; ++y) {
            // The offset is signed, so rows stored bottom up, with a negative rowStep, are read
            // correctly as well.
            const BYTE* row = b->topRow + ptrdiff_t(y) * b->rowStep;
            for (int x = 0; x < b->width; ++x) used[row[x]] = true;
        }
        for (int i = 0; i < 256; ++i) {
            if (!used[i]) continue;
            const RGBQUAD& c = b->colorTable[i];
            // The key leaves out the reserved byte, so entries that differ only there are one
            // colour. Tables using 200 and 100 colours with 60 in common need 240 entries and fit;
            // with none in common they need 300 and do not.
            if (!seen.insert(uint32_t(c.rgbRed) << 16 | uint32_t(c.rgbGreen) << 8 | c.rgbBlue).second) continue;
            if (colors == 256) return;  // more than one table holds: the frames keep their own
            table[colors++] = RGBQUAD{c.rgbBlue, c.rgbGreen, c.rgbRed, 0};
        }
    }
    // The 1 by 1 bitmap serves only to carry the table to MapColors. No frame is touched until the
    // whole table is known to fit.
    jBitmap shared(1, 1, 8);
    shared.SetColors(table, 0, 256);
    for (jBitmap* b : bitmaps) b->MapColors(&shared, 0, 256);
}

// Bitmaps are visited in frame order, so ShareColors finds frame 0's at the front of its vector.
// `apply` must not add or remove frames, since the walk relies on the list and its count.
template <class Apply>
void jImageBitmap::EachBitmap(Apply apply) {
    // Frames that share a bitmap (tiles, copies) change it once.
    std::unordered_set<jBitmap*> done;
    const jFrameNode* node = firstNode;
    for (int32_t i = 0; node && i < header.frames; ++i, node = node->next) {
        if (done.insert(node->bitmap).second) apply(*node->bitmap);
    }
}

void jImageBitmap::ColorChange() {
    if (!target || !firstNode) return;
    jBitmap& first = *firstNode->bitmap;
    // Caching is on only for the loop below; a return added in between would leave it on.
    first.CacheTranslate(1);
    jBitmap* colors = target;
    EachBitmap([colors](jBitmap& bitmap) {
        if (bitmap.flags & 2)
            bitmap.ComputeTranslate(colors);
        else
            bitmap.MapColors(colors, 0, 256);
    });
    first.CacheTranslate(0);
    // Describe copied these values before the mapping, so they are read again from the current
    // frame's bitmap.
    if (currentNode) {
        current.palette = currentNode->bitmap->colorTable;
        current.transparentColor = currentNode->bitmap->transparentColor;
        translateActive = currentNode->bitmap->translateActive;
    }
}

void jImageBitmap::SetTransparent(int on) {
    jImage::SetTransparent(on);
    EachBitmap([on](jBitmap& bitmap) { bitmap.SetTransparent(on); });
}

// Setting the colour also turns on the transparency of each bitmap, so a caller who wants it off
// must call SetTransparent(0) after this, not before.
void jImageBitmap::SetTransparentColor(unsigned long color) {
    jImage::SetTransparentColor(color);
    EachBitmap([color](jBitmap& bitmap) { bitmap.SetTransparentColor(color); });
}

void jImageBitmap::SetTranslate(int on) {
    jImage::SetTranslate(on);
    EachBitmap([on](jBitmap& bitmap) { bitmap.SetTranslate(on); });
    // ReadHeader follows the same rule: a translating list does not announce its own palette.
    // ReadFrame clears the mark when it draws.
    current.paletteChanged = on ? 0 : 1;
}

int jImageBitmap::IsTransparentColor(const RECT* area) {
    if (!currentNode || !area) return 0;
    // The frame is a part of its bitmap: the area is looked at there, and not beyond the frame.
    const RECT& s = currentNode->source;
    // For a source of (32, 0, 64, 32), the area (-4, 0, 8, 8) shifts to (28, 0, 40, 8) and is cut
    // to (32, 0, 40, 8), so a neighbouring tile in the same bitmap is not looked at.
    const RECT inBitmap{int16_t(std::max<int>(area->left + s.left, s.left)), int16_t(std::max<int>(area->top + s.top, s.top)),
                        int16_t(std::min<int>(area->right + s.left, s.right)),
                        int16_t(std::min<int>(area->bottom + s.top, s.bottom))};
    return currentNode->bitmap->IsTransparentColor(&inBitmap);
}
