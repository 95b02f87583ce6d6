// The stage and its frame loop.
#include "stage.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <unordered_map>

#include "platform/clock.h"
#include "platform/display_sdl.h"
#include "platform/keys.h"
#include "platform/snapshot.h"
#include "platform/capture/wave_capture.h"
#include "platform/wave_out.h"
#include "platform/window_display.h"
#include "sprite/sprite_group.h"
#include "sprite/sprite_image.h"
#include "sprite/stage_colors.h"
#include "actors.h"
#include "convert.h"
#include "reports.h"

namespace qpy {

namespace {

// A Stage joins a window, real or in memory, to a director and drives them for Python. The
// constructor settles display, clock and sound output before it makes the window and the director,
// and Close takes them down again. Step and Run repeat Frame and Wait; Frame pumps messages, lets
// the director draw, and then hands reports, input and calls to Python. StageProc finds its Stage
// through the window's user data, KeepHolderOf through the Stages map. Whenever a render list
// changes, KeepMembers has to follow, so that the Python holders and the shared colours match it.
const char stageClass[] = "QuarrowPythonStage";
constexpr DWORD idleWait = 20;  // ms between frames when no renderer is timed
int realStages = 0;             // stages shown in real windows: the display stays up while any is

// The constructor enters a stage once its director exists, and Close erases it while the
// director's address can still be read.
std::unordered_map<const jDirector*, Stage*>& Stages() {
    static std::unordered_map<const jDirector*, Stage*> stages;
    return stages;
}

LRESULT StageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The user data is set only after CreateWindow returns and is cleared before Close destroys
    // the window. Messages sent during either find no stage and get the default handling.
    auto* stage = reinterpret_cast<Stage*>(GetWindowLongPtr(window, GWLP_USERDATA));
    // The director is offered a message first, then the input code, then the default procedure.
    // The director is tested too, because the user data is set before the director is made.
    if (stage && stage->director && stage->director->DefWindowProc(window, message, wParam, lParam))
        return stage->director->messageResult;
    if (stage && HearInput(*stage, window, message, wParam, lParam)) return 0;
    switch (message) {
        case WM_DESTROY:
            // This only sets a flag, as the message may arrive in the middle of a frame. Frame,
            // Step and Run look at the flag, and Close does the taking down.
            if (stage) stage->windowGone = true;
            return 0;
        default:
            return DefWindowProc(window, message, wParam, lParam);
    }
}

bool RegisterStageClass() {
    // The static is initialised by the first stage; later stages reuse its result, a failure
    // included.
    static const bool registered = RegisterModuleClass(stageClass, StageProc);
    return registered;
}

std::string TemporarySoundPath() {
    static int made = 0;
    std::error_code error;
    std::filesystem::path dir = std::filesystem::temp_directory_path(error);
    if (error) dir = ".";
    // The process ID keeps programs apart and the counter keeps the stages of one program apart,
    // as in quarrow-4242-1.wav and quarrow-4242-2.wav.
    return (dir / ("quarrow-" + std::to_string(getpid()) + "-" + std::to_string(++made) + ".wav")).string();
}

// The window's view, or ValueError when it shows nothing.
DCView ViewOf(Stage& stage) {
    DCView view;
    if (!GetWindowView(stage.window, &view) || !view.top) throw py::value_error("the stage shows nothing");
    return view;
}

py::array_t<uint8_t> Palette(const PALETTEENTRY* colors) {
    py::array_t<uint8_t> out({256, 3});
    auto p = out.mutable_unchecked<2>();
    for (int i = 0; i < 256; ++i) {
        p(i, 0) = colors[i].peRed;
        p(i, 1) = colors[i].peGreen;
        p(i, 2) = colors[i].peBlue;
    }
    return out;
}

// The pictures `r` shows: its own, or its members' when it is a group (a transition too).
void CollectPictures(jRenderer* r, std::vector<jImage*>& out);

void CollectPictures(jRenderList* list, std::vector<jImage*>& out) {
    // A null list is allowed: share_colors passes one when it is given its own sprites.
    if (!list || !list->head) return;
    jRenderer* r = list->head;
    // The list is a ring whose last member leads back to head, so the end is reached when r is
    // head again. The body has to run before the test, or nothing would be visited.
    do {
        CollectPictures(r, out);
        r = r->next;
    } while (r != list->head);
}

void CollectPictures(jRenderer* r, std::vector<jImage*>& out) {
    if (auto* picture = dynamic_cast<jSpriteImage*>(r)) {
        // A picture shown by several sprites is listed once, compared by address, in the order
        // first met.
        if (picture->image && std::find(out.begin(), out.end(), picture->image) == out.end()) out.push_back(picture->image);
    } else if (auto* group = dynamic_cast<jSpriteGroup*>(r)) {
        CollectPictures(group->sprites, out);
    }
}

}  // namespace

