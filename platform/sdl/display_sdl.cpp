#include "platform/display_sdl.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "platform/keys.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "platform/window_display.h"
#include "platform/window_scale.h"

namespace {

// A window's changed areas are converted straight into its SDL window surface, and only those
// areas are put on the screen (SDL_UpdateWindowSurfaceRects). A renderer would upload them to
// a texture and then draw the whole window again at every presentation, which on a display
// without a graphics processor costs more than everything else a frame does.
//
// A window larger than its client area (--scale, fullscreen, resized by the user) shows the
// client area scaled and centred between black bars: the changed areas are converted into
// `client` and only they are scaled into the surface (ScaleArea), so a frame costs what changed.
struct ShownWindow {
    SDL_Window* window = nullptr;
    ArgbColors colors;
    // For a window surface not in 32-bit XRGB: the areas in ARGB, blitted (converted) from here.
    std::vector<Uint32> staging;
    std::vector<SDL_Rect> rects;
    // Scaled: the client area in ARGB, and where it is shown in the surface (for the mouse too).
    std::vector<Uint32> client;
    ScaledView view;
    int surfaceWidth = 0, surfaceHeight = 0;  // the surface `view` was fitted to; 0: shown unscaled
    bool fullscreen = false;
};

bool IsXrgb(const SDL_Surface* surface) {
    const Uint32 format = surface->format->format;
    return format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888;
}

bool Wanted(HWND window) {
    LONG style = GetWindowLong(window, GWL_STYLE);
    RECT r{0, 0, 0, 0};
    GetWindowRect(window, &r);
    return !(style & (WS_CHILD | WS_DISABLED)) && r.right > r.left && r.bottom > r.top;
}

class SdlPresenter : public WindowPresenter, public MessageSource {
public:
    ~SdlPresenter() override {
        for (auto& entry : shown) Release(*entry.second);
    }

    void Attach(HWND window) override {
        if (!Wanted(window) || shown.count(window)) return;
        RECT r{0, 0, 0, 0};
        GetWindowRect(window, &r);
        auto s = std::make_unique<ShownWindow>();
        char title[256] = {};
        GetWindowTitle(window, title, sizeof title);
        const WindowScaling& scaling = GetWindowScaling();
        const int w = r.right - r.left, h = r.bottom - r.top;
        const int factor = scaling.scale > 0 ? scaling.scale : FittingFactor(w, h);
        // Fullscreen: the display's size from the start as well, for window systems without a
        // manager to carry out the fullscreen request.
        SDL_Rect screen{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w * factor, h * factor};
        if (scaling.fullscreen && SDL_GetDisplayBounds(0, &screen) != 0)
            screen = SDL_Rect{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w * factor, h * factor};
        s->window = SDL_CreateWindow(title, screen.x, screen.y, screen.w, screen.h,
                                     SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                                         (scaling.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS : 0));
        if (!s->window) return;
        s->fullscreen = scaling.fullscreen;
        byId[SDL_GetWindowID(s->window)] = window;
        shown[window] = std::move(s);
    }

    void Detach(HWND window) override {
        auto found = shown.find(window);
        if (found == shown.end()) return;
        byId.erase(SDL_GetWindowID(found->second->window));
        Release(*found->second);
        shown.erase(found);
    }

    void Resized(HWND window) override {
        auto found = shown.find(window);
        if (found == shown.end()) return;
        RECT r{0, 0, 0, 0};
        GetWindowRect(window, &r);
        ShownWindow& s = *found->second;
        if (s.surfaceWidth) s.surfaceWidth = -1;  // fitted again at the next presentation
        if (s.fullscreen) return;
        // The window follows a new client size at the factor it shows the client area at.
        const int factor = s.surfaceWidth && s.view.clientWidth > 0 ? std::max(1, s.view.width / s.view.clientWidth) : 1;
        int w = (r.right - r.left) * factor, h = (r.bottom - r.top) * factor;
        int current_w = 0, current_h = 0;
        SDL_GetWindowSize(s.window, &current_w, &current_h);
        if (current_w != w || current_h != h) SDL_SetWindowSize(s.window, w, h);
    }

    void Shown(HWND window, bool visible) override {
        auto found = shown.find(window);
        if (found == shown.end()) return;
        if (visible)
            SDL_ShowWindow(found->second->window);
        else
            SDL_HideWindow(found->second->window);
    }

