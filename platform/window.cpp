/*
 * Implements windows and their messages in the Win32 manner: registered classes, window records
 * and one queue for the program. PostMessage adds messages from any thread; GetMessage alternates
 * TakeMessage and WaitMessage until one matches, and DispatchMessage hands it to the window's
 * procedure. A handle is valid while it is in liveWindows, and queueMutex guards that set, the
 * queue and the quit state. Window procedures, due handlers and the message source are called
 * without the mutex, because they may post messages or look up windows, which locks it again.
 */
#include "platform/window.h"
#include "platform/window_display.h"
#include "platform/last_error.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/clock.h"
#include "platform/internal/due_times.h"

// Held through a unique_ptr, so the pointer in each window stays good while the list of classes
// grows. `windows` counts the windows that use it and blocks UnregisterClass until it is 0.
struct QrwClass {
    std::string name;
    WNDCLASS info;
    int windows = 0;
};

struct QrwWindow {
    QrwClass* windowClass = nullptr;
    // The window's own copy of the class procedure, so SetWindowLongPtr can replace it for this
    // window alone.
    WNDPROC proc = nullptr;
    DWORD style = 0;
    RECT rect{};
    bool visible = false;
    bool destroying = false;
    std::vector<unsigned char> extra;
    LONG_PTR userData = 0;
    HWND parent = nullptr;
    HINSTANCE instance = nullptr;
    HMENU menu = nullptr;
    std::string title;
    void* backendData = nullptr;
};

struct QrwCursor {
    unsigned id;
};

namespace {

// The queue: a ring that only allocates when it grows, so steady traffic (a completion per
// wave buffer) allocates nothing.
class MessageRing {
public:
    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    // Index 0 is the oldest message. With head 62 in 64 slots, index 5 lies in slot 67 % 64 = 3.
    MSG& operator[](size_t i) { return slots[(head + i) % slots.size()]; }

    void push_back(const MSG& m) {
        // Growing comes first, also because a new ring has no slots and the remainder below would
        // divide by zero.
        if (count == slots.size()) Grow();
        slots[(head + count) % slots.size()] = m;
        ++count;
    }

    void erase(size_t i) {
        if (i == 0) {
            head = (head + 1) % slots.size();
        } else {
            // Newer messages each move down one place, which keeps their order. Taking the oldest
            // one only moves the head.
            for (size_t j = i; j + 1 < count; ++j) (*this)[j] = (*this)[j + 1];
        }
        --count;
    }

    template <typename Pred>
    void remove_if(Pred pred) {
        // Compacts in place and keeps the order. `kept` never passes `i`, so no message is
        // overwritten before it has been looked at.
        size_t kept = 0;
        for (size_t i = 0; i < count; ++i)
            if (!pred((*this)[i])) (*this)[kept++] = (*this)[i];
        count = kept;
    }

private:
    void Grow() {
        // 64 slots at first, then double. Messages are copied oldest first, which is why the head
        // goes back to 0.
        std::vector<MSG> larger(std::max<size_t>(64, 2 * slots.size()));
        for (size_t i = 0; i < count; ++i) larger[i] = (*this)[i];
        slots.swap(larger);
        head = 0;
    }

