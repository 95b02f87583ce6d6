// Rings of buffers linked through their `next` field (the last points back to the first): the
// WAV stream ring and the mixer's output ring are built and freed the same way.
#pragma once

// Deletes every buffer of the ring (or of a chain not yet closed into one) that starts at
// `first`, and clears `first`. Null: nothing.
template <typename Buffer>
void FreeBufferRing(Buffer*& first) {
    Buffer* b = first;
    first = nullptr;
    if (!b) return;
    Buffer* last = b;
    while (last->next && last->next != b) last = last->next;
    last->next = nullptr;  // open the ring: the walk ends at the null link
    while (b) {
        Buffer* next = b->next;
        delete b;
        b = next;
    }
}

// Builds a ring of `count` buffers (at least 1), each made by `make()`, which returns a new
// buffer or null when memory runs out. Returns the first buffer; null, with nothing left
// allocated, when a buffer could not be made.
template <typename Buffer, typename Make>
Buffer* BuildBufferRing(int count, Make make) {
    Buffer* first = nullptr;
    Buffer* last = nullptr;
    for (int i = 0; i < (count < 1 ? 1 : count); ++i) {
        Buffer* b = make();
        if (!b) {
            FreeBufferRing(first);
            return nullptr;
        }
        b->next = nullptr;
        if (last)
            last->next = b;
        else
            first = b;
        last = b;
    }
    last->next = first;
    return first;
}