Stage::Stage(int width, int height, py::object headlessChoice, py::object clock, py::object soundFile, const std::string& title,
             int dirtyCapacity, py::object colors, py::object autoColorChoice) {
    // Size and capacity are checked before the display, clock and sound output are touched, since
    // those are shared with other stages.
    if (width < 1 || height < 1 || width > 8192 || height > 8192) throw py::value_error("the stage is 1 to 8192 pixels wide and high");
    if (dirtyCapacity < jDirector::MinDirtyCapacity || dirtyCapacity > 32000) throw py::value_error("dirty is 3 to 32000 rectangles");
    // None: a real window when there is a display, else one in memory.
    headless = headlessChoice.is_none() ? false : headlessChoice.cast<bool>();
    if (!headless) {
        if (StartRealDisplay()) {
            ++realStages;
        } else if (headlessChoice.is_none()) {
            // Only the None choice falls back to memory; an explicit False raises instead.
            headless = true;
        } else {
            throw py::value_error("no display to show a window on (headless=True runs the stage in memory)");
        }
    }
    const std::string clockName = clock.is_none() ? (headless ? "virtual" : "real") : clock.cast<std::string>();
    if (clockName != "virtual" && clockName != "real") throw py::value_error("clock is \"virtual\" or \"real\"");
    virtualClock = clockName == "virtual";
    // A virtual clock that is already running is left alone, so a second virtual stage goes on
    // from the current time instead of setting it back to 0 under the first.
    if (virtualClock && !VirtualClockEnabled()) EnableVirtualClock(0);
    if (!virtualClock && VirtualClockEnabled()) DisableVirtualClock();
    // Offscreen, what is heard goes to a file (a temporary one unless named); in a window, to
    // the sound device unless a file is named.
    if (!soundFile.is_none()) {
        soundPath = py::str(soundFile).cast<std::string>();
    } else if (headless) {
        soundPath = TemporarySoundPath();
        soundIsTemporary = true;
    }
    // Read after the clock is chosen, so that it counts on the clock finish_sound will subtract it
    // from.
    soundSince = timeGetTime();
    if (!soundPath.empty()) {
        SetWaveCapturePath(soundPath.c_str());
        SelectWaveOutBackend("capture");
    } else {
        SelectWaveOutBackend("sdl");
    }

    if (!RegisterStageClass()) RaiseFailure("cannot register the stage's window class");
    window = CreateWindow(stageClass, title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                          jObject::ProgInst, nullptr);
    if (!window) RaiseFailure("cannot create the stage's window");
    SetWindowLongPtr(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    director = std::make_unique<jDirector>(window, dirtyCapacity);
    Stages()[director.get()] = this;
    // The default colours rather than 256 blacks, so that solids and the background can show
    // colours before any picture brings its own.
    if (colors.is_none()) {
        RGBQUAD table[256];
        director->GetDefaultColorTable(table);
        director->SetColors(table, 0, 256);
    } else {
        SetColors(colors, 0);
    }
    // A palette given by the program turns sharing off by default, since the first picture added
    // would otherwise replace it with a table made for the pictures.
    autoColors = autoColorChoice.is_none() ? colors.is_none() : autoColorChoice.cast<bool>();
    DeliverReports();
}

Stage::~Stage() {
    try {
        // Close delivers reports and so may throw a Python error. An exception leaving a
        // destructor would end the process, so it is handed to Python as unraisable instead.
        Close();
    } catch (py::error_already_set& e) {
        e.discard_as_unraisable(__func__);
    }
}

void Stage::Close() {
    // A null window marks a closed stage, so a second call, such as the destructor's after
    // close(), does nothing and does not lower realStages twice.
    if (!window) return;
    members.Clear();
    // Erased before the reset, because director.get() is the key and would be null afterwards.
    Stages().erase(director.get());
    director.reset();  // deletes the renderers nobody else holds
    // The window may already be gone if it was destroyed from outside; windowGone is set in that
    // case, but the rest of the cleanup is still needed.
    if (IsWindow(window)) {
        // With the user data cleared, the WM_DESTROY that follows no longer reaches this Stage.
        SetWindowLongPtr(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
    }
    window = nullptr;
    // Only stages in real windows were counted, so the headless test must come first. With two of
    // them, closing one leaves 1 and the display stays; closing the other reaches 0 and stops it.
    if (!headless && --realStages == 0) StopRealDisplay();
    if (soundIsTemporary) {
        // The capture is finished before its file is removed. A file the program named itself is
        // kept.
        FinishWaveCapture();
        std::remove(soundPath.c_str());
    }
    DeliverReports();
}

jDirector& Stage::Director() {
    if (!director) throw py::value_error("the stage is closed");
    return *director;
}

void Stage::Add(jRenderer* renderer) {
    jDirector& stage = Director();
    // A renderer is in one list at a time; a set renderList means that a stage or a group has it.
    if (renderer->renderList) throw py::value_error("it is on a stage or in a group already");
    stage.Add(renderer);
    StartScript(renderer);
    // The members are brought up to date before DeliverReports, which can throw when a handler
    // raises or a warning counts as an error. The renderer is on the stage by then and must be
    // held either way.
    KeepMembers();
    DeliverReports();
}

void Stage::Remove(jRenderer* renderer) {
    jDirector& stage = Director();
    // A member of a group has the group's list, not the stage's, so it is refused here even when
    // the group is on this stage.
    if (renderer->renderList != stage.renderList) throw py::value_error("it is not on this stage");
    stage.Remove(renderer);
    KeepMembers();
    DeliverReports();
}

void Stage::SetColors(py::array_t<int, py::array::c_style | py::array::forcecast> colors, int first) {
    jDirector& stage = Director();
    if (colors.ndim() != 2 || colors.shape(1) != 3 || colors.shape(0) < 1 || colors.shape(0) > 256)
        throw py::value_error("colors is 1 to 256 rows of (r, g, b)");
    // With first = 250, six rows fill entries 250 to 255 and are accepted; a seventh is refused.
    if (first < 0 || first + colors.shape(0) > 256) throw py::value_error("the colours go beyond entry 255");
    std::vector<RGBQUAD> table(size_t(colors.shape(0)));
    auto c = colors.unchecked<2>();
    // Rows come as r, g, b while RGBQUAD is laid out blue, green, red, hence columns 2, 1, 0.
    // Values are clamped rather than wrapped: 300 becomes 255 and -5 becomes 0.
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = RGBQUAD{uint8_t(std::clamp(c(i, 2), 0, 255)), uint8_t(std::clamp(c(i, 1), 0, 255)),
                           uint8_t(std::clamp(c(i, 0), 0, 255)), 0};
    stage.SetColors(table.data(), first, int(table.size()));
    DeliverReports();
}

void Stage::KeepMembers() {
    // The director is tested because a callback may have closed the stage. The colours are made
    // again only when Keep returns true, so a frame that changes no members does not pay for a new
    // table.
    if (director && members.Keep(director->renderList) && autoColors) ShareColors(director->renderList, py::list());
}

int Stage::ShareColors(jRenderList* list, py::iterable more) {
    jDirector& stage = Director();
    std::vector<jImage*> pictures;
    CollectPictures(list, pictures);
    for (py::handle item : more) {
        auto* renderer = dynamic_cast<jRenderer*>(HeldOf(item, "a sprite").object);
        if (!renderer) throw py::type_error("sprites are needed");
        CollectPictures(renderer, pictures);
    }
    // With no pictures the palette stays as it is and 0 entries are reported.
    if (pictures.empty()) return 0;
    const int used = jSetStageColors(&stage, pictures);
    // The window shows the new colours at once: its pixels are drawn in them now too, rather
    // than at the next frame.
    stage.Draw();
    stage.Display();
    return used;
}

void Stage::Pump() {
    MSG message;
    // No window is given, so the messages are not limited to this stage's own. The loop returns
    // once the queue is empty.
    while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message != WM_QUIT) DispatchMessage(&message);
    }
}

