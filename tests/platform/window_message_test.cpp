// Window classes, in-memory windows, the message queue, timed waits and the due-time registry.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/internal/due_times.h"
#include "platform/window.h"
#include "support/wave_support.h"
#include "support/wasm_skip.h"

namespace {

// One message as RecordingProc got it. The window is kept too, because several tests check which
// window a message reached and in what order.
struct Seen {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// Shared by all tests through RecordingProc, which has no other place to report to. SetUp empties
// it, and tests empty it again before the step whose messages they count.
std::vector<Seen> seen;
// The answer RecordingProc gives to WM_CREATE. A test that sets it to -1 makes CreateWindow fail;
// SetUp puts it back to 0 so that the next test can create windows.
LRESULT createResult = 0;
void* createParam = nullptr;

// Answers WM_CREATE before recording anything, so creating a window leaves no entry in seen.
// WM_USER gives twice wParam, 20 for 10, which tells this procedure apart from a subclass that
// gives wParam + 1, 11 for 10.
LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        createParam = reinterpret_cast<const CREATESTRUCT*>(lParam)->lpCreateParams;
        return createResult;
    }
    seen.push_back({window, message, wParam, lParam});
    return message == WM_USER ? LRESULT(wParam * 2) : DefWindowProc(window, message, wParam, lParam);
}

class Windows : public ::testing::Test {
protected:
    void SetUp() override {
        seen.clear();
        createResult = 0;
        WNDCLASS wc{};
        wc.lpfnWndProc = RecordingProc;
        // ExtraBytesAndLongs depends on this size: its valid offsets run from 0 to 15, and a
        // four-byte value may start at 12 at the latest.
        wc.cbWndExtra = 16;
        wc.lpszClassName = "TestWindow";
        ASSERT_NE(RegisterClass(&wc), 0);
    }
    void TearDown() override {
        // The queue outlives a test, so what a test leaves in it is taken out here and cannot turn
        // up in the next one.
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
        // A class with a live window cannot be unregistered, and SetUp could then not register it
        // again. Tests therefore destroy their windows themselves.
        UnregisterClass("TestWindow", nullptr);
    }
    HWND Make(HWND parent = nullptr, DWORD style = 0) {
        return CreateWindow("TestWindow", "title", style, 1, 2, 30, 40, parent, nullptr, nullptr, nullptr);
    }
};

TEST_F(Windows, ClassesAreNamedPerInstance) {
    WNDCLASS wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "testwindow";
    EXPECT_EQ(RegisterClass(&wc), 0);  // names compare without regard to case
    // The address serves only as an instance value different from null; nothing is loaded from it.
    wc.hInstance = reinterpret_cast<HINSTANCE>(&wc);
    EXPECT_NE(RegisterClass(&wc), 0);  // another instance may use the name
    EXPECT_EQ(UnregisterClass("TESTWINDOW", wc.hInstance), 1);
    wc.lpfnWndProc = nullptr;
    EXPECT_EQ(RegisterClass(&wc), 0);
    wc.lpfnWndProc = RecordingProc;
    wc.cbWndExtra = -1;
    EXPECT_EQ(RegisterClass(&wc), 0);
    EXPECT_EQ(CreateWindow("NoSuchClass", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), nullptr);

    HWND w = Make();
    EXPECT_EQ(UnregisterClass("TestWindow", nullptr), 0);  // a window of it exists
    char name[32];
    // The result is the length of the name without its terminator: 10 for TestWindow.
    EXPECT_EQ(GetClassName(w, name, sizeof name), 10);
    EXPECT_STREQ(name, "TestWindow");
    DestroyWindow(w);
}

