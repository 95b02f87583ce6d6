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
///@{
/// Handles of a cursor, an icon and a menu: kept in the records, not drawn here.
using HCURSOR = QrwCursor*;
using HICON = QrwIcon*;
using HMENU = QrwMenu*;
///@}
using ATOM = WORD;  ///< a registered class's number; 0: failure
using LONG_PTR = intptr_t;  ///< a pointer-sized value of a window's extra bytes

/// A window procedure: answers one message for one window.
using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

/// A window class as RegisterClass takes it.
struct WNDCLASS {
    UINT style;                 ///< class style bits; kept, not interpreted
    WNDPROC lpfnWndProc;        ///< the procedure of every window of the class; required
    int cbClsExtra;             ///< extra bytes of the class; kept, not used
    int cbWndExtra;  ///< extra bytes of every window of the class, read with GetWindowLong
    HINSTANCE hInstance;        ///< the module the class belongs to (classes are looked up by name and module)
    HICON hIcon;                ///< kept, not drawn
    HCURSOR hCursor;            ///< kept, not drawn
    HGDIOBJ hbrBackground;  ///< a brush
    const char* lpszMenuName;   ///< kept, not used
    const char* lpszClassName;  ///< the class's name, copied; compared without regard to case
};

/// What WM_CREATE brings (lParam points at it): CreateWindow's arguments.
struct CREATESTRUCT {
    void* lpCreateParams;  ///< CreateWindow's `param`
    HINSTANCE hInstance;   ///< its `instance`
    HMENU hMenu;           ///< its `menu`
    HWND hwndParent;       ///< its `parent`
    ///@{
    /// Its size and position: height, width, top, left.
    int cy, cx, y, x;
    ///@}
    DWORD style;           ///< its `style`
    const char* lpszName;  ///< its title
    const char* lpszClass; ///< its class name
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

constexpr DWORD INFINITE = 0xFFFFFFFF;  ///< a wait without a limit

/// Cursor names for LoadCursor (resource numbers in a name pointer).
inline const char* MakeIntResource(unsigned id) { return reinterpret_cast<const char*>(uintptr_t(WORD(id))); }
inline const char* const IDC_ARROW = MakeIntResource(32512);  ///< the arrow cursor

/// Classes are identified by name and instance; names compare without regard to case.
/// RegisterClass fails (0) for a name already registered for the instance, a null procedure,
/// negative extra sizes or an empty name. UnregisterClass fails while windows of it exist.
ATOM RegisterClass(const WNDCLASS* windowClass);
/// Forgets a class; FALSE while windows of it exist or when there is no such class.
BOOL UnregisterClass(const char* className, HINSTANCE instance);

/// Creates a window of a registered class: sends WM_CREATE (a result of -1 refuses creation)
/// and, with WS_VISIBLE, shows it. CW_USEDEFAULT positions and sizes give 0.
HWND CreateWindow(const char* className, const char* title, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
/// Destroys its children first, sends WM_DESTROY, then drops the window's queued messages.
BOOL DestroyWindow(HWND window);
/// TRUE while the window exists.
BOOL IsWindow(HWND window);
BOOL ShowWindow(HWND window, int command);  ///< returns whether it was visible before
/// TRUE for a window that exists and is shown.
BOOL IsWindowVisible(HWND window);
/// The window's rectangle, in its parent's (or the screen's) pixels; FALSE for a window that is gone.
BOOL GetWindowRect(HWND window, RECT* rect);
/// Places and sizes the window (negative sizes count as 0); a move sends WM_MOVE, a change of
/// size WM_SIZE. `repaint` is not used.
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
/// Copies the class's name into `buffer` of `size` bytes, terminated; the characters copied.
int GetClassName(HWND window, char* buffer, int size);

///@{
/// Extra bytes: 16-bit, 32-bit and pointer-sized values at byte offsets (or the fields a
/// GWL index below 0 names); 0 outside them. The setters return the previous value.
WORD GetWindowWord(HWND window, int index);
WORD SetWindowWord(HWND window, int index, WORD value);
LONG GetWindowLong(HWND window, int index);
LONG SetWindowLong(HWND window, int index, LONG value);
LONG_PTR GetWindowLongPtr(HWND window, int index);
LONG_PTR SetWindowLongPtr(HWND window, int index, LONG_PTR value);
///@}

/// The arrow cursor for IDC_ARROW, else null; `instance` is not used.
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
/// Calls the procedure of the message's window; 0 for a message to no window or to one that
/// is gone.
LRESULT DispatchMessage(const MSG* message);
/// Waits until a message is queued, or `milliseconds` (INFINITE: no limit) have passed;
/// TRUE when a message is waiting. With the virtual clock the wait does not sleep: the clock
/// jumps to the next due time (platform/internal/due_times.h) within the limit, or to the limit itself.
BOOL WaitMessageTimeout(DWORD milliseconds);
/// WaitMessageTimeout(INFINITE).
BOOL WaitMessage();

/// The window that has the user's attention, or null when none of ours has it.
HWND GetActiveWindow();
/// Makes `window` the active one (the window-system backend does, on focus); returns the previous.
HWND SetActiveWindow(HWND window);
/// Copies the window's title into `buffer` of `size` bytes, terminated; the characters copied.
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
    /// The window was shown or hidden.
    virtual void Shown(HWND window, bool visible) = 0;
    /// The window's rectangle changed (GetWindowRect).
    virtual void Moved(HWND window) = 0;
    /// The window is being destroyed: let go of what was attached to it.
    virtual void Destroyed(HWND window) = 0;
};
/// Installs the window-system backend (null: none); it is not owned.
void SetWindowBackend(WindowBackend* backend);
///@{
/// The backend's own object attached to a window record (null for a window that is gone).
void SetWindowBackendData(HWND window, void* data);
void* GetWindowBackendData(HWND window);
///@}

/// A MessageSource feeds the queue from outside (window-system events). The loop calls Poll
/// before it looks at the queue and, instead of sleeping itself, Wait; PostMessage calls Wake
/// (from any thread) so that Wait returns early.
class MessageSource {
public:
    virtual ~MessageSource() = default;
    /// Turns the events that have come into posted messages, without waiting.
    virtual void Poll() = 0;
    virtual void Wait(DWORD milliseconds) = 0;  ///< INFINITE: until an event or Wake
    /// Ends a Wait early; from any thread.
    virtual void Wake() = 0;
};
/// Installs the message source (null: none); it is not owned.
void SetMessageSource(MessageSource* source);