DWORD Stage::Frame() {
    // This raises when the stage is closed already. The reference must not be used after a
    // callback unless director has been tested again, since close() deletes what it refers to.
    jDirector& stage = Director();
    // Ctrl-C (or any signal with a Python handler) is heard at every frame, callbacks or not.
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    Pump();
    // The callback runs before the director's frame so that what it moves is drawn in it. It may
    // also close the stage, which the test below catches.
    if (!onFrame.is_none()) onFrame(py::cast(this));
    DWORD due = 0;
    if (director && !windowGone) {
        due = stage.Frame();
        // The recorders run after the director, so they see the frame just made.
        for (jStageRecorder* film : films) film->Frame();
        Pump();  // the notifications the frame posted, while what they name exists
    }
    ++frames;
    // The calls are taken after the second Pump, so they include what this frame's notifications
    // led to. They are made last, once members, reports and input are dealt with.
    std::vector<Call> calls = TakeCalls();
    KeepMembers();
    DeliverReports();
    DeliverInput(*this);  // what came in before the frame, then what happened in it
    MakeCalls(calls);
    return due;
}

void Stage::Wait(DWORD milliseconds) {
    // On the real clock a long wait is cut into slices, each ending with a look for signals,
    // so that Ctrl-C is heard soon even while nothing is due for seconds.
    constexpr DWORD slice = 20;
    // A wait of 50 ms becomes 20, 20 and a last 10. A wait of 20 or less skips the loop, and the
    // next Frame looks for signals. On the virtual clock the wait is made in one piece.
    while (milliseconds > slice && !VirtualClockEnabled()) {
        // A true result ends the whole wait early, so the caller goes straight on to its next
        // frame.
        if (WaitMessageTimeout(slice)) return;
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
        milliseconds -= slice;
    }
    WaitMessageTimeout(milliseconds);
}