    void Present(HWND window, const DCView& view, const RECT* areas, int count) override {
        auto found = shown.find(window);
        if (found == shown.end()) return;
        ShownWindow& s = *found->second;
        // The window surface follows the SDL window's size, which may lag behind (or run
        // ahead of) the window's own while it is being resized: what both hold is shown.
        SDL_Surface* surface = SDL_GetWindowSurface(s.window);
        if (!surface) return;
        if (surface->w != view.width || surface->h != view.height || s.surfaceWidth) {
            PresentScaled(s, surface, view, areas, count);
            return;
        }
        const int width = std::min(view.width, surface->w), height = std::min(view.height, surface->h);
        const ArgbColors& colors = s.colors.For(view);
        const bool direct = IsXrgb(surface);
        if (!direct) s.staging.resize(size_t(std::max(view.width, 0)) * size_t(std::max(view.height, 0)));
        if (direct && SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
        s.rects.clear();
        for (int i = 0; i < count; ++i) {
            const int left = std::max<int>(areas[i].left, 0), top = std::max<int>(areas[i].top, 0);
            const int right = std::min<int>(areas[i].right, width), bottom = std::min<int>(areas[i].bottom, height);
            if (left >= right || top >= bottom) continue;
            const RECT area{int16_t(left), int16_t(top), int16_t(right), int16_t(bottom)};
            if (direct)
                IndicesToArgb(view, area, static_cast<uint32_t*>(surface->pixels), surface->pitch / 4, colors);
            else
                IndicesToArgb(view, area, s.staging.data(), view.width, colors);
            s.rects.push_back(SDL_Rect{left, top, right - left, bottom - top});
        }
        if (direct && SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        if (s.rects.empty()) return;
        if (!direct) {
            SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(s.staging.data(), view.width, view.height, 32,
                                                                   view.width * 4, SDL_PIXELFORMAT_ARGB8888);
            if (!from) return;
            for (SDL_Rect r : s.rects) {
                SDL_Rect to = r;
                SDL_BlitSurface(from, &r, surface, &to);
            }
            SDL_FreeSurface(from);
        }
        SDL_UpdateWindowSurfaceRects(s.window, s.rects.data(), int(s.rects.size()));
    }

    // The client area scaled into a surface of another size; the whole of it when the fit
    // changed (bars cleared), else only the changed areas.
    void PresentScaled(ShownWindow& s, SDL_Surface* surface, const DCView& view, const RECT* areas, int count) {
        const WindowScaling& scaling = GetWindowScaling();
        const bool refit = s.surfaceWidth != surface->w || s.surfaceHeight != surface->h ||
                           s.view.clientWidth != view.width || s.view.clientHeight != view.height;
        const RECT whole{0, 0, int16_t(view.width), int16_t(view.height)};
        if (refit) {
            s.view = FitView(view.width, view.height, surface->w, surface->h, scaling.fractional);
            s.surfaceWidth = surface->w;
            s.surfaceHeight = surface->h;
            SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
            areas = &whole;
            count = 1;
        }
        const ArgbColors& colors = s.colors.For(view);
        const bool direct = IsXrgb(surface);
        s.client.resize(size_t(std::max(view.width, 0)) * size_t(std::max(view.height, 0)));
        if (!direct) s.staging.resize(size_t(surface->w) * size_t(surface->h));
        if (direct && SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
        uint32_t* to = direct ? static_cast<uint32_t*>(surface->pixels) : s.staging.data();
        const ptrdiff_t toPitch = direct ? surface->pitch / 4 : surface->w;
        s.rects.clear();
        for (int i = 0; i < count; ++i) {
            const RECT area{std::max(areas[i].left, whole.left), std::max(areas[i].top, whole.top),
                            std::min(areas[i].right, whole.right), std::min(areas[i].bottom, whole.bottom)};
            if (area.left >= area.right || area.top >= area.bottom) continue;
            IndicesToArgb(view, area, s.client.data(), view.width, colors);
            const RECT out = ScaleArea(s.client.data(), view.width, area, to, toPitch, surface->w, surface->h, s.view);
            if (out.left >= out.right || out.top >= out.bottom) continue;
            s.rects.push_back(SDL_Rect{out.left, out.top, out.right - out.left, out.bottom - out.top});
            scaledPixels += uint64_t(out.right - out.left) * uint64_t(out.bottom - out.top);
        }
        if (direct && SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        if (!direct && !s.rects.empty()) {
            SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(s.staging.data(), surface->w, surface->h, 32,
                                                                   surface->w * 4, SDL_PIXELFORMAT_ARGB8888);
            if (!from) return;
            for (SDL_Rect r : s.rects) {
                SDL_Rect target = r;
                SDL_BlitSurface(from, &r, surface, &target);
            }
            SDL_FreeSurface(from);
        }
        if (refit)
            SDL_UpdateWindowSurface(s.window);
        else if (!s.rects.empty())
            SDL_UpdateWindowSurfaceRects(s.window, s.rects.data(), int(s.rects.size()));
    }

    // The largest whole factor at which a client area of w x h fits the usable part of the
    // first display (1 when it does not fit at all).
    static int FittingFactor(int w, int h) {
        SDL_Rect usable{0, 0, 0, 0};
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || w <= 0 || h <= 0) return 1;
        return std::clamp(std::min(usable.w / w, usable.h / h), 1, WindowScaling::MaxScale);
    }

    // Where a point of the SDL window (in its own units, of which a high-DPI surface has more
    // pixels) lies in the client area.
    POINT ClientPoint(Uint32 windowId, int x, int y) {
        const POINT plain{int16_t(std::clamp(x, -32768, 32767)), int16_t(std::clamp(y, -32768, 32767))};
        auto found = byId.find(windowId);
        if (found == byId.end()) return plain;
        auto shownAt = shown.find(found->second);
        if (shownAt == shown.end() || shownAt->second->surfaceWidth <= 0) return plain;
        ShownWindow& s = *shownAt->second;
        int w = 0, h = 0;
        SDL_GetWindowSize(s.window, &w, &h);
        const int px = w > 0 ? int(int64_t(x) * s.surfaceWidth / w) : x, py = h > 0 ? int(int64_t(y) * s.surfaceHeight / h) : y;
        return s.view.ClientPoint(px, py);
    }

    void ToggleFullscreen(HWND window) {
        auto found = shown.find(window);
        if (found == shown.end()) return;
        ShownWindow& s = *found->second;
        s.fullscreen = !s.fullscreen;
        SDL_SetWindowFullscreen(s.window, s.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        s.surfaceWidth = -1;
        InvalidateRect(window, nullptr, FALSE);
    }

public:
    // Output pixels written by scaled presentations (ScaledPresentedPixels).
    uint64_t scaledPixels = 0;

    // MessageSource: SDL's events become window messages.
    void Poll() override {
        SDL_Event event;
        while (SDL_PollEvent(&event)) Translate(event);
    }
    void Wait(DWORD milliseconds) override {
        if (milliseconds == INFINITE)
            SDL_WaitEvent(nullptr);
        else
            SDL_WaitEventTimeout(nullptr, int(std::min<DWORD>(milliseconds, 0x7FFFFFFF)));
    }
    void Wake() override {
        SDL_Event wake{};
        wake.type = wakeEvent;
        SDL_PushEvent(&wake);
    }

    unsigned long NativeId(HWND window) {
        auto found = shown.find(window);
        if (found == shown.end()) return 0;
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(found->second->window, &info)) return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
        if (info.subsystem == SDL_SYSWM_X11) return static_cast<unsigned long>(info.info.x11.window);
#endif
        return 0;
    }

    Uint32 wakeEvent = 0;

private:
    static void Release(ShownWindow& s) {
        if (s.window) SDL_DestroyWindow(s.window);
        s.window = nullptr;
    }

    HWND Target(Uint32 windowId) {
        auto found = byId.find(windowId);
        return found == byId.end() || !IsWindow(found->second) ? nullptr : found->second;
    }

    void Translate(const SDL_Event& event) {
        switch (event.type) {
            case SDL_WINDOWEVENT: {
                HWND window = Target(event.window.windowID);
                if (!window) return;
                switch (event.window.event) {
                    case SDL_WINDOWEVENT_SIZE_CHANGED: {
                        // The client area keeps its size: the window shows it scaled anew.
                        auto found = shown.find(window);
                        if (found != shown.end()) found->second->surfaceWidth = -1;
                        InvalidateRect(window, nullptr, FALSE);
                        break;
                    }
                    case SDL_WINDOWEVENT_EXPOSED:
                        InvalidateRect(window, nullptr, FALSE);
                        break;
                    case SDL_WINDOWEVENT_CLOSE:
                        PostMessage(window, WM_CLOSE, 0, 0);
                        break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        SetActiveWindow(window);
                        PostMessage(window, WM_QUERYNEWPALETTE, 0, 0);
                        break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        if (GetActiveWindow() == window) SetActiveWindow(nullptr);
                        break;
                    default:
                        break;
                }
                return;
            }
            case SDL_MOUSEMOTION:
                if (HWND window = Target(event.motion.windowID)) {
                    const POINT p = ClientPoint(event.motion.windowID, event.motion.x, event.motion.y);
                    PostMessage(window, WM_MOUSEMOVE, MouseKeys(event.motion.state), MAKELPARAM(WORD(p.x), WORD(p.y)));
                }
                return;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                HWND window = Target(event.button.windowID);
                if (!window) return;
                bool down = event.type == SDL_MOUSEBUTTONDOWN;
                UINT message = 0;
                if (event.button.button == SDL_BUTTON_LEFT) message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
                if (event.button.button == SDL_BUTTON_RIGHT) message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
                if (event.button.button == SDL_BUTTON_MIDDLE) message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
                const POINT p = ClientPoint(event.button.windowID, event.button.x, event.button.y);
                if (message)
                    PostMessage(window, message, MouseKeys(SDL_GetMouseState(nullptr, nullptr)), MAKELPARAM(WORD(p.x), WORD(p.y)));
                return;
            }
            case SDL_MOUSEWHEEL: {
                HWND window = Target(event.wheel.windowID);
                if (!window || event.wheel.y == 0) return;
                int x = 0, y = 0;
                const Uint32 buttons = SDL_GetMouseState(&x, &y);
                const int turn = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
                PostMessage(window, WM_MOUSEWHEEL, MouseKeys(buttons) | WPARAM(WORD(int16_t(turn * WHEEL_DELTA))) << 16,
                            MAKELPARAM(WORD(ClientPoint(event.wheel.windowID, x, y).x), WORD(ClientPoint(event.wheel.windowID, x, y).y)));
                return;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                HWND window = Target(event.key.windowID);
                WPARAM key = VirtualKeyOf(event.key.keysym.sym);
                if (!window || !key) return;
                bool down = event.type == SDL_KEYDOWN;
                if (key == VK_F1 + 10) {  // F11
                    // F11 is the window's own: fullscreen and back, the client area unchanged.
                    if (down && !event.key.repeat) ToggleFullscreen(window);
                    return;
                }
                PostMessage(window, down ? WM_KEYDOWN : WM_KEYUP, key, KeyParamOf(event.key.keysym.sym, event.key.repeat != 0));
                // Keys that type a control character give WM_CHAR too, as text input does not.
                if (down && (key == VK_ESCAPE || key == VK_RETURN || key == VK_BACK || key == VK_TAB))
                    PostMessage(window, WM_CHAR, key, 1);
                return;
            }
            case SDL_TEXTINPUT: {
                HWND window = Target(event.text.windowID);
                if (!window) return;
                for (const char* c = event.text.text; *c; ++c) PostMessage(window, WM_CHAR, WPARAM(BYTE(*c)), 1);
                return;
            }
            default:
                return;
        }
    }

    static WPARAM MouseKeys(Uint32 buttons) {
        const SDL_Keymod mods = SDL_GetModState();
        return (buttons & SDL_BUTTON_LMASK ? MK_LBUTTON : 0) | (buttons & SDL_BUTTON_RMASK ? MK_RBUTTON : 0) |
               (buttons & SDL_BUTTON_MMASK ? MK_MBUTTON : 0) | (mods & KMOD_SHIFT ? MK_SHIFT : 0) |
               (mods & KMOD_CTRL ? MK_CONTROL : 0);
    }

    std::map<HWND, std::unique_ptr<ShownWindow>> shown;
    std::map<Uint32, HWND> byId;
};

std::unique_ptr<SdlPresenter> active;

}  // namespace

namespace {

// SDL falls back to drivers that show nothing when no display answers: they are no display.
bool ShowsNothing(const char* driver) {
    for (const char* invisible : {"offscreen", "dummy", "evdev"})
        if (SDL_strcasecmp(driver, invisible) == 0) return true;
    return false;
}

// Only the window systems the environment names are tried (SDL_VIDEODRIVER still decides when
// set): with DISPLAY alone, a missing X server is no display rather than a console or an
// invisible driver found further down SDL's list.
void PreferNamedWindowSystems() {
    const char* x11 = SDL_getenv("DISPLAY");
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    const bool hasX11 = x11 && *x11, hasWayland = wayland && *wayland;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, hasX11 && hasWayland ? "wayland,x11" : hasWayland ? "wayland" : "x11");
}

}  // namespace

namespace {

void (*displayLost)(const char*) = nullptr;

// Xlib's own handler of a lost connection calls exit(): the static presenter's destructor would
// then call SDL on the dead connection and block for ever. Ours says it and ends the process
// at once. Xlib is SDL's, loaded by it at run time: reached there, not linked.
int ConnectionLost(void*) {
    const char* name = std::getenv("DISPLAY");
    name = name && *name ? name : "(unnamed)";
    if (displayLost)
        displayLost(name);
    else
        std::fprintf(stderr, "the connection to display %s was lost\n", name);
    std::fflush(stderr);
    std::_Exit(1);
}

void CatchLostConnection() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || SDL_strcasecmp(driver, "x11") != 0) return;
    void* x11 = nullptr;
    for (const char* library : {"libX11.so.6", "libX11.so"})
        if ((x11 = dlopen(library, RTLD_NOW | RTLD_NOLOAD))) break;
    if (!x11) return;
    using Handler = int (*)(void*);
    using SetHandler = Handler (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(x11, "XSetIOErrorHandler"))) set(ConnectionLost);
    dlclose(x11);  // SDL keeps it loaded
}

}  // namespace

