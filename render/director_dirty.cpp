// The dirty-rectangle list: no two listed rectangles overlap, edges are 4-aligned, and a full
// list collapses into its bounding box instead of growing.
#include <algorithm>
#include <new>

#include "core/rect.h"
#include "render/director.h"

namespace {
constexpr int16_t sentinelEdge = 32000;

// Past this share of the buffer, drawing the dirty rectangles one by one costs more than drawing
// the whole buffer in one piece, which Draw does then (bench/render_frame: scenes of moving 64 x 64 renderers cross
// over near a quarter, the fragments of overlapping renderers costing rows and list walks).
// The pixels are the same either way: every renderer draws all it shows in any area it is given.
constexpr int wholeSharePercent = 25;
constexpr int longList = 16;

bool Disjoint(const jDirtyEntry& e, const RECT& n) {
    return e.left > n.right || e.right < n.left || e.top > n.bottom || e.bottom < n.top;
}
}  // namespace

void jDirector::EmptyDirtyList() {
    ++dirtyChanges;
    dirtyArea = 0;
    displayOnlyCount = 0;
    if (!dirtyRects) return;
    jDirtyEntry& sentinel = dirtyRects[0];
    sentinel = jDirtyEntry{sentinelEdge, sentinelEdge, sentinelEdge, sentinelEdge, 0, &sentinel, 0};
    dirtyCount = 1;
}

// Keeps the area and the display-only count as an entry joins (+1) or leaves (-1) the list.
void jDirector::Listed(const jDirtyEntry& e, int sign) {
    ++dirtyChanges;  // every linking and unlinking comes through here
    dirtyArea += sign * (int32_t(e.right) - e.left) * (int32_t(e.bottom) - e.top);
    if (e.displayOnly == 1) displayOnlyCount = int16_t(displayOnlyCount + sign);
}

void jDirector::DirtyRectSize(int capacity) {
    dirtyMemory.reset();
    dirtyRects = nullptr;
    dirtyCount = dirtyCapacity = 0;
    // Fewer entries could not hold a collapsed list plus the rectangle that overflowed it.
    capacity = std::clamp(capacity, MinDirtyCapacity, 32767);
    dirtyMemory.reset(new (std::nothrow) jDirtyEntry[size_t(capacity)]);
    if (dirtyMemory) {
        dirtyRects = dirtyMemory.get();
    } else {
        Error(jErrOutOfMemory, nullptr);
        dirtyRects = fallbackEntries;  // still usable: everything collapses into one box
        capacity = MinDirtyCapacity;
    }
    dirtyCapacity = int16_t(capacity);
    EmptyDirtyList();
}

void jDirector::Invalidate(const RECT* rects, int count, int displayOnly) {
    if (!rects) return;
    for (int i = 0; i < count; ++i) {
        RECT r = rects[i];
        r.right = std::min<int16_t>(r.right, width);
        r.bottom = std::min<int16_t>(r.bottom, height);
        r.left = std::max<int16_t>(r.left, 0);
        r.top = std::max<int16_t>(r.top, 0);
        if (r.top >= r.bottom || r.left >= r.right) continue;
        r.left = int16_t(r.left & ~3);
        r.right = int16_t((r.right + 3) & ~3);
        if (displayOnly != 1) {
            // The whole buffer, listed to be redrawn, already holds it: adding changes nothing.
            if (WholeListed()) {
                dirtyRects[0].nextEntry->drawn = 0;
                continue;
            }
            // A long list walks long for every rectangle added: once what it would cover reaches
            // the share at which one piece wins, it becomes the whole buffer before any walk (a
            // short one waits for Draw).
            if (dirtyCount > longList && MostlyDirty(int32_t(r.right - r.left) * (r.bottom - r.top))) {
                ListWhole();
                continue;
            }
        }
        AddDirtyRect(r, displayOnly);
    }
}

bool jDirector::WholeListed() const {
    if (dirtyCount != 2) return false;
    const jDirtyEntry& e = *dirtyRects[0].nextEntry;
    return e.displayOnly != 1 && e.left <= 0 && e.top <= 0 && e.right >= width && e.bottom >= height;
}

