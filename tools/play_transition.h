// quarrow-play's --transition: the names of the transition types and paths, and the run of one
// transition from the first picture on the command line to the second.
#pragma once

#include <memory>
#include <string>

#include "effect/sprite_fx.h"
#include "render/director.h"

// "TYPE[:PATH]": a type name (cut, wipe, ...) and path bits by name joined with '+'. False with
// `problem` set when a name is unknown.
bool ParseTransition(const std::string& text, int& type, int& path, std::string& problem);
// The type names and the path names, for --help.
std::string TransitionTypeNames();
std::string TransitionPathNames();

// Runs one transition between two sprites of the stage; the done notification comes to
// `window` as `message`, and Ended tells the run about it.
class TransitionShow {
public:
    TransitionShow(jDirector& stage, HWND window, unsigned message);
    ~TransitionShow();
    TransitionShow(const TransitionShow&) = delete;
    TransitionShow& operator=(const TransitionShow&) = delete;

    // From `from` (shown by the director) to `to` (shown or not).
    void Start(jSprite* from, jSprite* to, int type, int path, int duration);
    void Ended() { ended = true; }
    bool Finished() const { return ended; }
    // The sprite the transition started from.
    const jSprite* From() const { return from; }

private:
    jDirector& director;
    HWND window;
    unsigned message;
    jSpriteFX* fx = nullptr;
    jSprite* from = nullptr;  // ours once the transition has let go of it
    bool ended = false;
};
