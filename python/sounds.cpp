// Sounds and music: any file the sound table plays, heard through the mixer or the sequencer.
#include <pybind11/stl.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "actors.h"
#include "audio/audio_base.h"
#include "audio/audio_formats.h"
#include "audio/audio_wav.h"
#include "convert.h"
#include "reports.h"
#include "sources.h"

namespace qpy {

namespace {

// Sounds playing from Python, kept alive until they are done so that a sound nobody names
// any more is still heard to its end.
py::set& Playing() {
    static py::set* playing = nullptr;
    if (!playing) playing = new py::set();  // dropped with the module's lifetime
    return *playing;
}

class SoundHeld : public Held {
public:
    explicit SoundHeld(jAudio* a) : Held(a), audio(a) { audio->NotifyDone(NotifyWindow(), uint16_t(DoneMessage()), 0); }
    void Finished() override {
        if (PySet_Discard(Playing().ptr(), py::cast(this).ptr()) < 0) throw py::error_already_set();
    }
    jAudio* const audio;
    std::string source;  // the path, or "<bytes>", for repr
};

uint16_t Level(double v) { return uint16_t(std::lround(std::clamp(v, 0.0, 1.0) * 65535.0)); }

// The sound of a file or of bytes, by what its bytes show; an MP3 file without a tag shows
// nothing sure, so its name is trusted for that one kind. Error when it cannot be played.
jAudio* OpenSound(const Source& source) {
    const jAudioFormat* format = source.kind.sound;
    if (!format && !source.kind.name && !source.inMemory) {
        const jAudioFormat* named = FindAudioFormat(source.name.c_str());
        if (named && std::string(named->extension) == "MP3") format = named;
    }
    const std::string refused = std::string(jErrorText(jErrFileType)) + ":" + source.name;
    if (!format) {
        const std::string what = source.kind.name ? std::string(source.kind.name) + " data, which is no sound"
                                                  : std::string("not a sound it knows by its first bytes");
        RaiseError(refused + ": " + what, jErrFileType, "");
    }
    // Sounds are read as they play, by name: bytes are played from a copy in a file.
    const std::string path = source.inMemory ? TemporaryCopy(source, format->extension) : source.name;
    jAudio* audio = format->open(path.c_str());
    if (!audio) RaiseFailure(refused, jErrFileType);
    return audio;
}

// Plays as pygame counts: `loops` more times after the first, -1 for ever. The library counts
// the passes (0: for ever).
int LibraryLoops(py::handle loops) { return int(IntegerIn(loops, -1, 32766, "loops")) + 1; }

}  // namespace

void BindSounds(py::module_& m) {
    m.def(
        "sound_formats",
        [] {
            py::list out;
            for (const jAudioFormat& f : AudioFormats()) out.append(f.extension);
            return out;
        },
        "The file extensions Sound plays, as the library's sound table lists them.");
    m.attr("_playing") = Playing();
    py::class_<SoundHeld, Held>(m, "Sound", R"(A sound or a piece of music: WAV, AIFF, AU, MIDI and every other kind
the sound table plays, known by its first bytes whatever its name says.

Sound(file, *, on_done=None): file is a path (str or os.PathLike), bytes or a buffer, or a binary
file object; Sound.from_array(samples, rate) plays samples from memory. FileNotFoundError,
IsADirectoryError or OSError (each also a quarrow.Error) for a file that cannot be read,
quarrow.Error when it cannot be played.)")
        .def(py::init([](py::object file, py::object onDone) {
                 const Source source = SourceOf(file, "a sound");
                 TakeReports();
                 const std::string refused = std::string(jErrorText(jErrFileType)) + ":" + source.name;
                 jAudio* audio = OpenSound(source);
                 auto held = std::make_unique<SoundHeld>(audio);
                 held->source = source.name;
                 // A sampled sound's header is read now, so that a file that is no sound is
                 // refused here rather than by a play that does nothing.
                 auto* sampled = dynamic_cast<jAudioWAV*>(audio);
                 if (sampled && !sampled->format && !sampled->ReadAudioHeader(0)) RaiseFailure(refused, jErrFileType);
                 held->onDone = std::move(onDone);
                 DeliverReports();
                 return held.release();
             }),
             py::arg("file"), py::kw_only(), py::arg("on_done") = py::none())
        .def(
            "play",
            [](SoundHeld& s, py::handle loops, py::handle length) {
                const int passes = LibraryLoops(loops);
                const auto ms = uint32_t(IntegerIn(length, 0, UINT32_MAX, "length"));
                TakeReports();
                if (!s.audio->PlayAudio(ms, passes)) RaiseFailure("cannot be played");
                Playing().add(py::cast(&s));
                DeliverReports();
            },
            py::arg("loops") = 0, py::arg("length") = 0,
            "Plays it once and then `loops` times more, as pygame counts (0: once, -1: until stopped; the "
            "library's own count is loops + 1, with 0 for ever), `length` milliseconds of each pass (0: to "
            "the end), or resumes it when paused. Error when it cannot play.")
        .def("stop", [](SoundHeld& s) { s.audio->StopAudio(); }, "Stops it (nothing when it is not playing); on_done follows.")
        .def("pause", [](SoundHeld& s) { s.audio->PauseAudio(); }, "Pauses it where it is; play() goes on from there.")
        .def_property_readonly("playing", [](const SoundHeld& s) { return s.audio->audioInfo->playing != 0 && !s.audio->audioInfo->paused; },
                               "Whether it is being heard (playing and not paused).")
        .def_property_readonly("paused", [](const SoundHeld& s) { return s.audio->audioInfo->paused != 0; }, "Whether it is paused.")
        .def(
            "set_volume",
            [](SoundHeld& s, double left, py::object right) {
                TakeReports();
                if (!s.audio->SetVolume(Level(left), Level(right.is_none() ? left : right.cast<double>())))
                    RaiseFailure("the sound device has no volume control");
            },
            py::arg("left"), py::arg("right") = py::none(),
            "Sets the volume, 0.0 to 1.0 (one value for both sides); Error when the device has no volume control.")
        .def("__repr__",
             [](const SoundHeld& s) {
                 char length[32];
                 std::snprintf(length, sizeof length, "%.2f s", s.audio->trackInfo->lengthMs / 1000.0);
                 return "<quarrow.Sound " + py::repr(py::str(s.source)).cast<std::string>() + " " + length +
                        (s.audio->audioInfo->playing ? " playing>" : ">");
             })
        .def_property_readonly("length_ms", [](const SoundHeld& s) { return s.audio->trackInfo->lengthMs; },
                               "Its length in milliseconds (one pass).")
        .def_property_readonly("is_music", [](const SoundHeld& s) { return s.audio->HasObjectID("AMID"); }, "A MIDI file.")
        .def_property_readonly("rate", [](const SoundHeld& s) { return s.audio->trackInfo->samplesPerSec; },
                               "Samples per second (for music, the tempo).")
        .def_property_readonly("channels", [](const SoundHeld& s) { return s.audio->trackInfo->channels; }, "1 (mono) or 2 (stereo).")
        .def_property(
            "on_done", [](const SoundHeld& s) { return s.onDone; }, [](SoundHeld& s, py::object fn) { s.onDone = std::move(fn); },
            "Called with the sound when it has stopped (at its end, after its last loop, or by stop()).");
}

}  // namespace qpy