bool jDirector::MostlyDirty(int32_t more) const {
    // An area that is only to be shown keeps the pieces, since nothing may draw into it.
    return displayOnlyCount == 0 &&
           (int64_t(dirtyArea) + more) * 100 >= int64_t(width) * height * wholeSharePercent;
}

void jDirector::ListWhole() {
    EmptyDirtyList();
    AddDirtyRect(RECT{0, 0, int16_t((width + 3) & ~3), height}, 0);
}

void jDirector::WholeIfMostlyDirty() {
    if (dirtyCount > 2 && MostlyDirty(0)) ListWhole();
}

int jDirector::AddDirtyRect(RECT n, int displayOnly) {
    if (!dirtyRects) return 1;
    if (dirtyCount >= dirtyCapacity) {
        RECT box{sentinelEdge, sentinelEdge, 0, 0};
        jDirtyEntry* sentinel = &dirtyRects[0];
        for (jDirtyEntry* e = sentinel->nextEntry; e != sentinel; e = e->nextEntry)
            box = Bounds(box, RECT{e->left, e->top, e->right, e->bottom});
        EmptyDirtyList();
        if (box.left < box.right && box.top < box.bottom) AddDirtyRect(box, 0);
    }

    jDirtyEntry* sentinel = &dirtyRects[0];
    jDirtyEntry* before = sentinel;
    jDirtyEntry* insertAfter = sentinel;  // where N goes in top-then-left order
    for (jDirtyEntry* e = sentinel->nextEntry; e != sentinel; before = e, e = e->nextEntry) {
        // The list is ordered by top: from here on every entry lies below N.
        if (e->top > n.bottom) break;
        if (Disjoint(*e, n)) {
            if (e->top < n.top || (e->top == n.top && e->left < n.left)) insertAfter = e;
            continue;
        }
        bool mergeable = e->displayOnly != 1;
        if (mergeable && Contains(n, RECT{e->left, e->top, e->right, e->bottom})) {
            Listed(*e, -1);
            before->nextEntry = e->nextEntry;  // covered: drop it and go on
            e = before;
            continue;
        }
        if (mergeable && e->left == n.left && e->right == n.right) {
            Listed(*e, -1);
            before->nextEntry = e->nextEntry;
            RECT merged{n.left, std::min(e->top, n.top), n.right, std::max(e->bottom, n.bottom)};
            return AddDirtyRect(merged, displayOnly);
        }
        if (mergeable && e->top == n.top && e->bottom == n.bottom) {
            Listed(*e, -1);
            before->nextEntry = e->nextEntry;
            RECT merged{std::min(e->left, n.left), n.top, std::max(e->right, n.right), n.bottom};
            return AddDirtyRect(merged, displayOnly);
        }
        if (!(e->left < n.right && n.left < e->right && e->top < n.bottom && n.top < e->bottom)) {  // touching
            if (e->top < n.top || (e->top == n.top && e->left < n.left)) insertAfter = e;
            continue;
        }

        // Overlap: add the parts of N outside E; E stays as it is, but is to be drawn again
        // (marked first, as adding may rebuild the list). The parts are taken before any of
        // them is added, for the same reason.
        e->drawn = 0;
        RECT parts[4];
        int partCount = 0;
        int16_t sharedTop = std::max(e->top, n.top);
        int16_t sharedBottom = std::min(e->bottom, n.bottom);
        if (e->left > n.left) parts[partCount++] = RECT{n.left, sharedTop, e->left, sharedBottom};
        if (e->right < n.right) parts[partCount++] = RECT{e->right, sharedTop, n.right, sharedBottom};
        if (e->top > n.top) parts[partCount++] = RECT{n.left, n.top, n.right, e->top};
        if (e->bottom < n.bottom) parts[partCount++] = RECT{n.left, e->bottom, n.right, n.bottom};
        for (int i = 0; i < partCount; ++i) AddDirtyRect(parts[i], displayOnly);
        return 1;
    }

    jDirtyEntry* entry = &dirtyRects[dirtyCount++];
    *entry = jDirtyEntry{n.left, n.top, n.right, n.bottom, uint16_t(displayOnly), insertAfter->nextEntry, 0};
    insertAfter->nextEntry = entry;
    Listed(*entry, +1);
    return 1;
}