    std::vector<MSG> slots;
    size_t head = 0;
    size_t count = 0;
};

// Classes and the window records are touched only by the application's thread; the set of
// live windows and the queue are shared with PostMessage callers on other threads.
std::vector<std::unique_ptr<QrwClass>> classes;
WindowBackend* backend = nullptr;
HWND activeWindow = nullptr;
// Atomic because PostMessage reads it on other threads to wake the source.
std::atomic<MessageSource*> source{nullptr};

std::mutex queueMutex;
std::condition_variable queueSignal;
std::unordered_set<HWND> liveWindows;
MessageRing queue;
// Quitting is a flag and not a queued message, so messages already posted can be taken first.
// Several quit requests before it is taken give one WM_QUIT with the last code.
bool quitPending = false;
int quitCode = 0;

QrwCursor arrowCursor{32512};

// Ignores case for the letters A to Z only, without regard to the locale; other bytes must be
// equal.
bool SameName(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// A class of the caller's own instance wins. Only then, with anyInstance, is the first class of
// that name from another instance taken.
QrwClass* FindClass(const char* name, HINSTANCE instance, bool anyInstance) {
    if (!name) return nullptr;
    for (auto& c : classes)
        if (c->info.hInstance == instance && SameName(c->name, name)) return c.get();
    if (anyInstance)
        for (auto& c : classes)
            if (SameName(c->name, name)) return c.get();
    return nullptr;
}

// Looks the handle up without following it, so a destroyed window's handle can be asked about. It
// locks queueMutex, so code that already holds the mutex must search liveWindows itself, as
// PostMessage does.
bool Alive(HWND window) {
    if (!window) return false;
    std::lock_guard<std::mutex> lock(queueMutex);
    return liveWindows.contains(window);
}

// Window edges are stored in 16 bits and stop at the ends of the range: x 32000 with width 1000
// gives a right edge of 32767.
int16_t Clamp16(int value) { return int16_t(std::clamp(value, -32768, 32767)); }
int Coordinate(int value) { return value == CW_USEDEFAULT ? 0 : value; }

bool Matches(const MSG& m, HWND window, UINT first, UINT last) {
    if (window && m.hwnd != window) return false;
    if (first == 0 && last == 0) return true;
    return m.message >= first && m.message <= last;
}

// Takes (or copies) the first matching message; WM_QUIT once nothing matching is left.
bool TakeMessage(MSG* out, HWND window, UINT first, UINT last, bool remove) {
    // Due handlers and the source go first, so a message they post is found in this same pass.
    RunDueHandlers();
    if (MessageSource* s = source.load()) s->Poll();
    std::lock_guard<std::mutex> lock(queueMutex);
    for (size_t i = 0; i < queue.size(); ++i) {
        if (!Matches(queue[i], window, first, last)) continue;
        if (out) *out = queue[i];
        if (remove) queue.erase(i);
        return true;
    }
    // The window and message filter does not apply to WM_QUIT. A look without removal leaves the
    // flag set.
    if (quitPending) {
        if (out) *out = MSG{nullptr, WM_QUIT, WPARAM(quitCode), 0, timeGetTime(), {0, 0}};
        if (remove) quitPending = false;
        return true;
    }
    return false;
}

bool QueueHasWork() {
    std::lock_guard<std::mutex> lock(queueMutex);
    return !queue.empty() || quitPending;
}

// Blocks in real time for at most `milliseconds` (INFINITE: no limit) or until a post.
void SleepForPost(DWORD milliseconds) {
    if (MessageSource* s = source.load()) {
        s->Wait(milliseconds);
        return;
    }
    std::unique_lock<std::mutex> lock(queueMutex);
    // Checked under the lock before sleeping, so a post that came after the caller's last look is
    // not slept through.
    auto ready = [] { return !queue.empty() || quitPending; };
    if (milliseconds == INFINITE)
        queueSignal.wait(lock, ready);
    else
        queueSignal.wait_for(lock, std::chrono::milliseconds(milliseconds), ready);
}

}  // namespace

ATOM RegisterClass(const WNDCLASS* windowClass) {
    if (!windowClass || !windowClass->lpfnWndProc || !windowClass->lpszClassName ||
        !*windowClass->lpszClassName || windowClass->cbWndExtra < 0 || windowClass->cbClsExtra < 0 ||
        windowClass->cbWndExtra > 0x7FFF)
        return 0;
    if (FindClass(windowClass->lpszClassName, windowClass->hInstance, false)) return 0;
    auto entry = std::make_unique<QrwClass>();
    entry->name = windowClass->lpszClassName;
    entry->info = *windowClass;
    entry->info.lpszClassName = nullptr;  // the caller's string need not outlive the call
    entry->info.lpszMenuName = nullptr;
    classes.push_back(std::move(entry));
    // The first class gives 0xC001. The base keeps the result from being 0, which stands for
    // failure; windows find their class by name, not by this number.
    return ATOM(0xC000 + (classes.size() & 0x3FFF));
}

BOOL UnregisterClass(const char* className, HINSTANCE instance) {
    QrwClass* found = FindClass(className, instance, false);
    if (!found || found->windows > 0) return 0;
    std::erase_if(classes, [found](const std::unique_ptr<QrwClass>& c) { return c.get() == found; });
    return 1;
}

HWND CreateWindow(const char* className, const char* title, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
    // Windows get their surfaces on the palette display from the first one on.
    static const bool displayInstalled = (InstallWindowDisplay(), true);
    (void)displayInstalled;
    QrwClass* windowClass = FindClass(className, instance, true);
    if (!windowClass) return nullptr;
    if (parent && !Alive(parent)) return nullptr;

    auto* window = new (std::nothrow) QrwWindow;
    if (!window) return nullptr;
    window->windowClass = windowClass;
    window->proc = windowClass->info.lpfnWndProc;
    // Created hidden even when WS_VISIBLE is asked for, so the ShowWindow call below sees a change
    // and sends WM_SHOWWINDOW.
    window->style = style & ~WS_VISIBLE;
    x = Coordinate(x);
    y = Coordinate(y);
    width = std::max(0, Coordinate(width));
    height = std::max(0, Coordinate(height));
    window->rect = RECT{Clamp16(x), Clamp16(y), Clamp16(x + width), Clamp16(y + height)};
    window->extra.assign(size_t(windowClass->info.cbWndExtra), 0);
    window->parent = parent;
    window->instance = instance;
    window->menu = menu;
    window->title = title ? title : "";
    ++windowClass->windows;
    try {
        std::lock_guard<std::mutex> lock(queueMutex);
        // The window must be live before the backend and WM_CREATE see it, since most calls on a
        // handle start with Alive.
        liveWindows.insert(window);
    } catch (const std::bad_alloc&) {
        --windowClass->windows;
        delete window;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (backend && !backend->Created(window)) {
        // Never created as far as its procedure knows: it goes without a message.
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            liveWindows.erase(window);
        }
        --windowClass->windows;
        delete window;
        return nullptr;
    }

    CREATESTRUCT create{param, instance, menu, parent, height, width, y, x, style, window->title.c_str(),
                        windowClass->name.c_str()};
    // A procedure refuses the window with -1. It then goes through DestroyWindow and, unless
    // already destroyed, still gets WM_DESTROY.
    if (SendMessage(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(window);
        return nullptr;
    }
    if ((style & WS_VISIBLE) && Alive(window)) ShowWindow(window, SW_SHOW);
    // The procedure may have destroyed the window during WM_CREATE or WM_SHOWWINDOW, so the handle
    // is checked again before it is returned.
    return Alive(window) ? window : nullptr;
}

BOOL DestroyWindow(HWND window) {
    // The second test stops a procedure that calls DestroyWindow again while handling WM_DESTROY.
    if (!Alive(window) || window->destroying) return 0;
    window->destroying = true;

    // Children are collected first and destroyed after the lock is released: each destruction
    // locks the mutex and erases from the set being walked.
    std::vector<HWND> children;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        for (HWND w : liveWindows)
            if (w->parent == window) children.push_back(w);
    }
    for (HWND child : children) DestroyWindow(child);

    // Sent while the handle is still live, so the procedure can use its window as usual; the
    // children are gone by then.
    SendMessage(window, WM_DESTROY, 0, 0);
    if (backend) backend->Destroyed(window);
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        liveWindows.erase(window);
        // Done under the same lock as the erase, so no thread can post to this window in between.
        // From then on PostMessage refuses the handle.
        queue.remove_if([window](const MSG& m) { return m.hwnd == window; });
    }
    --window->windowClass->windows;
    delete window;
    return 1;
}