TEST_F(Windows, CreateAndDestroy) {
    int param = 0;
    HWND w = CreateWindow("TestWindow", "x", WS_VISIBLE, 5, 6, 70, 80, nullptr, nullptr, nullptr, &param);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(createParam, &param);
    EXPECT_TRUE(IsWindow(w));
    EXPECT_TRUE(IsWindowVisible(w));
    RECT r;
    ASSERT_TRUE(GetWindowRect(w, &r));
    EXPECT_EQ(r.left, 5);
    // The rectangle is in left, top, right, bottom form, so the bottom is y plus height: 6 + 80 =
    // 86.
    EXPECT_EQ(r.bottom, 86);
    // ShowWindow returns whether the window was visible before the call, not whether it is now.
    EXPECT_EQ(ShowWindow(w, SW_HIDE), 1);
    EXPECT_FALSE(IsWindowVisible(w));
    seen.clear();
    // The position stays at (5, 6) and only the size changes, from 70x80 to 100x50, so WM_SIZE is
    // the one message expected.
    MoveWindow(w, 5, 6, 100, 50, 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, WM_SIZE);
    EXPECT_EQ(seen[0].lParam, MAKELPARAM(100, 50));

    HWND child = Make(w);
    seen.clear();
    EXPECT_EQ(DestroyWindow(w), 1);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].window, child);  // children go first
    EXPECT_EQ(seen[0].message, WM_DESTROY);
    EXPECT_EQ(seen[1].window, w);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(DestroyWindow(w), 0);

    // Set only after the other windows of the test exist, since from here on every creation with
    // this class fails.
    createResult = -1;
    EXPECT_EQ(Make(), nullptr);  // WM_CREATE refused it
}

TEST_F(Windows, ExtraBytesAndLongs) {
    HWND w = Make();
    // The setter returns the value it replaces; 0 here shows that the extra bytes start out
    // cleared.
    EXPECT_EQ(SetWindowLong(w, 4, 0x12345678), 0);
    EXPECT_EQ(GetWindowLong(w, 4), 0x12345678);
    // The long is stored low byte first, so the word at 4 is its low half, 0x5678, and the word at
    // 6 its high half, 0x1234.
    EXPECT_EQ(GetWindowWord(w, 4), 0x5678);
    EXPECT_EQ(SetWindowWord(w, 6, 0xABCD), 0x1234);
    EXPECT_EQ(SetWindowLongPtr(w, 8, LONG_PTR(-5)), 0);
    EXPECT_EQ(GetWindowLongPtr(w, 8), -5);
    // Outside the 16 extra bytes: nothing is read or written.
    EXPECT_EQ(SetWindowLong(w, 13, 7), 0);
    // Four bytes from offset 13 would end at 17, one past the 16 there are, so the write before
    // was refused whole and this read gives 0.
    EXPECT_EQ(GetWindowLong(w, 13), 0);
    EXPECT_EQ(GetWindowLongPtr(w, int(17 - sizeof(LONG_PTR))), 0);  // one byte past the end
    EXPECT_EQ(GetWindowLong(w, -100), 0);
    SetWindowLongPtr(w, GWLP_USERDATA, 99);
    EXPECT_EQ(GetWindowLongPtr(w, GWLP_USERDATA), 99);
    EXPECT_EQ(GetWindowLong(w, GWL_STYLE), 0);
    // Subclassing replaces the procedure.
    auto other = [](HWND, UINT, WPARAM wParam, LPARAM) -> LRESULT { return LRESULT(wParam + 1); };
    // The plus turns the captureless lambda into a plain function pointer, which the cast needs.
    // The old procedure comes back as the result and is put back below.
    LONG_PTR old = SetWindowLongPtr(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+other));
    EXPECT_EQ(old, reinterpret_cast<LONG_PTR>(&RecordingProc));
    EXPECT_EQ(SendMessage(w, WM_USER, 10, 0), 11);
    SetWindowLongPtr(w, GWLP_WNDPROC, old);
    EXPECT_EQ(SendMessage(w, WM_USER, 10, 0), 20);
    DestroyWindow(w);
    EXPECT_EQ(GetWindowLong(w, 4), 0);
    EXPECT_EQ(SendMessage(w, WM_USER, 10, 0), 0);
}

