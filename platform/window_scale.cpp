// The scaling of real windows: the one setting, the fit of a client area in an output, and the
// one nearest-pixel scaler every presented area goes through.
#include "platform/window_scale.h"

#include <algorithm>
#include <cstring>

namespace {

// Works out where a client area appears in a larger output and copies its pixels there. FitView
// chooses the size and corner of the picture, Shown maps client rectangles forward to output
// rectangles, and ClientPoint maps an output point back. ScaleArea, in its 32-bit and 8-bit forms,
// uses Shown to find what to write and the backward division to find the source pixel of each
// output pixel. The two directions have to round in matching ways, or areas presented one at a
// time would leave gaps or stale pixels between them.
WindowScaling current;

// Output offset (from the view's corner) of the first output pixel showing client coordinate c.
int64_t FirstShowing(int64_t c, int64_t shown, int64_t client) { return (c * shown + client - 1) / client; }

// floor(a / b) for b > 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

void SetWindowScaling(const WindowScaling& scaling) {
    current = scaling;
    // Out-of-range factors are pulled in, not refused: 20 becomes 16, and -3 becomes 0, the
    // largest fit.
    current.scale = std::clamp(current.scale, 0, WindowScaling::MaxScale);
}

const WindowScaling& GetWindowScaling() { return current; }

ScaledView FitView(int clientWidth, int clientHeight, int outputWidth, int outputHeight, bool fractional) {
    ScaledView view;
    // At least 1, because the client size is a divisor here, in Shown and in ClientPoint.
    view.clientWidth = std::max(clientWidth, 1);
    view.clientHeight = std::max(clientHeight, 1);
    if (fractional && outputWidth > 0 && outputHeight > 0) {
        // The side that fills the output decides; the other follows the client's proportions.
        if (int64_t(outputWidth) * view.clientHeight <= int64_t(outputHeight) * view.clientWidth) {
            view.width = outputWidth;
            view.height = int(int64_t(outputWidth) * view.clientHeight / view.clientWidth);
        } else {
            view.height = outputHeight;
            // A 640 x 480 client in 1920 x 1080 comes here: the height 1080 decides, and the width
            // is 1080 * 640 / 480 = 1440.
            view.width = int(int64_t(outputHeight) * view.clientWidth / view.clientHeight);
        }
        view.width = std::max(view.width, 1);
        view.height = std::max(view.height, 1);
    } else {
        // The same client gives min(1920 / 640, 1080 / 480) = min(3, 2) = 2, so 1280 x 960. An
        // output smaller than the client would give 0, hence the floor of 1.
        const int factor = std::max(1, std::min(outputWidth / view.clientWidth, outputHeight / view.clientHeight));
        view.width = view.clientWidth * factor;
        view.height = view.clientHeight * factor;
    }
    // Negative when the picture is wider than the output: 640 shown in 600 starts at -20.
    view.left = (outputWidth - view.width) / 2;
    view.top = (outputHeight - view.height) / 2;
    return view;
}

// Both edges are rounded up alike, so client rectangles that touch stay touching when scaled. With
// 3 client pixels shown 4 wide, columns 0, 1 and 2 begin at 0, 2 and 3, and the right edge 3 falls
// at 4.
RECT ScaledView::Shown(const RECT& client) const {
    const int64_t l = left + FirstShowing(client.left, width, clientWidth), r = left + FirstShowing(client.right, width, clientWidth);
    const int64_t t = top + FirstShowing(client.top, height, clientHeight), b = top + FirstShowing(client.bottom, height, clientHeight);
    auto clamp16 = [](int64_t v) { return int16_t(std::clamp<int64_t>(v, -32768, 32767)); };
    return RECT{clamp16(l), clamp16(t), clamp16(r), clamp16(b)};
}

// Rounds down, not towards zero: one pixel left of a picture at factor 2 gives -1, where plain
// division would give client pixel 0.
POINT ScaledView::ClientPoint(int x, int y) const {
    const int64_t cx = FloorDiv(int64_t(x - left) * clientWidth, std::max(width, 1));
    const int64_t cy = FloorDiv(int64_t(y - top) * clientHeight, std::max(height, 1));
    return POINT{int16_t(std::clamp<int64_t>(cx, -32768, 32767)), int16_t(std::clamp<int64_t>(cy, -32768, 32767))};
}

namespace {

template <class Pixel>
RECT Scale(const Pixel* from, ptrdiff_t fromPitch, const RECT& area, Pixel* to, ptrdiff_t toPitch, int toWidth,
           int toHeight, const ScaledView& view) {
    RECT out = view.Shown(area);
    out.left = std::max<int16_t>(out.left, 0);
    out.top = std::max<int16_t>(out.top, 0);
    out.right = std::min<int16_t>(out.right, int16_t(std::min(toWidth, 32767)));
    out.bottom = std::min<int16_t>(out.bottom, int16_t(std::min(toHeight, 32767)));
    if (out.left >= out.right || out.top >= out.bottom) return RECT{0, 0, 0, 0};
    const int n = out.right - out.left;
    const bool whole = view.width % view.clientWidth == 0 && view.height % view.clientHeight == 0;
    // 0 selects the general loop below, which divides for each pixel.
    const int factor = whole ? view.width / view.clientWidth : 0;
    int previousRow = -1;
    Pixel* previous = nullptr;
    for (int y = out.top; y < out.bottom; ++y) {
        Pixel* row = to + ptrdiff_t(y) * toPitch + out.left;
        const int sourceRow = int(FloorDiv(int64_t(y - view.top) * view.clientHeight, view.height));
        if (sourceRow == previousRow) {
            // A row the one above already holds: scaled rows repeat.
            std::memcpy(row, previous, size_t(n) * sizeof(Pixel));
            continue;
        }
        const Pixel* source = from + ptrdiff_t(sourceRow) * fromPitch;
        if (factor == 1) {
            std::memcpy(row, source + (out.left - view.left), size_t(n) * sizeof(Pixel));
        } else if (factor > 1) {
            // Whole factors: each client pixel becomes `factor` equal output pixels.
            int x = out.left - view.left;
            // The clip may begin inside a client pixel: x = 7 at factor 3 gives c = 2, k = 1, so
            // pixel 2 is written twice more before pixel 3.
            int c = x / factor, k = x % factor;
            for (int i = 0; i < n; ++i) {
                row[i] = source[c];
                if (++k == factor) {
                    k = 0;
                    ++c;
                }
            }
        } else {
            for (int i = 0; i < n; ++i)
                row[i] = source[int64_t(out.left + i - view.left) * view.clientWidth / view.width];
        }
        previousRow = sourceRow;
        previous = row;
    }
    return out;
}

}  // namespace

RECT ScaleArea(const uint32_t* from, ptrdiff_t fromPitch, const RECT& area, uint32_t* to, ptrdiff_t toPitch, int toWidth,
               int toHeight, const ScaledView& view) {
    return Scale(from, fromPitch, area, to, toPitch, toWidth, toHeight, view);
}

RECT ScaleArea(const BYTE* from, ptrdiff_t fromPitch, const RECT& area, BYTE* to, ptrdiff_t toPitch, int toWidth,
               int toHeight, const ScaledView& view) {
    return Scale(from, fromPitch, area, to, toPitch, toWidth, toHeight, view);
}