BOOL IsWindow(HWND window) { return Alive(window) ? 1 : 0; }

// Returns whether the window was visible before. The new state is stored before WM_SHOWWINDOW is
// sent, and without a change nothing is sent.
BOOL ShowWindow(HWND window, int command) {
    if (!Alive(window)) return 0;
    bool before = window->visible;
    bool after = command != SW_HIDE;
    if (before != after) {
        window->visible = after;
        if (after)
            window->style |= WS_VISIBLE;
        else
            window->style &= ~WS_VISIBLE;
        SendMessage(window, WM_SHOWWINDOW, after ? 1 : 0, 0);
        if (backend && Alive(window)) backend->Shown(window, after);
    }
    return before ? 1 : 0;
}

BOOL IsWindowVisible(HWND window) { return Alive(window) && window->visible ? 1 : 0; }

BOOL GetWindowRect(HWND window, RECT* rect) {
    if (!Alive(window) || !rect) return 0;
    *rect = window->rect;
    return 1;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
    if (!Alive(window)) return 0;
    RECT before = window->rect;
    width = std::max(0, width);
    height = std::max(0, height);
    window->rect = RECT{Clamp16(x), Clamp16(y), Clamp16(x + width), Clamp16(y + height)};
    if (backend) backend->Moved(window);
    const RECT& r = window->rect;
    if (r.left != before.left || r.top != before.top)
        SendMessage(window, WM_MOVE, 0, MAKELPARAM(WORD(r.left), WORD(r.top)));
    if (r.right - r.left != before.right - before.left || r.bottom - r.top != before.bottom - before.top)
        SendMessage(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(WORD(r.right - r.left), WORD(r.bottom - r.top)));
    return 1;
}