void Stage::Step(py::handle ms) {
    Director();
    const DWORD milliseconds = DWORD(IntegerIn(ms, 0, INT32_MAX, "ms"));
    // The sum may wrap round the 32-bit clock; the signed difference below still comes out right.
    // With the clock at 0xFFFFFFFB and 10 ms asked for, end is 5 and left starts at 10. The
    // INT32_MAX limit on ms keeps that difference from turning negative.
    const DWORD end = timeGetTime() + milliseconds;
    for (;;) {
        const DWORD due = Frame();
        const int32_t left = int32_t(end - timeGetTime());
        // The test comes after the frame, so step(0) still runs one, and the last frame runs when
        // the full time has passed.
        if (left <= 0 || windowGone || !director) break;
        // The wait is cut to the time left so that the clock does not run past the end. With
        // nothing timed, step(50) on the virtual clock runs frames at 0, 20, 40 and 50 ms,
        // provided FilmWait leaves the waits unchanged.
        Wait(FilmWait(std::min<DWORD>(due ? due : idleWait, DWORD(left))));
    }
}

long long Stage::Run(py::object frameCount, py::object until) {
    Director();
    if (frameCount.is_none() && until.is_none() && headless)
        throw py::value_error("offscreen, run needs frames= or until= (it would never end)");
    // -1 stands for no limit; a limit of 0 runs no frame and returns 0.
    const long long limit = frameCount.is_none() ? -1 : IntegerIn(frameCount, 0, INT64_MAX, "frames");
    if (!until.is_none() && !PyCallable_Check(until.ptr()))
        throw py::type_error("until is called with the stage, not " + TypeName(until));
    long long ran = 0;
    while (limit < 0 || ran < limit) {
        const DWORD due = Frame();
        ++ran;
        // Tested before until, so that until is not called with a stage that closed during the
        // frame. That frame is still counted.
        if (windowGone || !director) break;
        if (!until.is_none() && until(py::cast(this)).cast<bool>()) break;
        // Leaving here skips the wait after the last frame: run(3) waits twice, not three times.
        if (limit >= 0 && ran >= limit) break;
        Wait(FilmWait(due ? due : idleWait));
    }
    return ran;
}

