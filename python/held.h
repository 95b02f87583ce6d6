// How Python objects hold library objects: each wrapper keeps one use count on its object, so
// the object lives while Python or any library holder keeps it; what the library does inside
// a frame (hits, done notifications) is queued and handed to Python once the library has
// returned, so no Python code runs inside the library's walks.
#pragma once

#include <pybind11/pybind11.h>

#include <vector>

#include "core/object.h"
#include "platform/window.h"
#include "render/render_list.h"
#include "render/renderer.h"

namespace qpy {

namespace py = pybind11;

// The Python objects of what one library list holds, kept alive by its owner (a stage, a
// group): a sprite the library holds keeps its callbacks while it is shown.
class Held;

class Members {
public:
    // The renderers of `list` that Python wraps become the members (with `nested`, those of
    // their own lists too); returns whether they (or the nested ones) changed.
    bool Keep(jRenderList* list, bool nested = true);
    // Holds one more object without a list (a sprite's sounds, a transition's sprites).
    void Add(py::object member) { extra.push_back(std::move(member)); }
    void Clear();

private:
    // Keep for `list` alone; `found` is set to the wrappers it holds.
    bool KeepOwn(jRenderList* list, std::vector<Held*>& found);
    std::vector<const jObject*> keys;
    std::vector<py::object> listed;
    std::vector<py::object> extra;
};

// One Python object's hold on one library object. The library object is deleted when the
// wrapper goes and no library holder keeps it any longer.
class Held {
public:
    explicit Held(jObject* object);
    virtual ~Held();
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

    // The wrapper of a library object, or null when Python holds none.
    static Held* Find(const jObject* object);
    // The wrapper whose MemberList() is `list`, or null.
    static Held* FindListOwner(const jRenderList* list);

    // A window of this wrapper's own for the library's done notification: a notification
    // posted to it is dropped once the wrapper is gone, so it never names a deleted object.
    HWND NotifyWindow();
    // The Python object of this wrapper (the one Python made it as).
    virtual py::object Self() { return py::cast(this); }
    // The list whose members this wrapper keeps alive (a group's), or null.
    virtual jRenderList* MemberList() { return nullptr; }
    // Called for a done notification before any callback runs.
    virtual void Finished() {}

    jObject* const object;
    py::object onDone = py::none();
    py::object onHit = py::none();
    py::object onClick = py::none();
    Members members;

private:
    HWND window = nullptr;
};

// The wrapper that `object` is; TypeError naming `what` ("a sprite") when it is none.
Held& HeldOf(py::handle object, const char* what);

// Registers a window class of the module (once per name); false when it cannot be.
bool RegisterModuleClass(const char* name, WNDPROC procedure);

// What happened inside a library call, for Python to hear of once the call has returned.
enum class EventKind { Done, Hit };
struct Event {
    EventKind kind;
    const jObject* source;
    const jObject* other;  // the renderer that hit (Hit)
};
void QueueEvent(const Event& event);
// The message a library object posts to NotifyWindow() when it is done.
UINT DoneMessage();

// The queued events as calls of their wrappers' callbacks. Taken at once after the library
// call that queued them, while every object they name still exists.
struct Call {
    EventKind kind;
    Held* held;
    py::object self;   // keeps the wrapper alive until the call is made
    py::object other;  // the wrapper that hit, or None
};
std::vector<Call> TakeCalls();
// Makes the calls in order; the first exception a callback raises propagates (the calls after
// it are dropped).
void MakeCalls(std::vector<Call>& calls);

// A library class that queues its hits for Python when asked to.
template <class Base>
class Hearing : public Base {
public:
    using Base::Base;
    void Hit(jRenderer* other) override {
        Base::Hit(other);
        if (hearHits) QueueEvent({EventKind::Hit, this, other});
    }
    bool hearHits = false;
};

}  // namespace qpy