void SetDisplayLostHandler(void (*handler)(const char* display)) { displayLost = handler; }

bool StartRealDisplay() {
    if (active) return true;
    if (!RealDisplayAvailable()) return false;
    // Signals keep their usual meaning (SDL would turn them into a quit event).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    PreferNamedWindowSystems();
    // The window surface of the system's own (X11: shared-memory images, updated by area), not
    // one emulated through a renderer that uploads and redraws the whole window every time (the
    // environment's SDL_FRAMEBUFFER_ACCELERATION still decides over this).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || ShowsNothing(driver)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return false;
    }
    CatchLostConnection();
    active = std::make_unique<SdlPresenter>();
    active->wakeEvent = SDL_RegisterEvents(1);
    SDL_StartTextInput();
    SetMessageSource(active.get());
    SetWindowPresenter(active.get());
    return true;
}

void StopRealDisplay() {
    if (!active) return;
    SetWindowPresenter(nullptr);
    SetMessageSource(nullptr);
    active.reset();
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

unsigned long NativeWindowId(HWND window) { return active ? active->NativeId(window) : 0; }

uint64_t ScaledPresentedPixels() { return active ? active->scaledPixels : 0; }

WPARAM VirtualKeyOf(int sdlKey) {
    if (sdlKey >= 'a' && sdlKey <= 'z') return WPARAM(sdlKey - 'a' + 'A');
    if (sdlKey >= '0' && sdlKey <= '9') return WPARAM(sdlKey);
    if (sdlKey >= SDLK_F1 && sdlKey <= SDLK_F12) return VK_F1 + WPARAM(sdlKey - SDLK_F1);
    switch (sdlKey) {
        case SDLK_BACKSPACE: return VK_BACK;
        case SDLK_TAB: return VK_TAB;
        case SDLK_RETURN: return VK_RETURN;
        case SDLK_ESCAPE: return VK_ESCAPE;
        case SDLK_SPACE: return VK_SPACE;
        case SDLK_LEFT: return VK_LEFT;
        case SDLK_UP: return VK_UP;
        case SDLK_RIGHT: return VK_RIGHT;
        case SDLK_DOWN: return VK_DOWN;
        case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
        case SDLK_LCTRL: case SDLK_RCTRL: return VK_CONTROL;
        case SDLK_LALT: case SDLK_RALT: return VK_MENU;
        case SDLK_PAGEUP: return VK_PRIOR;
        case SDLK_PAGEDOWN: return VK_NEXT;
        case SDLK_HOME: return VK_HOME;
        case SDLK_END: return VK_END;
        case SDLK_INSERT: return VK_INSERT;
        case SDLK_DELETE: return VK_DELETE;
        default: return 0;
    }
}

LPARAM KeyParamOf(int sdlKey, bool repeat) {
    LPARAM param = 1 | (repeat ? KF_REPEAT : 0);
    if (sdlKey == SDLK_LSHIFT) param |= SCAN_LSHIFT << KF_SCANSHIFT;
    if (sdlKey == SDLK_RSHIFT) param |= SCAN_RSHIFT << KF_SCANSHIFT;
    if (sdlKey == SDLK_RCTRL || sdlKey == SDLK_RALT) param |= KF_EXTENDED;
    return param;
}