void KeepHolderOf(jRenderList* list) {
    if (!list) return;
    if (list->director) {  // a stage's list, or a group's on a stage: the stage keeps both
        // Close erases its entry before it deletes the director, so a list that still names that
        // director finds nothing and is passed over.
        auto found = Stages().find(list->director);
        if (found != Stages().end()) found->second->KeepMembers();
        return;
    }
    // A group that is on no stage keeps its members through its own Python object.
    if (Held* owner = Held::FindListOwner(list)) owner->members.Keep(list);
}

static jRenderer* RendererOf(py::handle object) {
    // A held object need not be a renderer, a Sound for instance, so the cast is checked and a
    // wrong one becomes a TypeError.
    auto* renderer = dynamic_cast<jRenderer*>(HeldOf(object, "a Renderer").object);
    if (!renderer) throw py::type_error("a Renderer is needed");
    return renderer;
}

void BindStage(py::module_& m) {
    py::class_<Stage> stage(m, "Stage", R"(A window turned into a stage: its director, renderers and palette.

Stage(width=640, height=480, *, headless=None, clock=None, sound_file=None, title="quarrow", dirty=64,
      colors=None, auto_colors=None)

headless: True runs in memory, False opens a real window (Error without a display), None a real
window when there is a display. clock: "virtual" (frame-exact, faster than real time; the
default offscreen) or "real". sound_file: where what is heard is written as WAV (offscreen
the default is a temporary file, read back with sound()); without it a window plays on the
sound device. colors: the first palette, rows of (r, g, b) (None: the library's default
colours). auto_colors (default: True unless colors is given): whenever the pictures on the stage
change (added, removed, a transition begun or ended), one table is made for all of them
(share_colors), so pictures of different colour tables show together in their own colours; off,
each picture added hands its own table over. Stages share one clock and one sound output: the
last one made chose them.)");
    stage
        .def(py::init<int, int, py::object, py::object, py::object, const std::string&, int, py::object, py::object>(),
             py::arg("width") = 640, py::arg("height") = 480, py::kw_only(), py::arg("headless") = py::none(),
             py::arg("clock") = py::none(), py::arg("sound_file") = py::none(), py::arg("title") = "quarrow",
             py::arg("dirty") = 64, py::arg("colors") = py::none(), py::arg("auto_colors") = py::none())
        .def("__repr__",
             [](const Stage& s) {
                 if (!s.director) return std::string("<quarrow.Stage closed>");
                 return "<quarrow.Stage " + std::to_string(s.director->width) + "x" + std::to_string(s.director->height) +
                        (s.headless ? " offscreen" : " in a window") + " frames=" + std::to_string(s.frames) +
                        " time=" + std::to_string(timeGetTime()) + ">";
             })
        .def("close", &Stage::Close, "Lets go of every renderer (those nobody else holds are deleted) and closes the window.")
        .def("__enter__", [](py::object self) { return self; })
        .def("__exit__", [](Stage& s, py::args) { s.Close(); })
        .def_property_readonly("closed", [](const Stage& s) { return s.window == nullptr || s.windowGone; },
                               "Whether it is closed (close(), the with block's end, or its window closed).")
        .def_property_readonly("headless", [](const Stage& s) { return s.headless; }, "Whether it runs in memory (offscreen).")
        .def_property_readonly("width", [](Stage& s) { return int(s.Director().width); }, "Its width in pixels.")
        .def_property_readonly("height", [](Stage& s) { return int(s.Director().height); }, "Its height in pixels.")
        .def_property_readonly("frames", [](const Stage& s) { return s.frames; }, "Frames run so far.")
        .def_property_readonly("time", [](const Stage&) { return timeGetTime(); }, "The clock, in milliseconds.")
        .def("frame", &Stage::Frame,
             "Runs one frame (and the callbacks of what happened in it); returns the milliseconds until a "
             "renderer is next due, 0 when none is timed.")
        .def("step", &Stage::Step, py::arg("ms"),
             "Moves the clock on by ms milliseconds, running every frame that comes due and one at the end.")
        .def("run", &Stage::Run, py::arg("frames") = py::none(), py::arg("until") = py::none(),
             "Runs frames, each when something is due: `frames` of them, or until until(stage) is true, or "
             "(in a window) until it is closed. Returns the number run.")
        .def_readwrite("on_frame", &Stage::onFrame, "Called with the stage at the start of every frame (what it moves is drawn in that frame), or None.")
        .def("add", [](Stage& s, py::handle r) { s.Add(RendererOf(r)); }, py::arg("renderer"),
             "Puts a renderer on the stage, which holds it from now on.")
        .def("remove", [](Stage& s, py::handle r) { s.Remove(RendererOf(r)); }, py::arg("renderer"),
             "Takes a renderer off the stage (it is not deleted while Python holds it); ValueError when it is not on it.")
        .def_property_readonly(
            "renderers",
            [](Stage& s) {
                py::list out;
                jRenderList* list = s.Director().renderList;
                // The same ring walk as in CollectPictures, with head tested first because it is
                // null on an empty stage. Renderers without a Python holder are left out.
                if (jRenderer* r = list->head) do {
                        if (Held* held = Held::Find(r)) out.append(held->Self());
                        r = r->next;
                    } while (r != list->head);
                return out;
            },
            "The renderers on the stage that Python made, in z order.")
        .def(
            "pick",
            [](Stage& s, Coord x, Coord y) -> py::object {
                Held* held = nullptr;
                // Pixel (0, 0) is asked for as (1, 1). A sprite that has no Python holder gives
                // None, even if another lies beneath it.
                if (jSprite* hit = s.Director().PickSprite(x + 1, y + 1, 1, 1)) held = Held::Find(hit);
                return held ? held->Self() : py::object(py::none());
            },
            py::arg("x"), py::arg("y"), "The topmost sprite opaque at pixel (x, y), or None.")
        .def_property(
            "background",
            [](Stage& s) {
                const RGBQUAD c = s.Director().background->color;
                return py::make_tuple(c.rgbRed, c.rgbGreen, c.rgbBlue);
            },
            [](Stage& s, std::tuple<int, int, int> c) {
                auto [r, g, b] = c;
                s.Director().background->SetColor(uint8_t(std::clamp(r, 0, 255)), uint8_t(std::clamp(g, 0, 255)),
                                                  uint8_t(std::clamp(b, 0, 255)));
                if (s.autoColors) s.ShareColors(s.Director().renderList, py::list());  // its colour in the table
                DeliverReports();
            },
            "The background's colour (r, g, b); it shows the stage palette's nearest entry (with auto_colors, "
            "the table is made again with it).")
        .def_readwrite("auto_colors", &Stage::autoColors,
                       "Whether one table for every picture on the stage is made whenever they change.")
        .def(
            "share_colors",
            [](Stage& s, py::object sprites) {
                // With sprites given, the list is null, so only their pictures count and those on
                // the stage are left out.
                const int used = sprites.is_none() ? s.ShareColors(s.Director().renderList, py::list())
                                                   : s.ShareColors(nullptr, sprites);
                DeliverReports();
                return used;
            },
            py::arg("sprites") = py::none(),
            "Gives the stage one colour table for the pictures of `sprites` (groups' members too; None: every "
            "picture on the stage): their own colours exactly when they fit, else a median cut of them all, "
            "with black, white and the background's colour; each picture draws translated into it from then "
            "on. Give it pictures before they are added (one added first may have handed its own colours "
            "over). Returns the entries it uses.")
        .def(
            "set_colors",
            [](Stage& s, py::array_t<int, py::array::c_style | py::array::forcecast> colors, int first) {
                // SetColors comes first, so an array it refuses throws and leaves auto_colors as
                // it was. Were auto_colors left on, the next change of members would replace the
                // program's colours.
                s.SetColors(colors, first);
                s.autoColors = false;
            },
            py::arg("colors"), py::arg("first") = 0,
            "Sets palette entries first... from rows of (r, g, b); pictures are drawn translated to them. The "
            "program chooses the colours from then on: auto_colors goes off.")
        .def_property_readonly(
            "colors",
            [](Stage& s) {
                PALETTEENTRY colors[256] = {};
                const RGBQUAD* table = s.Director().colorTable;
                // Without a colour table the loop does not run and all 256 entries stay black.
                for (int i = 0; table && i < 256; ++i) colors[i] = PALETTEENTRY{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0};
                return Palette(colors);
            },
            "The stage's 256 palette entries as a 256 x 3 array.")
        .def(
            "snapshot",
            [](Stage& s) {
                // Called only for its check: a closed stage raises here, before its null window is
                // used.
                s.Director();
                const DCView view = ViewOf(s);
                py::array_t<uint8_t> out({view.height, view.width, 3});
                auto p = out.mutable_unchecked<3>();
                for (int y = 0; y < view.height; ++y) {
                    // Rows lie pitch bytes apart, which need not equal the width, so each row's
                    // start is worked out from top.
                    const BYTE* row = view.top + y * view.pitch;
                    for (int x = 0; x < view.width; ++x) {
                        const PALETTEENTRY& c = view.colors[row[x]];
                        p(y, x, 0) = c.peRed;
                        p(y, x, 1) = c.peGreen;
                        p(y, x, 2) = c.peBlue;
                    }
                }
                return out;
            },
            "What the window shows, as a height x width x 3 array of RGB bytes.")
        .def(
            "snapshot_indices",
            [](Stage& s) {
                s.Director();
                const DCView view = ViewOf(s);
                py::array_t<uint8_t> out({view.height, view.width});
                auto p = out.mutable_unchecked<2>();
                // Copied row by row, because the array's rows are packed at width bytes while the
                // view's are pitch bytes apart.
                for (int y = 0; y < view.height; ++y) std::copy_n(view.top + y * view.pitch, view.width, p.mutable_data(y, 0));
                return py::make_tuple(out, Palette(view.colors));
            },
            "What the window shows as (indices, palette): height x width palette indices and the 256 x 3 colours they show.")
        .def(
            "save_png",
            [](Stage& s, py::object path) {
                s.Director();
                const std::string name = py::str(path).cast<std::string>();
                std::string problem;
                if (!SaveWindowPNG(s.window, name.c_str(), &problem)) RaiseError(name + ": " + problem, -1, "");
            },
            py::arg("path"), "Writes what the window shows as a PNG file; Error when it cannot be written.")
        .def_property_readonly("sound_file", [](const Stage& s) { return s.soundPath.empty() ? py::object(py::none()) : py::object(py::str(s.soundPath)); },
                               "The WAV file the sound is captured into, or None when it plays on the device.")
        .def(
            "finish_sound",
            [](Stage& s) -> py::object {
                if (s.soundPath.empty()) return py::none();
                const bool written = FinishWaveCapture();
                // The difference is taken as signed and held at 0, so a capture that began before
                // soundSince does not turn into a huge unsigned lead. With no capture files there
                // is no lead.
                s.soundLead = WaveCaptureFiles() > 0 ? DWORD(std::max<int32_t>(0, int32_t(WaveCaptureStart() - s.soundSince))) : 0;
                s.soundLength = timeGetTime() - s.soundSince;
                // Moved on by the length just measured rather than by reading the clock again, so
                // no time falls between two captures: from 1000 to 3500 the length is 2500 and the
                // next one starts at 3500. This comes before the error below, so a failed write
                // starts a new stretch too.
                s.soundSince += s.soundLength;
                // The capture's own message is used when it is not empty, else the file's path.
                if (!written) RaiseError(*WaveCaptureProblem() ? WaveCaptureProblem() : s.soundPath, -1, "");
                py::list files;
                const std::filesystem::path first(s.soundPath);
                for (int i = 1; i <= WaveCaptureFiles(); ++i) {
                    std::filesystem::path name = first;
                    // The first file keeps its name and later ones are numbered from 2: out.wav,
                    // out-2.wav, out-3.wav.
                    if (i > 1) name.replace_filename(first.stem().string() + "-" + std::to_string(i) + first.extension().string());
                    files.append(name.string());
                }
                return files;
            },
            "Closes the capture file(s) of what was heard and returns their names (a change of format goes on "
            "in name-2.wav..., which begins where the file before it ends); sound after this starts a new file.")
        .def_property_readonly("sound_lead", [](const Stage& s) { return s.soundLead; },
                               "The milliseconds of silence before the first file finish_sound last returned that the "
                               "file does not hold itself: 0, as the files begin at the stage's start (or the finish "
                               "before).")
        .def_property_readonly("sound_length", [](const Stage& s) { return s.soundLength; },
                               "The milliseconds the capture finish_sound last closed covered: from the stage's start (or "
                               "the finish before) to that finish, which the files hold.");
    BindInput(m, stage);
}

}  // namespace qpy
