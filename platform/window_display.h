/// \file
/// The client areas of windows as 8-bit index surfaces of the palette display: window DCs,
/// painting, invalidation, and presentation through a presenter (an SDL2 window, or none).
///
/// Every window gets a surface of its size when it is created; resizing gives a new, cleared
/// surface. DCs of a window draw into its surface; releasing a DC presents what it changed.
/// Invalidating posts one WM_PAINT (until BeginPaint takes the update area). A DC held while the
/// window changes size draws into the new surface, clipped to it; a DC held when the window is
/// destroyed becomes invalid: every call on it fails and draws nothing, and ReleaseDC (or
/// EndPaint) returns 0 and lets go of it.
#pragma once

#include "platform/gdi.h"
#include "platform/types.h"

/// What BeginPaint hands the painting code.
struct PAINTSTRUCT {
    HDC hdc;               ///< the window's DC to paint with; EndPaint gives it back
    BOOL fErase;           ///< TRUE when the background still needs erasing (WM_ERASEBKGND left it)
    RECT rcPaint;          ///< the update area to paint, in client pixels
    BOOL fRestore;         ///< not used (FALSE)
    BOOL fIncUpdate;       ///< not used (FALSE)
    BYTE rgbReserved[32];  ///< not used
};

/// The client area: (0, 0) to the surface's size; FALSE for a window that is gone.
BOOL GetClientRect(HWND window, RECT* rect);
/// Adds the rectangle (null: the whole client area) to the update area and posts WM_PAINT
/// once. `erase` asks BeginPaint for WM_ERASEBKGND.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
/// Clears the update area when the rectangle (null: the whole client area) covers it (the area
/// is one rectangle).
BOOL ValidateRect(HWND window, const RECT* rect);
/// The update area into `rect` (when not null); TRUE when it is not empty. `erase` is not used.
BOOL GetUpdateRect(HWND window, RECT* rect, BOOL erase);
/// Sends WM_PAINT at once when the window has an update area.
BOOL UpdateWindow(HWND window);
/// Takes the update area into `paint`, empties it, and gives a DC of the window (sending
/// WM_ERASEBKGND first when an erase was asked for); null for a window that is gone.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
/// Gives back BeginPaint's DC, presenting what was drawn.
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);

/// What the window shows now: its indices and the colour every index shows (through the palette
/// realized in its DC when it was last released). FALSE for a window that is gone.
BOOL GetWindowView(HWND window, DCView* view);

/// Shows windows somewhere: told of every window's surface and of every area that changed.
class WindowPresenter {
public:
    virtual ~WindowPresenter() = default;
    /// A window got its surface (at creation, or when the presenter is installed).
    virtual void Attach(HWND window) = 0;
    /// The window is going: let go of what shows it.
    virtual void Detach(HWND window) = 0;
    /// The window's surface has a new size (and is cleared).
    virtual void Resized(HWND window) = 0;
    /// The window was shown or hidden.
    virtual void Shown(HWND window, bool visible) = 0;
    /// `view` is the whole window; `areas` the parts that changed (clipped, not overlapping
    /// one another necessarily).
    virtual void Present(HWND window, const DCView& view, const RECT* areas, int count) = 0;
};
/// Installs the presenter (null: none); it is not owned.
void SetWindowPresenter(WindowPresenter* presenter);

/// The 0xAARRGGBB of every index of the views of one window (alpha always 0xFF), built again
/// only when the view's colours change (a presenter keeps one per window): as one table, and
/// as one table of bytes per channel, which the vector conversions look up.
class ArgbColors {
public:
    /// Takes the colours of `view` unless its colours version is the one taken last.
    const ArgbColors& For(const DCView& view);

    uint32_t lookup[256] = {};  ///< index -> 0xAARRGGBB
    alignas(64) BYTE blue[256] = {};   ///< index -> its blue
    alignas(64) BYTE green[256] = {};  ///< index -> its green
    alignas(64) BYTE red[256] = {};    ///< index -> its red

private:
    DWORD version = 0;
};

/// Converts the indices of `area` (clipped to the view) to 0xAARRGGBB through `colors`, into
/// `dest`: the whole window's pixels, `destPitch` pixels per row. The loops are the vector ones
/// of the processor's level (simd_level.h), every level giving the same pixels.
void IndicesToArgb(const DCView& view, const RECT& area, uint32_t* dest, ptrdiff_t destPitch, const ArgbColors& colors);
/// The same through the view's own colours (a table built for this one call).
void IndicesToArgb(const DCView& view, const RECT& area, uint32_t* dest, ptrdiff_t destPitch);

/// Installs the window surfaces as the window service's backend (done when the library loads).
void InstallWindowDisplay();