int GetClassName(HWND window, char* buffer, int size) {
    if (!Alive(window) || !buffer || size <= 0) return 0;
    const std::string& name = window->windowClass->name;
    // One place is kept for the terminator: "Button" with size 4 gives "But" and returns 3.
    int n = std::min<int>(int(name.size()), size - 1);
    std::memcpy(buffer, name.data(), size_t(n));
    buffer[n] = '\0';
    return n;
}

namespace {

template <typename T>
bool ExtraAt(HWND window, int index, T** at) {
    // The whole value must lie within the extra bytes: a 4-byte LONG at index 2 of 4 bytes would
    // end at 6 and is refused.
    if (!Alive(window) || index < 0 || size_t(index) + sizeof(T) > window->extra.size()) return false;
    *at = reinterpret_cast<T*>(window->extra.data() + index);
    return true;
}

template <typename T>
T ReadExtra(HWND window, int index) {
    T* at;
    T value{};
    if (ExtraAt(window, index, &at)) std::memcpy(&value, at, sizeof value);
    return value;
}

template <typename T>
T WriteExtra(HWND window, int index, T value) {
    T* at;
    T previous{};
    if (!ExtraAt(window, index, &at)) return previous;
    // Copied bytewise because the index need not be aligned for T.
    std::memcpy(&previous, at, sizeof previous);
    std::memcpy(at, &value, sizeof value);
    return previous;
}

}  // namespace

WORD GetWindowWord(HWND window, int index) { return ReadExtra<WORD>(window, index); }
WORD SetWindowWord(HWND window, int index, WORD value) { return WriteExtra<WORD>(window, index, value); }

LONG GetWindowLong(HWND window, int index) {
    if (index >= 0) return ReadExtra<LONG>(window, index);
    return LONG(GetWindowLongPtr(window, index));
}

LONG SetWindowLong(HWND window, int index, LONG value) {
    if (index >= 0) return WriteExtra<LONG>(window, index, value);
    if (index == GWLP_WNDPROC || index == GWLP_HINSTANCE || index == GWLP_HWNDPARENT) return 0;  // pointers: use ...Ptr
    return LONG(SetWindowLongPtr(window, index, value));
}

LONG_PTR GetWindowLongPtr(HWND window, int index) {
    if (index >= 0) return ReadExtra<LONG_PTR>(window, index);
    if (!Alive(window)) return 0;
    switch (index) {
        case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(window->proc);
        case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(window->instance);
        case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(window->parent);
        case GWL_STYLE: return LONG_PTR(window->style);
        case GWLP_USERDATA: return window->userData;
        default: return 0;
    }
}

LONG_PTR SetWindowLongPtr(HWND window, int index, LONG_PTR value) {
    if (index >= 0) return WriteExtra<LONG_PTR>(window, index, value);
    if (!Alive(window)) return 0;
    LONG_PTR previous = GetWindowLongPtr(window, index);
    switch (index) {
        case GWLP_WNDPROC:
            // A null procedure is ignored, since SendMessage calls the stored one without a check.
            if (value) window->proc = reinterpret_cast<WNDPROC>(value);
            break;
        // Only the style bits are stored; it is ShowWindow that changes `visible`.
        case GWL_STYLE: window->style = DWORD(value); break;
        case GWLP_USERDATA: window->userData = value; break;
        default: return 0;
    }
    return previous;
}

HCURSOR LoadCursor(HINSTANCE, const char* name) { return name == IDC_ARROW ? &arrowCursor : nullptr; }

// Calls the procedure directly on the caller's thread, past the queue. The window may be gone
// afterwards, so callers that go on using it must ask Alive again.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!Alive(window)) return 0;
    return window->proc(window, message, wParam, lParam);
}

