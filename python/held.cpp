// The wrappers' holds, their notification windows and the queue of events for Python.
#include "held.h"

#include <string>
#include <unordered_map>

#include "platform/messages.h"

namespace qpy {

namespace {

std::unordered_map<const jObject*, Held*>& Registry() {
    static std::unordered_map<const jObject*, Held*> registry;
    return registry;
}

std::vector<Event>& Queue() {
    static std::vector<Event> queue;
    return queue;
}

constexpr UINT WM_HELD_DONE = WM_USER + 1;
const char notifyClass[] = "QuarrowPythonNotify";

LRESULT NotifyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_HELD_DONE) {
        if (auto* held = reinterpret_cast<Held*>(GetWindowLongPtr(window, GWLP_USERDATA)))
            QueueEvent({EventKind::Done, held->object, nullptr});
        return 0;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

}  // namespace

Held::Held(jObject* held) : object(held) {
    ++object->useCount;
    Registry()[object] = this;
}

Held::~Held() {
    Registry().erase(object);
    if (window) DestroyWindow(window);  // and with it any notification still queued for it
    // The object goes before its members are let go of: a group's list then only drops its
    // counts on members their wrappers still hold, and the members go one by one below rather
    // than inside this group's deletion, however deeply groups are nested.
    if (--object->useCount == 0) delete object;
    members.Clear();
}

Held* Held::Find(const jObject* object) {
    auto found = Registry().find(object);
    return found == Registry().end() ? nullptr : found->second;
}

Held* Held::FindListOwner(const jRenderList* list) {
    for (auto& [object, held] : Registry())
        if (held->MemberList() == list) return held;
    return nullptr;
}

HWND Held::NotifyWindow() {
    if (window) return window;
    static const bool registered = RegisterModuleClass(notifyClass, NotifyProc);
    if (!registered) return nullptr;
    window = CreateWindow(notifyClass, "", WS_DISABLED, 0, 0, 0, 0, nullptr, nullptr, jObject::ProgInst, nullptr);
    if (window) SetWindowLongPtr(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return window;
}

UINT DoneMessage() { return WM_HELD_DONE; }

Held& HeldOf(py::handle object, const char* what) {
    if (!py::isinstance<Held>(object))
        throw py::type_error(std::string(what) + " is needed, not " +
                             py::str(py::type::handle_of(object).attr("__name__")).cast<std::string>());
    return object.cast<Held&>();
}

bool RegisterModuleClass(const char* name, WNDPROC procedure) {
    WNDCLASS windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = jObject::ProgInst;
    windowClass.lpszClassName = name;
    return RegisterClass(&windowClass) != 0;
}

bool Members::KeepOwn(jRenderList* list, std::vector<Held*>& found) {
    std::vector<const jObject*> now;
    found.clear();
    if (list && list->head) {
        jRenderer* r = list->head;
        do {
            if (Held* held = Held::Find(r)) {
                now.push_back(r);
                found.push_back(held);
            }
            r = r->next;
        } while (r != list->head);
    }
    if (now == keys) return false;
    std::vector<py::object> kept;
    kept.reserve(found.size());
    for (Held* member : found) kept.push_back(member->Self());
    listed.swap(kept);  // the new members are held before the old ones are let go of
    keys.swap(now);
    return true;
}

bool Members::Keep(jRenderList* list, bool nested) {
    std::vector<Held*> found;
    bool changed = KeepOwn(list, found);
    if (!nested) return changed;
    // The members' own lists, level by level rather than by recursion: groups may be nested
    // deeper than the stack goes.
    std::vector<Held*> waiting;
    for (;;) {
        for (Held* member : found)
            if (member->MemberList()) waiting.push_back(member);
        if (waiting.empty()) return changed;
        Held* next = waiting.back();
        waiting.pop_back();
        changed |= next->members.KeepOwn(next->MemberList(), found);
    }
}

void Members::Clear() {
    // Letting go of a member may let go of its own members in turn: those join the one list
    // being let go of here, so nested groups are freed in a loop, never by a recursion as deep
    // as they are nested.
    static std::vector<py::object> going;
    static bool letting = false;
    going.insert(going.end(), std::make_move_iterator(listed.begin()), std::make_move_iterator(listed.end()));
    going.insert(going.end(), std::make_move_iterator(extra.begin()), std::make_move_iterator(extra.end()));
    listed.clear();
    extra.clear();
    keys.clear();
    if (letting) return;
    letting = true;
    while (!going.empty()) {
        py::object last = std::move(going.back());
        going.pop_back();
        last = py::object();  // may add to `going`
    }
    letting = false;
}

void QueueEvent(const Event& event) { Queue().push_back(event); }

std::vector<Call> TakeCalls() {
    std::vector<Event> events;
    events.swap(Queue());
    std::vector<Call> calls;
    for (const Event& event : events) {
        Held* source = Held::Find(event.source);
        if (!source) continue;
        Held* other = event.other ? Held::Find(event.other) : nullptr;
        calls.push_back({event.kind, source, source->Self(), other ? other->Self() : py::object(py::none())});
    }
    return calls;
}

void MakeCalls(std::vector<Call>& calls) {
    std::vector<Call> made;
    made.swap(calls);
    for (Call& call : made)
        if (call.kind == EventKind::Done) call.held->Finished();
    for (Call& call : made) {
        if (call.kind == EventKind::Done && !call.held->onDone.is_none())
            call.held->onDone(call.self);
        else if (call.kind == EventKind::Hit && !call.held->onHit.is_none())
            call.held->onHit(call.self, call.other);
    }
}

}  // namespace qpy
