/// \file
/// Window classes, windows with their procedures, and the application's message queue.
///
/// A window is a generic record (class, procedure, style, rectangle, visible flag, extra bytes,
/// user data). The windows here live in memory and need no display: hidden notification
/// windows of the library and the in-memory twin of application windows. A window-system
/// backend (an SDL2 window behind a record, its input turned into posted messages) attaches
/// through WindowBackend and MessageSource below without changing the queue.
///
/// Threads: everything here belongs to the application's thread except PostMessage, which any
/// thread may call (device threads do). Messages for windows that no longer exist are dropped.
#pragma once

#include "platform/messages.h"
#include "platform/types.h"

struct QrwCursor;
struct QrwIcon;
struct QrwMenu;
using HCURSOR = QrwCursor*;
using HICON = QrwIcon*;
using HMENU = QrwMenu*;
using ATOM = WORD;
using LONG_PTR = intptr_t;

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

struct WNDCLASS {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;  ///< extra bytes of every window of the class, read with GetWindowLong
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HGDIOBJ hbrBackground;  ///< a brush
    const char* lpszMenuName;
    const char* lpszClassName;
};

struct CREATESTRUCT {
    void* lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy, cx, y, x;
    DWORD style;
    const char* lpszName;
    const char* lpszClass;
};

///@{
/// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_OVERLAPPEDWINDOW = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr int CW_USEDEFAULT = int(0x80000000);
///@}

///@{
/// GetWindowLong / SetWindowLong indexes below 0 (0 and above address the extra bytes).
constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_HINSTANCE = -6;
constexpr int GWLP_HWNDPARENT = -8;
constexpr int GWL_STYLE = -16;
constexpr int GWLP_USERDATA = -21;
///@}

///@{
/// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;
///@}

///@{
/// PeekMessage options.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
///@}

constexpr DWORD INFINITE = 0xFFFFFFFF;

/// Cursor names for LoadCursor (resource numbers in a name pointer).
inline const char* MakeIntResource(unsigned id) { return reinterpret_cast<const char*>(uintptr_t(WORD(id))); }
inline const char* const IDC_ARROW = MakeIntResource(32512);

/// Classes are identified by name and instance; names compare without regard to case.
/// RegisterClass fails (0) for a name already registered for the instance, a null procedure,
/// negative extra sizes or an empty name. UnregisterClass fails while windows of it exist.
ATOM RegisterClass(const WNDCLASS* windowClass);
BOOL UnregisterClass(const char* className, HINSTANCE instance);

/// Creates a window of a registered class: sends WM_CREATE (a result of -1 refuses creation)
/// and, with WS_VISIBLE, shows it. CW_USEDEFAULT positions and sizes give 0.
HWND CreateWindow(const char* className, const char* title, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
/// Destroys its children first, sends WM_DESTROY, then drops the window's queued messages.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL ShowWindow(HWND window, int command);  ///< returns whether it was visible before
BOOL IsWindowVisible(HWND window);
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
int GetClassName(HWND window, char* buffer, int size);

/// Extra bytes: 16-bit, 32-bit and pointer-sized values at byte offsets; 0 outside them.
WORD GetWindowWord(HWND window, int index);
WORD SetWindowWord(HWND window, int index, WORD value);  ///< returns the previous value
LONG GetWindowLong(HWND window, int index);
LONG SetWindowLong(HWND window, int index, LONG value);
LONG_PTR GetWindowLongPtr(HWND window, int index);
LONG_PTR SetWindowLongPtr(HWND window, int index, LONG_PTR value);

HCURSOR LoadCursor(HINSTANCE instance, const char* name);

/// Calls the window's procedure at once (application thread); 0 for a window that is gone.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
/// The default handling: WM_CLOSE destroys the window; everything else returns 0.
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

/// Queues a message; safe from any thread. A null window posts a message to the application
/// itself (GetMessage returns it, DispatchMessage ignores it). FALSE for a window that is gone.
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
/// Asks the loop to end: GetMessage returns 0 (WM_QUIT, wParam = code) once the messages
/// posted before have been taken.
void PostQuitMessage(int exitCode);

/// Takes the next message for `window` (null: any) whose number lies in [first, last] (0, 0:
/// any), waiting as long as needed. Returns 0 for WM_QUIT, else nonzero.
BOOL GetMessage(MSG* message, HWND window, UINT first, UINT last);
/// Looks for such a message without waiting; with PM_REMOVE it is taken.
BOOL PeekMessage(MSG* message, HWND window, UINT first, UINT last, UINT options);
LRESULT DispatchMessage(const MSG* message);
/// Waits until a message is queued, or `milliseconds` (INFINITE: no limit) have passed;
/// TRUE when a message is waiting. With the virtual clock the wait does not sleep: the clock
/// jumps to the next due time (platform/due_times.h) within the limit, or to the limit itself.
BOOL WaitMessageTimeout(DWORD milliseconds);
BOOL WaitMessage();

/// The window that has the user's attention, or null when none of ours has it.
HWND GetActiveWindow();
/// Makes `window` the active one (the window-system backend does, on focus); returns the previous.
HWND SetActiveWindow(HWND window);
int GetWindowTitle(HWND window, char* buffer, int size);

/// Extension points for a window-system backend.
///
/// WindowBackend is told about windows as they are created, shown, moved and destroyed, and
/// may attach its own object to the record (SetWindowBackendData).
class WindowBackend {
public:
    virtual ~WindowBackend() = default;
    /// False when the window cannot be given what it needs (CreateWindow then fails, and the
    /// backend has set the last error).
    virtual bool Created(HWND window) = 0;
    virtual void Shown(HWND window, bool visible) = 0;
    virtual void Moved(HWND window) = 0;
    virtual void Destroyed(HWND window) = 0;
};
void SetWindowBackend(WindowBackend* backend);
void SetWindowBackendData(HWND window, void* data);
void* GetWindowBackendData(HWND window);

/// A MessageSource feeds the queue from outside (window-system events). The loop calls Poll
/// before it looks at the queue and, instead of sleeping itself, Wait; PostMessage calls Wake
/// (from any thread) so that Wait returns early.
class MessageSource {
public:
    virtual ~MessageSource() = default;
    virtual void Poll() = 0;
    virtual void Wait(DWORD milliseconds) = 0;  ///< INFINITE: until an event or Wake
    virtual void Wake() = 0;
};
void SetMessageSource(MessageSource* source);