LRESULT DefWindowProc(HWND window, UINT message, WPARAM, LPARAM) {
    if (message == WM_CLOSE) DestroyWindow(window);
    return 0;
}

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        // A null window is accepted: such a message can be fetched, but DispatchMessage passes it
        // to nobody.
        if (window && !liveWindows.contains(window)) return 0;
        queue.push_back(MSG{window, message, wParam, lParam, timeGetTime(), {0, 0}});
    }
    queueSignal.notify_all();
    // A thread sleeping in the source's Wait does not watch queueSignal, so both are woken.
    if (MessageSource* s = source.load()) s->Wake();
    return 1;
}

void PostQuitMessage(int exitCode) {
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        quitPending = true;
        quitCode = exitCode;
    }
    queueSignal.notify_all();
    if (MessageSource* s = source.load()) s->Wake();
}

BOOL GetMessage(MSG* message, HWND window, UINT first, UINT last) {
    MSG taken{};
    while (!TakeMessage(&taken, window, first, last, true)) WaitMessage();
    if (message) *message = taken;
    return taken.message == WM_QUIT ? 0 : 1;
}

BOOL PeekMessage(MSG* message, HWND window, UINT first, UINT last, UINT options) {
    return TakeMessage(message, window, first, last, (options & PM_REMOVE) != 0) ? 1 : 0;
}

LRESULT DispatchMessage(const MSG* message) {
    if (!message || !message->hwnd) return 0;
    WNDPROC proc;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        if (!liveWindows.contains(message->hwnd)) return 0;  // destroyed since it was posted
        // Read under the lock, called after it: the procedure may itself post or destroy windows.
        proc = message->hwnd->proc;
    }
    return proc(message->hwnd, message->message, message->wParam, message->lParam);
}

BOOL WaitMessageTimeout(DWORD milliseconds) {
    const bool limited = milliseconds != INFINITE;
    const DWORD start = timeGetTime();
    for (;;) {
        RunDueHandlers();
        if (MessageSource* s = source.load()) s->Poll();
        if (QueueHasWork()) return 1;

        DWORD now = timeGetTime();
        // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
        DWORD elapsed = now - start;
        if (limited && elapsed >= milliseconds) return 0;
        DWORD wait = limited ? milliseconds - elapsed : INFINITE;
        DWORD due;
        if (NextDueTime(&due)) {
            int32_t ahead = int32_t(due - now);
            // Sleeps no longer than until the next due handler. With 100 ms left and one due in
            // 30, it waits 30 and the next pass runs the handler; one already overdue makes the
            // wait 0.
            wait = std::min<DWORD>(wait, ahead <= 0 ? 0 : DWORD(ahead));
        }
        // An unlimited wait with nothing due has no time to jump to, so even under the virtual
        // clock it sleeps until a post.
        if (VirtualClockEnabled() && wait != INFINITE) {
            // Nothing can happen in between except posts from device threads, which the next
            // pass sees: the virtual clock simply moves on.
            AdvanceVirtualClock(wait);
            continue;
        }
        SleepForPost(wait);
    }
}

BOOL WaitMessage() { return WaitMessageTimeout(INFINITE); }

HWND GetActiveWindow() { return Alive(activeWindow) ? activeWindow : nullptr; }

HWND SetActiveWindow(HWND window) {
    HWND previous = GetActiveWindow();
    activeWindow = Alive(window) ? window : nullptr;
    return previous;
}

int GetWindowTitle(HWND window, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    // The buffer holds a terminated string even when the window is gone.
    buffer[0] = '\0';
    if (!Alive(window)) return 0;
    size_t count = std::min(window->title.size(), size_t(size - 1));
    window->title.copy(buffer, count);
    buffer[count] = '\0';
    return int(count);
}

void SetWindowBackend(WindowBackend* newBackend) { backend = newBackend; }

// The window only carries this pointer and never frees it. The backend can still fetch it in
// Destroyed, which runs before the handle dies.
void SetWindowBackendData(HWND window, void* data) {
    if (Alive(window)) window->backendData = data;
}

void* GetWindowBackendData(HWND window) { return Alive(window) ? window->backendData : nullptr; }

// The source is not owned. It must be replaced or set to null before it is destroyed, as
// StopRealDisplay does.
void SetMessageSource(MessageSource* newSource) { source.store(newSource); }