TEST_F(Windows, QueueOrderFiltersAndQuit) {
    HWND a = Make(), b = Make();
    EXPECT_TRUE(PostMessage(a, WM_USER + 1, 1, 0));
    EXPECT_TRUE(PostMessage(b, WM_USER + 2, 2, 0));
    EXPECT_TRUE(PostMessage(a, WM_USER + 3, 3, 0));
    EXPECT_TRUE(PostMessage(nullptr, WM_USER + 4, 4, 0));
    MSG m;
    // The window filter passes over the message for a that is ahead in the queue, and PM_NOREMOVE
    // leaves the one found where it was, so the loop below meets it again.
    ASSERT_TRUE(PeekMessage(&m, b, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_USER + 2u);
    // The range includes both ends and null accepts any window: +3 is the first match although +1
    // and +2 are older. It is removed, hence its absence from the order below.
    ASSERT_TRUE(PeekMessage(&m, nullptr, WM_USER + 3, WM_USER + 4, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 3u);
    // The quit request waits behind messages already posted: GetMessage hands out +1, +2 and +4
    // first, then WM_QUIT with a result of 0, which ends the loop.
    PostQuitMessage(5);
    std::vector<UINT> order;
    while (GetMessage(&m, nullptr, 0, 0)) {
        order.push_back(m.message);
        DispatchMessage(&m);
    }
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 5u);
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_USER + 4}));
    ASSERT_EQ(seen.size(), 2u);  // the thread message went to no window
    EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    DestroyWindow(a);
    DestroyWindow(b);
}

TEST_F(Windows, MessagesForWindowsThatAreGoneAreDropped) {
    HWND w = Make();
    ASSERT_TRUE(PostMessage(w, WM_USER, 1, 0));
    // Filled in by hand to stand for a message taken from the queue before its window was
    // destroyed.
    MSG stale{w, WM_USER, 1, 0, 0, {0, 0}};
    DestroyWindow(w);
    MSG m;
    EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));  // removed with the window
    EXPECT_FALSE(PostMessage(w, WM_USER, 2, 0));
    seen.clear();
    EXPECT_EQ(DispatchMessage(&stale), 0);
    EXPECT_TRUE(seen.empty());
}

TEST_F(Windows, DestroyInsideItsOwnProcedure) {
    WNDCLASS wc{};
    wc.lpfnWndProc = [](HWND w, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_USER) DestroyWindow(w);
        return DefWindowProc(w, message, wParam, lParam);
    };
    wc.lpszClassName = "SelfDestroying";
    ASSERT_NE(RegisterClass(&wc), 0);
    HWND w = CreateWindow("SelfDestroying", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    PostMessage(w, WM_USER, 0, 0);
    PostMessage(w, WM_USER, 0, 0);
    // Two are posted but one is dispatched: handling the first destroys the window, and that
    // removes the second from the queue.
    EXPECT_EQ(PumpMessages(), 1);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(UnregisterClass("SelfDestroying", nullptr), 1);
    // WM_CLOSE through the default procedure destroys too.
    HWND v = Make();
    PostMessage(v, WM_CLOSE, 0, 0);
    PumpMessages();
    EXPECT_FALSE(IsWindow(v));
}

TEST_F(Windows, PostingFromManyThreads) {
    QUARROW_SKIP_IN_WASM("threads");
    HWND w = Make();
    constexpr int threads = 8, each = 500;
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t)
        posters.emplace_back([w, t] {
            for (int i = 0; i < each; ++i) PostMessage(w, WM_USER + 1, WPARAM(t), LPARAM(i));
        });
    // The application thread takes them as they come.
    int received = 0;
    // Starting at -1 lets the first message of each thread, number 0, pass the same last + 1 check
    // as the later ones.
    std::vector<int> last(threads, -1);
    bool ordered = true;
    MSG m;
    // The time limit ends the loop if a message is lost, so the count below fails instead of the
    // test hanging. The inner loop empties the queue because several posts may have come by the
    // time a wait returns.
    while (received < threads * each && WaitMessageTimeout(5000)) {
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            ordered &= int(m.lParam) == last[m.wParam] + 1;
            last[m.wParam] = int(m.lParam);
            ++received;
        }
    }
    for (auto& t : posters) t.join();
    EXPECT_EQ(received, threads * each);
    EXPECT_TRUE(ordered);  // each thread's messages in the order it posted them
    DestroyWindow(w);
}

