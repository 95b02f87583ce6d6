/*
 * Answers from the environment alone, read afresh on each call, whether a display is worth trying;
 * nothing is opened here.
 */
#include "platform/display.h"

#include <cstdlib>
#include <cstring>

bool RealDisplayAvailable() {
    const char* forced = std::getenv("QUARROW_DISPLAY");
    if (forced && std::strcmp(forced, "headless") == 0) return false;
#ifdef __EMSCRIPTEN__
    return true;  // a page: its backend says whether it gave a canvas
#endif
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

bool DisplayChoiceKnown() {
    const char* forced = std::getenv("QUARROW_DISPLAY");
    // An unknown value gives false here, yet RealDisplayAvailable treats it like auto.
    return !forced || !*forced || std::strcmp(forced, "auto") == 0 || std::strcmp(forced, "headless") == 0;
}

const char* DisplayChoices() { return "auto, headless"; }
