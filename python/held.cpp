// The wrappers' holds, their notification windows and the queue of events for Python.
#include "held.h"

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
    members.Clear();
    if (--object->useCount == 0) delete object;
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

bool RegisterModuleClass(const char* name, WNDPROC procedure) {
    WNDCLASS windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = jObject::ProgInst;
    windowClass.lpszClassName = name;
    return RegisterClass(&windowClass) != 0;
}

bool Members::Keep(jRenderList* list) {
    std::vector<const jObject*> now;
    std::vector<Held*> found;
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
    bool changed = false;
    for (Held* member : found)
        if (jRenderList* own = member->MemberList()) changed |= member->members.Keep(own);
    if (now == keys) return changed;
    std::vector<py::object> kept;
    kept.reserve(found.size());
    for (Held* member : found) kept.push_back(member->Self());
    listed.swap(kept);  // the new members are held before the old ones are let go of
    keys.swap(now);
    return true;
}

void Members::Clear() {
    std::vector<py::object> gone;
    gone.swap(listed);
    gone.insert(gone.end(), extra.begin(), extra.end());
    extra.clear();
    keys.clear();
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