TEST(MessageWait, RealClockTimesOutAndWakesOnPost) {
    QUARROW_SKIP_IN_WASM("threads");
    DWORD start = timeGetTime();
    EXPECT_FALSE(WaitMessageTimeout(30));
    EXPECT_GE(timeGetTime() - start, 30u);
    std::thread poster([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        PostMessage(nullptr, WM_USER, 0, 0);
    });
    start = timeGetTime();
    EXPECT_TRUE(WaitMessageTimeout(INFINITE));
    // The post is due after about 20 ms; the wide limit only shows that the endless wait was
    // woken.
    EXPECT_LT(timeGetTime() - start, 2000u);
    poster.join();
    PumpMessages();
}

TEST(MessageWait, RealClockRunsDueHandlersOnTime) {
    // Static, because a handler is a plain function pointer and its lambda can capture nothing.
    static DWORD ranAt = 0;
    DWORD start = timeGetTime();
    // Running a handler does not end a wait by itself; the message it posts does, and that makes
    // the wait return true.
    RegisterDueTime(start + 40, [](void*) { ranAt = timeGetTime(); PostMessage(nullptr, WM_USER, 0, 0); }, nullptr);
    EXPECT_TRUE(WaitMessageTimeout(5000));
    EXPECT_GE(ranAt - start, 40u);
    EXPECT_LT(ranAt - start, 1000u);
    PumpMessages();
}

TEST(MessageWait, VirtualClockJumpsToDueTimes) {
    VirtualClockScope clock(5000);
    static std::vector<std::pair<int, DWORD>> ran;
    ran.clear();
    auto handler = [](void* tag) { ran.push_back({int(reinterpret_cast<intptr_t>(tag)), timeGetTime()}); };
    RegisterDueTime(5300, handler, reinterpret_cast<void*>(3));
    RegisterDueTime(5100, handler, reinterpret_cast<void*>(1));
    unsigned cancelled = RegisterDueTime(5200, handler, reinterpret_cast<void*>(2));
    CancelDueTime(cancelled);
    DWORD due;
    // The earliest remaining time is reported whatever the order of registration: 5100 was added
    // after 5300, and 5200 is cancelled.
    ASSERT_TRUE(NextDueTime(&due));
    EXPECT_EQ(due, 5100u);

    // No message comes: the wait ends at its limit, exactly, having run what fell due.
    EXPECT_FALSE(WaitMessageTimeout(250));
    // The clock goes from 5000 to 5100, runs that handler, then stops at the limit of 5250, short
    // of 5300.
    EXPECT_EQ(timeGetTime(), 5250u);
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0], std::make_pair(1, DWORD(5100)));

    // A handler that posts ends the wait at its own time.
    RegisterDueTime(5400, [](void*) { PostMessage(nullptr, WM_USER, 0, 0); }, nullptr);
    MSG m;
    // GetMessage waits through both remaining times: the handler at 5300 posts nothing, so the
    // wait goes on to 5400.
    ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, WM_USER);
    EXPECT_EQ(timeGetTime(), 5400u);
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(ran[1], std::make_pair(3, DWORD(5300)));
    EXPECT_FALSE(NextDueTime(&due));
    // Without due times a limited wait just moves the clock on.
    EXPECT_FALSE(WaitMessageTimeout(1000));
    EXPECT_EQ(timeGetTime(), 6400u);
}

TEST(MessageWait, DueTimesAcrossTheClockWrap) {
    // The clock starts 0x100 before zero. One handler is due 0xF0 later and the other 0x110 later,
    // although its number is smaller. The first wait ends at time 0, between them, and the second
    // ends at 0x20.
    VirtualClockScope clock(0xFFFFFF00u);
    static int count = 0;
    count = 0;
    RegisterDueTime(0x00000010u, [](void*) { ++count; }, nullptr);  // after the wrap
    RegisterDueTime(0xFFFFFFF0u, [](void*) { ++count; }, nullptr);
    EXPECT_FALSE(WaitMessageTimeout(0x100));
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(WaitMessageTimeout(0x20));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(timeGetTime(), 0x20u);
}

}  // namespace
