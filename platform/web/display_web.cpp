// Real windows in a web page: the first top-level window is shown on the page's <canvas>
// (Module.quarrowCanvas), and the page's pointer, keys, size and visibility come in as window
// messages. The presented areas go through the colour table into RGBA rows and onto the canvas
// with one putImageData per area.
#include <emscripten.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/display_sdl.h"
#include "platform/keys.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "platform/window_display.h"

namespace {

// The page's side: whether it gave a canvas, and the pixels of changed areas onto it.
EM_JS(int, PageHasCanvas, (), { return (typeof Module !== 'undefined' && Module.quarrowCanvas) ? 1 : 0; });
EM_JS(int, PageHasAsync, (), { return typeof Asyncify !== 'undefined' ? 1 : 0; });

// `rects` holds x, y, width, height for each of `count` areas of the `width` x `height` RGBA
// picture at `pixels`.
EM_JS(void, PutAreas, (const void* pixels, int width, int height, const int* rects, int count), {
    var canvas = Module.quarrowCanvas;
    if (!canvas) return;
    if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
        Module.quarrowContext = null;
    }
    if (!Module.quarrowContext) Module.quarrowContext = canvas.getContext('2d', {alpha: false});
    var image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4), width, height);
    for (var i = 0; i < count; ++i) {
        var r = (rects >> 2) + 4 * i;
        Module.quarrowContext.putImageData(image, 0, 0, HEAP32[r], HEAP32[r + 1], HEAP32[r + 2], HEAP32[r + 3]);
    }
    Module.quarrowFrames = (Module.quarrowFrames || 0) + 1;
});
EM_JS(void, ListenToPage, (), { if (Module.quarrowListen) Module.quarrowListen(); });
EM_JS(void, StopListening, (), { if (Module.quarrowUnlisten) Module.quarrowUnlisten(); });

// Waiting gives the page its turn: a timer, or the next event the page sends (Wake).
EM_ASYNC_JS(void, PageWait, (int milliseconds), {
    await new Promise(function(resolve) {
        var timer = milliseconds >= 0 ? setTimeout(function() { Module.quarrowWake = null; resolve(); }, milliseconds) : 0;
        Module.quarrowWake = function() { if (timer) clearTimeout(timer); Module.quarrowWake = null; resolve(); };
    });
});
// A drawn frame gives the page its turn before the next is drawn (the browser paints the canvas
// in between when a paint is due): a message to ourselves, which, unlike a timer or an animation
// frame, waits for nothing else, so the virtual clock runs as fast as the page allows.
EM_ASYNC_JS(void, PageTurn, (), {
    await new Promise(function(resolve) {
        if (!Module.quarrowTurn) {
            Module.quarrowTurn = new MessageChannel();
            Module.quarrowTurn.port1.onmessage = function() { var go = Module.quarrowTurnDone; Module.quarrowTurnDone = null; if (go) go(); };
        }
        Module.quarrowTurnDone = resolve;
        Module.quarrowTurn.port2.postMessage(0);
    });
});
EM_JS(void, PageWake, (), { if (Module.quarrowWake) Module.quarrowWake(); });

bool Wanted(HWND window) {
    LONG style = GetWindowLong(window, GWL_STYLE);
    RECT r{0, 0, 0, 0};
    GetWindowRect(window, &r);
    return !(style & (WS_CHILD | WS_DISABLED)) && r.right > r.left && r.bottom > r.top;
}

class WebPresenter : public WindowPresenter, public MessageSource {
public:
    void Attach(HWND window) override {
        if (shown || !Wanted(window)) return;
        shown = window;
        SetActiveWindow(window);
    }
    void Detach(HWND window) override {
        if (window == shown) shown = nullptr;
    }
    void Resized(HWND window) override {
        if (window == shown) whole = true;
    }
    void Shown(HWND, bool) override {}

    void Present(HWND window, const DCView& view, const RECT* areas, int count) override {
        if (window != shown || view.width <= 0 || view.height <= 0) return;
        const size_t pixels = size_t(view.width) * size_t(view.height);
        if (rgba.size() != pixels) {
            rgba.assign(pixels, 0xFF000000u);
            whole = true;
        }
        if (view.colorsVersion == 0 || view.colorsVersion != colorsVersion) {
            // An entry is red, green, blue, flags in memory: as RGBA with the flags made opaque.
            for (int i = 0; i < 256; ++i) {
                uint32_t w;
                std::memcpy(&w, &view.colors[i], sizeof w);
                table[i] = w | 0xFF000000u;
            }
            colorsVersion = view.colorsVersion;
        }
        rects.clear();
        const RECT all{0, 0, int16_t(std::min(view.width, 32767)), int16_t(std::min(view.height, 32767))};
        if (whole) {
            areas = &all;
            count = 1;
            whole = false;
        }
        for (int i = 0; i < count; ++i) {
            const int left = std::max<int>(areas[i].left, 0), top = std::max<int>(areas[i].top, 0);
            const int right = std::min<int>(areas[i].right, view.width), bottom = std::min<int>(areas[i].bottom, view.height);
            if (left >= right || top >= bottom) continue;
            for (int y = top; y < bottom; ++y) {
                const BYTE* from = view.top + view.pitch * y;
                uint32_t* to = rgba.data() + size_t(y) * size_t(view.width);
                for (int x = left; x < right; ++x) to[x] = table[from[x]];
            }
            rects.insert(rects.end(), {left, top, right - left, bottom - top});
        }
        if (!rects.empty()) {
            PutAreas(rgba.data(), view.width, view.height, rects.data(), int(rects.size() / 4));
            drawn = true;
        }
    }

