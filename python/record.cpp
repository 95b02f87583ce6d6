/*
 * Adds film making to the Python Stage class. Stage.record checks its arguments and builds a
 * Recording, which starts a recorder on the stage's director and enters it in the stage's list of
 * films. Stopping finishes the stage's sound capture and gives its file to the recorder to write
 * with the picture; a with block that raised abandons the recorder instead. The list holds bare
 * pointers, so on each of these ways the recorder is taken off it before it is destroyed.
 */
#include "record.h"

#include <algorithm>
#include <memory>
#include <string>

#include "platform/capture/wave_capture.h"
#include "platform/clock.h"
#include "render/stage_recorder.h"
#include "reports.h"
#include "stage.h"

namespace qpy {
namespace {

// One film of one stage, from record() to stop() (or the end of its with block).
class Recording {
public:
    Recording(py::object stageObject, const std::string& path, const VideoOutSettings& settings)
        : stageObject(stageObject), stage(&stageObject.cast<Stage&>()), path(path) {
        recorder = std::make_unique<jStageRecorder>(stage->Director());
        if (!recorder->Start(path.c_str(), settings)) RaiseError(path + ": " + recorder->Problem(), -1, "");
        started = timeGetTime();
        // Entered last, once the recorder has started: a constructor that throws never runs
        // ~Recording, so a pointer entered earlier would stay in films after its recorder was
        // freed.
        stage->films.push_back(recorder.get());
    }
    // For a recording dropped without being stopped; after Stop or Abandon the recorder is null
    // and Detach does nothing.
    ~Recording() { Detach(); }

    // Ends the film: its sound is what the stage's capture heard meanwhile (finish_sound
    // closes that file). Returns the film's name.
    std::string Stop() {
        if (!recorder) throw py::value_error("the recording of " + path + " has stopped already");
        // Must come before the move below, since Detach finds the entry in films by the pointer
        // that recorder still holds.
        Detach();
        // From here the recording counts as stopped, even if writing fails: a second Stop raises
        // ValueError, and the local pointer frees the recorder on every way out.
        std::unique_ptr<jStageRecorder> film = std::move(recorder);
        std::string sound;
        int32_t soundStart = 0;
        if (!stage->soundPath.empty() && film->Recording()) {
            py::object files = stageObject.attr("finish_sound")();
            if (!files.is_none() && py::len(files) > 0 && WaveCaptureFiles() > 0) {
                sound = py::str(files[py::int_(0)]);
                // Where the sound begins relative to the film, signed: a capture begun 500 ms
                // before the film gives -500.
                soundStart = int32_t(WaveCaptureStart() - started);
            }
        }
        if (!film->Stop(sound.empty() ? nullptr : sound.c_str(), soundStart)) RaiseError(path + ": " + film->Problem(), -1, "");
        // Saved before the recorder goes at the end of this method, so that frames still answers
        // afterwards.
        frames = film->Frames();
        return path;
    }

    // Leaves the film unfinished: its file is removed.
    void Abandon() {
        Detach();
        recorder.reset();
    }

    // The live count while recording, then the one Stop saved; 0 after Abandon, which saves none.
    long Frames() const { return recorder ? recorder->Frames() : frames; }
    const std::string& Path() const { return path; }

private:
    void Detach() {
        if (recorder) std::erase(stage->films, recorder.get());
    }

    py::object stageObject;  // keeps the stage while its film is made
    // Points into stageObject, whose reference keeps it valid.
    Stage* stage;
    std::string path;
    std::unique_ptr<jStageRecorder> recorder;
    DWORD started = 0;
    long frames = 0;
};

}  // namespace

void BindRecord(py::module_& m) {
    py::class_<Recording>(m, "Recording", R"(A film of a stage being made (Stage.record): a context manager whose
end writes the film, or removes it when the block raised.)")
        .def("__enter__", [](py::object self) { return self; })
        .def("__exit__",
             [](Recording& r, py::object type, py::object, py::object) {
                 // Python passes None as the type when the block ended without an exception.
                 if (type.is_none()) r.Stop();
                 else r.Abandon();
                 // False lets an exception from the block go on to the caller.
                 return false;
             })
        .def("stop", &Recording::Stop, "Writes the film with the sound heard since record() and returns its name.")
        .def_property_readonly("frames", &Recording::Frames, "Frames taken so far.")
        .def_property_readonly("path", &Recording::Path, "The film's file.");
    // Borrows the class already registered in the module so that a method can be added to it;
    // Stage must be bound by then, or the attribute lookup raises.
    auto stage = py::reinterpret_borrow<py::class_<Stage>>(m.attr("Stage"));
    stage.def(
        "record",
        [](py::object self, py::object name, int fps, py::object size, py::object quality) {
            // os.fspath takes path objects as well as strings and raises TypeError for what is
            // neither.
            const std::string path = py::str(py::module_::import("os").attr("fspath")(name));
            VideoOutSettings settings;
            // The arguments are checked before the Recording is made, so a bad one starts no film.
            if (fps < 1 || fps > 1000) throw py::value_error("fps is 1 to 1000, not " + std::to_string(fps));
            settings.fps = fps;
            if (!size.is_none()) {
                const auto wh = size.cast<std::pair<int, int>>();
                if (wh.first < 1 || wh.second < 1 || wh.first > 8192 || wh.second > 8192)
                    throw py::value_error("size is (width, height), each 1 to 8192");
                settings.width = wh.first;
                settings.height = wh.second;
            }
            if (!quality.is_none()) {
                settings.quality = quality.cast<int>();
                if (settings.quality < 0 || settings.quality > 63) throw py::value_error("quality is a rate factor of 0 to 63");
            }
            return std::make_unique<Recording>(self, path, settings);
        },
        py::arg("path"), py::arg("fps") = 30, py::arg("size") = py::none(), py::arg("quality") = py::none(),
        R"(Records the stage as a film, by the name's extension: .mp4 (H.264, AAC), .webm (VP9, Opus), .mkv,
.mov, .gif (the stage's own colours) or .avi (RLE8 and PCM, as the library reads). Frame k is the
window at k / fps seconds of the stage's clock after this call; the sound is what the stage's
capture hears (a stage whose sound plays on the device records none). Use it in a with block:

    with stage.record("film.mp4", fps=30):
        stage.step(5000)

size=(width, height) scales the picture of .mp4/.webm/.mkv/.mov films (whole factors stay
sharp), quality is the encoder's rate factor. Stopping finishes the stage's sound capture as
finish_sound() does.)");
}

}  // namespace qpy
