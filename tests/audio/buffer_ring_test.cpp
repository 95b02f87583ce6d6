// The ring of buffers shared by the WAV stream and the mixer's output: whole or nothing.
#include <gtest/gtest.h>

#include <new>

#include "audio/internal/buffer_ring.h"

namespace {

// Builds rings of a counting node type and checks their links, their size and that freeing them
// destroys each node. The tests share one counter of live nodes that is never reset, so a leak in
// one test also fails the later checks for zero.
int live = 0;  // Node objects alive

struct Node {
    Node() { ++live; }
    ~Node() { --live; }
    // Must start null: the chain test below leaves its second node's link untouched, and that null
    // marks the end.
    Node* next = nullptr;
    int id = 0;
};

TEST(BufferRing, LinksEveryBufferAndTheLastBackToTheFirst) {
    for (int count : {1, 2, 5}) {
        int made = 0;
        Node* first = BuildBufferRing<Node>(count, [&made] {
            auto* n = new Node;
            n->id = made++;
            return n;
        });
        ASSERT_NE(first, nullptr);
        Node* b = first;
        // After count steps b has passed the last node, so it must be back at the first.
        for (int i = 0; i < count; ++i, b = b->next) EXPECT_EQ(b->id, i) << count;
        EXPECT_EQ(b, first) << "the ring of " << count << " does not close";
        FreeBufferRing(first);
        EXPECT_EQ(first, nullptr);
        EXPECT_EQ(live, 0);
    }
}

TEST(BufferRing, ACountBelowOneStillMakesOneBuffer) {
    Node* first = BuildBufferRing<Node>(0, [] { return new Node; });
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->next, first);
    FreeBufferRing(first);
    EXPECT_EQ(live, 0);
}

TEST(BufferRing, AFailedBufferLeavesNothingAllocated) {
    for (int failAt : {0, 1, 3}) {
        int calls = 0;
        Node* first = BuildBufferRing<Node>(4, [&calls, failAt]() -> Node* {
            // With failAt 1, call 0 makes a node and call 1 returns null; calls ending at 2 shows
            // that building stopped there.
            return calls++ == failAt ? nullptr : new Node;
        });
        EXPECT_EQ(first, nullptr);
        EXPECT_EQ(calls, failAt + 1);
        EXPECT_EQ(live, 0) << "buffers leaked when buffer " << failAt << " failed";
    }
}

TEST(BufferRing, FreeingAChainNotYetClosedAndNothingIsSafe) {
    Node* first = new Node;
    first->next = new Node;
    FreeBufferRing(first);
    EXPECT_EQ(live, 0);
    Node* none = nullptr;
    FreeBufferRing(none);
    EXPECT_EQ(none, nullptr);
}

}  // namespace