    // MessageSource: the page's events are posted as they come (the page calls in between
    // our turns), so polling only gives a drawn frame its turn on the screen.
    void Poll() override {
        if (drawn && PageHasAsync()) {
            drawn = false;
            PageTurn();
        }
    }
    void Wait(DWORD milliseconds) override {
        drawn = false;
        if (PageHasAsync()) PageWait(milliseconds == INFINITE ? -1 : int(std::min<DWORD>(milliseconds, 0x7FFFFFFF)));
    }
    void Wake() override { PageWake(); }

    HWND Target() const { return shown && IsWindow(shown) ? shown : nullptr; }

private:
    HWND shown = nullptr;
    bool whole = true;
    bool drawn = false;
    DWORD colorsVersion = 0;
    uint32_t table[256] = {};
    std::vector<uint32_t> rgba;
    std::vector<int> rects;
};

std::unique_ptr<WebPresenter> active;
WPARAM buttons = 0;  // the mouse keys held

HWND Target() { return active ? active->Target() : nullptr; }

void Posted() {
    if (active) active->Wake();
}

}  // namespace

// The page's events, called by the page's script between our turns.
extern "C" {

// kind: 0 move, 1 press, 2 release; button: 0 left, 2 right (as the page numbers them).
EMSCRIPTEN_KEEPALIVE void quarrow_web_pointer(int kind, int x, int y, int button) {
    HWND window = Target();
    if (!window) return;
    const WPARAM bit = button == 0 ? MK_LBUTTON : button == 2 ? MK_RBUTTON : 0;
    UINT message = WM_MOUSEMOVE;
    if (kind == 1 && bit) {
        buttons |= bit;
        message = bit == MK_LBUTTON ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
    } else if (kind == 2 && bit) {
        buttons &= ~bit;
        message = bit == MK_LBUTTON ? WM_LBUTTONUP : WM_RBUTTONUP;
    } else if (kind != 0) {
        return;
    }
    PostMessage(window, message, buttons, MAKELPARAM(WORD(x), WORD(y)));
    Posted();
}

// A virtual key (the page maps its key names); `repeat` for a held key's repeats.
EMSCRIPTEN_KEEPALIVE void quarrow_web_key(int down, int key, int repeat) {
    HWND window = Target();
    if (!window || key <= 0 || key > 0xFF) return;
    PostMessage(window, down ? WM_KEYDOWN : WM_KEYUP, WPARAM(key), repeat ? 0x40000001 : 1);
    const WPARAM k = WPARAM(key);
    if (down && (k == VK_ESCAPE || k == VK_RETURN || k == VK_BACK || k == VK_TAB)) PostMessage(window, WM_CHAR, k, 1);
    Posted();
}

// A typed character (one byte of text).
EMSCRIPTEN_KEEPALIVE void quarrow_web_char(int c) {
    HWND window = Target();
    if (!window || c < 0x20 || c > 0xFF) return;
    PostMessage(window, WM_CHAR, WPARAM(c), 1);
    Posted();
}

// The canvas's place on the page got a new size in pixels.
EMSCRIPTEN_KEEPALIVE void quarrow_web_resize(int width, int height) {
    HWND window = Target();
    if (!window || width < 1 || height < 1) return;
    RECT r{0, 0, 0, 0};
    GetWindowRect(window, &r);
    MoveWindow(window, r.left, r.top, std::min(width, 8192), std::min(height, 8192), TRUE);
    Posted();
}

// The page was shown or hidden: the window gains or loses the focus (and realizes its palette).
EMSCRIPTEN_KEEPALIVE void quarrow_web_visible(int visible) {
    HWND window = Target();
    if (!window) return;
    if (visible) {
        SetActiveWindow(window);
        PostMessage(window, WM_QUERYNEWPALETTE, 0, 0);
    } else if (GetActiveWindow() == window) {
        SetActiveWindow(nullptr);
    }
    Posted();
}

// The page closed the stage.
EMSCRIPTEN_KEEPALIVE void quarrow_web_close() {
    if (HWND window = Target()) PostMessage(window, WM_CLOSE, 0, 0);
    Posted();
}

}  // extern "C"

bool StartRealDisplay() {
    if (active) return true;
    if (!RealDisplayAvailable() || !PageHasCanvas()) return false;
    active = std::make_unique<WebPresenter>();
    SetMessageSource(active.get());
    SetWindowPresenter(active.get());
    ListenToPage();
    return true;
}

void StopRealDisplay() {
    if (!active) return;
    StopListening();
    SetWindowPresenter(nullptr);
    SetMessageSource(nullptr);
    active.reset();
}

unsigned long NativeWindowId(HWND) { return 0; }

// A page does not lose its canvas while it runs: the handler is kept, never called.
void SetDisplayLostHandler(void (*)(const char*)) {}

// Letters, digits and the control keys keep their codes; the page maps the rest itself.
WPARAM VirtualKeyOf(int key) {
    if (key >= 'a' && key <= 'z') return WPARAM(key - 'a' + 'A');
    if ((key >= '0' && key <= '9') || key == '\b' || key == '\t' || key == '\r' || key == 0x1B || key == ' ')
        return WPARAM(key);
    return 0;
}
