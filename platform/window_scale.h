/// \file
/// How real windows show their client area on a screen larger than it: scaled by a whole
/// factor (or by any factor) and centred, with black bars round it, the client area keeping its
/// own size; and where a point of the shown window lies in the client area.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/types.h"

/// The scaling of every real window (the SDL presenter's); headless windows and snapshots are
/// never scaled.
struct WindowScaling {
    /// The factor a window first opens at: 1 to MaxScale, or 0 for the largest whole factor at
    /// which it fits the screen. A window made larger afterwards (by the user, or fullscreen)
    /// shows its client area at the largest factor that fits.
    int scale = 1;
    /// Any factor, not only whole ones: the client area fills the window's width or height
    /// (each pixel shown as its nearest).
    bool fractional = false;
    /// The window covers the screen (F11 switches it).
    bool fullscreen = false;

    static constexpr int MaxScale = 16;  ///< the largest factor `scale` takes
};

/// Sets the scaling of real windows opened from now on (and re-fits those shown).
void SetWindowScaling(const WindowScaling& scaling);
/// The scaling set.
const WindowScaling& GetWindowScaling();

/// Where a client area of `width` × `height` pixels is shown inside an output: the top-left
/// corner and size of the scaled picture (which may reach outside the output when the output is
/// the smaller).
struct ScaledView {
    ///@{
    /// The output position of the client area's top-left corner.
    int left = 0;
    int top = 0;
    ///@}
    int width = 0;   ///< the client width as shown
    int height = 0;  ///< the client height as shown
    ///@{
    /// The client area's own size.
    int clientWidth = 0;
    int clientHeight = 0;
    ///@}

    /// The output rectangle showing client pixels [left, right) × [top, bottom): each output pixel
    /// shows the client pixel its centre-less position maps to (nearest, rounding down).
    RECT Shown(const RECT& client) const;
    /// The client pixel an output point shows; outside the client area (a bar) gives a point
    /// outside (negative, or at least the client size).
    POINT ClientPoint(int x, int y) const;
};

/// The view of a `clientWidth` × `clientHeight` area in an output of `outputWidth` ×
/// `outputHeight`: the largest whole factor that fits (at least 1), or with `fractional` the
/// largest factor, centred.
ScaledView FitView(int clientWidth, int clientHeight, int outputWidth, int outputHeight, bool fractional);

///@{
/// Copies client pixels `area` of `from` (`fromPitch` pixels a row, the whole client area) scaled
/// into `to` (`toPitch` pixels a row, `toWidth` × `toHeight` pixels), where `view` puts them,
/// each output pixel the client pixel it shows; clipped to the output. Returns the output
/// rectangle written (empty when none), whose area is the pixels the call wrote. The same
/// scaler for a window's 0xAARRGGBB pixels and for a snapshot's indices.
RECT ScaleArea(const uint32_t* from, ptrdiff_t fromPitch, const RECT& area, uint32_t* to, ptrdiff_t toPitch, int toWidth,
               int toHeight, const ScaledView& view);
RECT ScaleArea(const BYTE* from, ptrdiff_t fromPitch, const RECT& area, BYTE* to, ptrdiff_t toPitch, int toWidth,
               int toHeight, const ScaledView& view);
///@}
