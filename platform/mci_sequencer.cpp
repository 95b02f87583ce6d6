// The MCI sequencer device: a Standard MIDI File read whole at open, scheduled onto the MIDI
// synthesiser, and its samples played through wave output in a small ring of buffers that is
// refilled as each one comes back. Positions come from the clock since the output started,
// so they are exact under the virtual clock. With no wave device the music plays silently on
// the clock alone: positions move and the play ends (and notifies) on time. A long silence in
// the music (the synthesiser quiet, the next message far off) is not rendered either: the ring
// runs dry and the clock carries the play to the next message, so a file with a wrong,
// enormous delta time costs no work, and the capture keeps the silence as a gap.
// At the end of a play the synthesiser's release rings out (its notes let go, until it is
// silent, a few seconds at most) while the play itself ends, and notifies, where the tempo map
// puts its end; a sequencer closed meanwhile goes on ringing until it has died away.

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/internal/due_times.h"
#include "platform/internal/read_file.h"
#include "platform/mci_device.h"
#include "platform/midi_file.h"
#include "platform/midi_out.h"
#include "platform/midi_sequencer.h"
#include "platform/wave_out.h"
#include "platform/window.h"

namespace {

constexpr uint32_t synthRate = 44100;
constexpr uint32_t bufferFrames = 2048;  // 46 ms
constexpr int bufferCount = 4;
constexpr size_t maxFileBytes = size_t(16) << 20;
constexpr uint64_t quietBeforeSkip = 5 * synthRate;  // a reverb has died away by then
constexpr uint64_t skipAtLeast = 10 * synthRate;
constexpr uint64_t maxRelease = 4 * synthRate;  // the longest a release rings after the music
constexpr int quietPeak = 8;              // a buffer no louder than this is silence (-72 dB)

int ringing = 0;  // sequencers whose release sounds
class Sequencer;
std::vector<Sequencer*> orphans;  // closed while their release sounds
constexpr char outputClass[] = "QrwSequencerOutput";

using u128 = unsigned __int128;

uint64_t MicrosOfFrame(uint64_t frame) { return uint64_t(u128(frame) * 1000000u / synthRate); }

// Reads a regular file whole (devices and pipes are refused: they could block or never end).
MCIERROR ReadWholeFile(const char* name, std::vector<uint8_t>* bytes, std::string* problem) {
    switch (ReadFileBytes(name, maxFileBytes, true, bytes, problem)) {
        case FileRead::Read: return 0;
        case FileRead::TooLarge:
            *problem = std::string(name) + ": larger than 16 MB, too large for a MIDI file";
            return MCIERR_INVALID_FILE;
        case FileRead::OutOfMemory: return MCIERR_OUT_OF_MEMORY;
        default: return MCIERR_FILE_NOT_FOUND;
    }
}

class Sequencer final : public MciDevice {
public:
    explicit Sequencer(MCIDEVICEID id) : id(id) {}
    ~Sequencer() override {
        StopOutput();
        orphans.erase(std::remove(orphans.begin(), orphans.end(), this), orphans.end());
    }

    std::vector<std::string> Warnings() const override { return song ? song->warnings : std::vector<std::string>{}; }

    // The device is closed: the sequencer goes, unless its release still rings; then it goes
    // once that has died away.
    static void Release(Sequencer* s) {
        if (!s->lingering) {
            delete s;
            return;
        }
        s->orphan = true;
        s->notify = 0;
        orphans.push_back(s);
    }

    // Cuts every release that outlives its device (the wave backend is about to change).
    static void DropOrphans() {
        while (!orphans.empty()) delete orphans.back();
    }

    MCIERROR Load(const char* element, std::string* problem) {
        std::vector<uint8_t> bytes;
        if (MCIERROR e = ReadWholeFile(element, &bytes, problem)) return e;
        song = std::make_unique<MidiSong>();
        std::string why;
        if (!ReadMidiFile(bytes.data(), bytes.size(), song.get(), &why)) {
            *problem = std::string(element) + ": " + why;
            return MCIERR_INVALID_FILE;
        }
        synth = CurrentMidiSynthDriver()->Create(synthRate, &why);
        if (!synth) {
            *problem = why;
            return MCIERR_SEQ_NOMIDIPRESENT;
        }
        sequencer = std::make_unique<MidiSequencer>(*song, *synth, synthRate);
        return 0;
    }

    MCIERROR Command(UINT command, DWORD flags, DWORD_PTR param) override {
        MCIERROR result;
        switch (command) {
            case MCI_PLAY: return Play(flags, reinterpret_cast<MCI_PLAY_PARMS*>(param));
            case MCI_PAUSE: result = Pause(); break;
            case MCI_RESUME: result = Resume(); break;
            case MCI_STOP: result = Stop(); break;
            case MCI_SEEK: result = Seek(flags, reinterpret_cast<MCI_SEEK_PARMS*>(param)); break;
            case MCI_SET: result = Set(flags, reinterpret_cast<MCI_SET_PARMS*>(param)); break;
            case MCI_STATUS: result = Status(flags, reinterpret_cast<MCI_STATUS_PARMS*>(param)); break;
            default: return MCIERR_UNRECOGNIZED_COMMAND;
        }
        if (result == 0 && (flags & MCI_NOTIFY) && param)
            PostMciNotify(reinterpret_cast<MCI_GENERIC_PARMS*>(param)->dwCallback, MCI_NOTIFY_SUCCESSFUL, id);
        return result;
    }

private:
    enum class Mode { Stopped, Playing, Paused };

    struct Buffer {
        WAVEHDR header{};
        std::array<int16_t, 2 * bufferFrames> samples{};
        bool last = false;  // holds the play's last frame
    };

    uint64_t Length() const { return song ? song->lengthMicros : 0; }

    // Where the music is now, in microseconds.
    uint64_t Now() const {
        if (mode != Mode::Playing) return position;
        uint64_t p = startMicros + uint64_t(DWORD(timeGetTime() - startClock)) * 1000;
        if (waveOut && !skipping) p = std::min(p, MicrosOfFrame(sequencer->Frame()));  // never ahead of what was made
        return std::min(p, playTo);
    }

    MCIERROR Play(DWORD flags, MCI_PLAY_PARMS* record) {
        if (!song) return MCIERR_FILENAME_REQUIRED;
        if ((flags & (MCI_FROM | MCI_TO | MCI_NOTIFY)) && !record) return MCIERR_NULL_PARAMETER_BLOCK;
        const uint64_t from = (flags & MCI_FROM) ? uint64_t(record->dwFrom) * 1000 : Now();
        // A play that would end past the song ends with it.
        const uint64_t to = (flags & MCI_TO) ? std::min(uint64_t(record->dwTo) * 1000, Length()) : Length();
        // A song of no length plays too: it ends (and notifies) at once.
        if (from > Length() || from > to || (from == to && Length() != 0)) return MCIERR_OUTOFRANGE;
        notify = (flags & MCI_NOTIFY) ? record->dwCallback : 0;  // an earlier one is dropped
        playTo = to;
        mode = Mode::Playing;
        StartOutput(from);
        return 0;
    }

    MCIERROR Pause() {
        if (mode == Mode::Playing) {
            position = Now();
            StopOutput();
            mode = Mode::Paused;
        }
        return 0;
    }

    MCIERROR Resume() {
        if (mode == Mode::Paused) {
            mode = Mode::Playing;
            StartOutput(position);
        }
        return 0;
    }

    MCIERROR Stop() {
        if (mode == Mode::Playing) position = Now();
        StopOutput();
        mode = Mode::Stopped;
        notify = 0;
        return 0;
    }

    MCIERROR Seek(DWORD flags, MCI_SEEK_PARMS* record) {
        if (!song) return MCIERR_FILENAME_REQUIRED;
        const DWORD which = flags & (MCI_TO | MCI_SEEK_TO_START | MCI_SEEK_TO_END);
        if (which == 0) return MCIERR_MISSING_PARAMETER;
        if (which != MCI_TO && which != MCI_SEEK_TO_START && which != MCI_SEEK_TO_END) return MCIERR_FLAGS_NOT_COMPATIBLE;
        if (which == MCI_TO && !record) return MCIERR_NULL_PARAMETER_BLOCK;
        const uint64_t target = which == MCI_TO ? uint64_t(record->dwTo) * 1000 : which == MCI_SEEK_TO_START ? 0 : Length();
        if (target > Length()) return MCIERR_OUTOFRANGE;
        if (mode != Mode::Playing) {
            position = target;
            return 0;
        }
        // A play goes on from the new position; past its end it has ended.
        if (target >= playTo)
            Finish();
        else
            StartOutput(target);
        return 0;
    }

    MCIERROR Set(DWORD flags, MCI_SET_PARMS* record) {
        if (flags & ~(MCI_NOTIFY | MCI_WAIT | MCI_SET_TIME_FORMAT | MCI_SET_ON | MCI_SET_OFF)) return MCIERR_UNSUPPORTED_FUNCTION;
        if ((flags & MCI_SET_ON) && (flags & MCI_SET_OFF)) return MCIERR_FLAGS_NOT_COMPATIBLE;
        if (flags & MCI_SET_TIME_FORMAT) {
            if (!record) return MCIERR_NULL_PARAMETER_BLOCK;
            if (record->dwTimeFormat != MCI_FORMAT_MILLISECONDS) return MCIERR_BAD_TIME_FORMAT;
        }
        // ON or OFF with nothing named to switch changes nothing.
        return 0;
    }

    MCIERROR Status(DWORD flags, MCI_STATUS_PARMS* record) {
        if (!record) return MCIERR_NULL_PARAMETER_BLOCK;
        if (!(flags & MCI_STATUS_ITEM)) return MCIERR_MISSING_PARAMETER;
        switch (record->dwItem) {
            case MCI_STATUS_MODE:
                record->dwReturn = mode == Mode::Playing ? MCI_MODE_PLAY : mode == Mode::Paused ? MCI_MODE_PAUSE : MCI_MODE_STOP;
                return 0;
            case MCI_STATUS_READY: record->dwReturn = TRUE; return 0;
            case MCI_STATUS_TIME_FORMAT: record->dwReturn = MCI_FORMAT_MILLISECONDS; return 0;
            case MCI_SEQ_STATUS_PORT: record->dwReturn = 0; return 0;  // MIDI output device 0
            default: break;
        }
        if (!song) return MCIERR_FILENAME_REQUIRED;
        switch (record->dwItem) {
            case MCI_STATUS_LENGTH: record->dwReturn = DWORD(Length() / 1000); return 0;
            case MCI_STATUS_POSITION: record->dwReturn = DWORD(Now() / 1000); return 0;
            case MCI_STATUS_NUMBER_OF_TRACKS: record->dwReturn = 1; return 0;
            case MCI_SEQ_STATUS_TEMPO:
                // Beats per minute where the music is now; frames per second for SMPTE files.
                if (song->smpte)
                    record->dwReturn = DWORD(song->framesPerSecond);
                else
                    record->dwReturn = DWORD((60000000ull + song->TempoAt(Now()) / 2) / song->TempoAt(Now()));
                return 0;
            case MCI_SEQ_STATUS_DIVTYPE:
                record->dwReturn = !song->smpte ? MCI_SEQ_DIV_PPQN
                                   : song->framesPerSecond == 24 ? MCI_SEQ_DIV_SMPTE_24
                                   : song->framesPerSecond == 25 ? MCI_SEQ_DIV_SMPTE_25
                                   : song->framesPerSecond == 29 ? MCI_SEQ_DIV_SMPTE_30DROP
                                                                 : MCI_SEQ_DIV_SMPTE_30;
                return 0;
            default: return MCIERR_UNSUPPORTED_FUNCTION;
        }
    }

    // Output.

    static LRESULT OutputProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message != MM_WOM_DONE) return DefWindowProc(window, message, wParam, lParam);
        auto* self = reinterpret_cast<Sequencer*>(GetWindowLongPtr(window, GWLP_USERDATA));
        if (self && reinterpret_cast<HWAVEOUT>(wParam) == self->waveOut) self->Played(reinterpret_cast<WAVEHDR*>(lParam));
        return 0;
    }

    static void SilentEnd(void* self) {
        auto* s = static_cast<Sequencer*>(self);
        s->dueID = 0;
        s->Finish();
    }

    // Starts sounding from `from` up to `playTo`.
    void StartOutput(uint64_t from) {
        StopOutput();
        ended = false;
        sequencer->Locate(from);
        startMicros = from;
        startFrame = sequencer->Frame();
        startClock = timeGetTime();
        endFrame = sequencer->FrameAt(playTo);
        if (OpenWave()) {
            for (Buffer& b : buffers)
                if (!Fill(b)) break;
            if (queued == 0) Finish();  // nothing to play (the end is right here), or the device failed
            return;
        }
        // No wave device: the clock alone carries the music to its end.
        const uint64_t ms = (playTo - from + 999) / 1000;
        dueID = RegisterDueTime(startClock + DWORD(std::min<uint64_t>(ms, 0x7FFFFFFF)), &Sequencer::SilentEnd, this);
    }

    bool OpenWave() {
        static const bool registered = [] {
            WNDCLASS wc{};
            wc.lpfnWndProc = &Sequencer::OutputProc;
            wc.lpszClassName = outputClass;
            RegisterClass(&wc);
            return true;
        }();
        (void)registered;
        outputWindow = CreateWindow(outputClass, "", WS_DISABLED, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        if (!outputWindow) return false;
        SetWindowLongPtr(outputWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, synthRate, synthRate * 4, 4, 16, 0};
        UINT result = waveOutGetNumDevs() == 0
                          ? MMSYSERR_NODRIVER
                          : waveOutOpen(&waveOut, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(outputWindow), 0, CALLBACK_WINDOW);
        if (result != MMSYSERR_NOERROR) {
            if (result != MMSYSERR_NODRIVER) OutputDebugString("sequencer: the wave device cannot be opened; playing silently");
            waveOut = nullptr;
            DestroyWindow(outputWindow);
            outputWindow = nullptr;
            return false;
        }
        return true;
    }

    // Renders the next piece into `b` and queues it; false when the play and its release have
    // all been made.
    bool Fill(Buffer& b) {
        const uint64_t frame = sequencer->Frame();
        uint32_t frames = bufferFrames;
        b.last = false;
        if (frame >= endFrame) {
            if (!releasing) return false;
            RenderRelease(b.samples.data());
        } else {
            const uint64_t next = std::min(sequencer->NextEventFrame(), endFrame);
            if (quietFrames >= quietBeforeSkip && next - frame >= skipAtLeast) {
                skipping = true;  // the ring runs dry; then the clock goes on to `next`
                return false;
            }
            frames = uint32_t(std::min<uint64_t>(bufferFrames, endFrame - frame));
            sequencer->Render(b.samples.data(), frames);
            quietFrames = synth->Sounding() ? 0 : quietFrames + frames;
            if (frame + frames >= endFrame) {
                b.last = true;
                StartRelease();
            }
        }
        ApplyVolume(b.samples.data(), frames);
        b.header = WAVEHDR{};
        b.header.lpData = reinterpret_cast<char*>(b.samples.data());
        b.header.dwBufferLength = frames * 4;
        if (waveOutPrepareHeader(waveOut, &b.header, sizeof b.header) != MMSYSERR_NOERROR ||
            waveOutWrite(waveOut, &b.header, sizeof b.header) != MMSYSERR_NOERROR) {
            failed = true;
            return false;
        }
        ++queued;
        return true;
    }

    static void ApplyVolume(int16_t* samples, uint32_t frames) {
        const DWORD volume = MidiOutCurrentVolume();
        if (volume == 0xFFFFFFFF) return;
        // 0xFFFF is full volume, as for wave output.
        auto gainOf = [](DWORD v) { return v == 0xFFFF ? 65536 : int32_t(v); };
        const int32_t gain[2] = {gainOf(volume & 0xFFFF), gainOf(volume >> 16)};
        for (uint32_t i = 0; i < 2 * frames; ++i) samples[i] = int16_t((int32_t(samples[i]) * gain[i & 1]) >> 16);
    }

    // The notes let go and the synthesiser renders on, with no further message, until it is
    // quiet: the music does not stop dead at its last event.
    void StartRelease() {
        if (releasing || !synth->Sounding()) return;  // nothing sounds on: nothing to ring out
        for (uint8_t channel = 0; channel < 16; ++channel) {
            synth->Send(uint8_t(0xB0 | channel), 64, 0);   // sustain off
            synth->Send(uint8_t(0xB0 | channel), 123, 0);  // all notes off (they release)
        }
        releasing = true;
        releaseFrames = 0;
        if (!lingering) ++ringing;
        lingering = true;
    }

    void StopRelease() { releasing = false; }

    // One buffer of the release; the last one, when it is cut at the longest release, fades out.
    void RenderRelease(int16_t* out) {
        synth->Render(out, bufferFrames);
        releaseFrames += bufferFrames;
        int peak = 0;
        for (uint32_t i = 0; i < 2 * bufferFrames; ++i) peak = std::max(peak, std::abs(int(out[i])));
        if (releaseFrames >= maxRelease) {
            for (uint32_t i = 0; i < bufferFrames; ++i) {
                const int32_t gain = int32_t(bufferFrames - i);
                out[2 * i] = int16_t(out[2 * i] * gain / int32_t(bufferFrames));
                out[2 * i + 1] = int16_t(out[2 * i + 1] * gain / int32_t(bufferFrames));
            }
            StopRelease();
        } else if (!synth->Sounding() && peak <= quietPeak) {
            StopRelease();
        }
    }

    // The play has ended where the tempo map puts it: said now, while the release rings on.
    void EndOfPlay() {
        if (ended) return;
        ended = true;
        position = playTo;
        mode = Mode::Stopped;
        const DWORD_PTR target = notify;
        notify = 0;
        PostMciNotify(target, MCI_NOTIFY_SUCCESSFUL, id);
    }

    static void Reap(void* self) {
        auto* s = static_cast<Sequencer*>(self);
        s->dueID = 0;
        delete s;
    }

    void Played(WAVEHDR* header) {
        if (queued > 0) --queued;
        Buffer* b = nullptr;
        for (Buffer& candidate : buffers)
            if (&candidate.header == header) b = &candidate;
        if (b) {
            waveOutUnprepareHeader(waveOut, header, sizeof *header);
            if (b->last) EndOfPlay();
            if (!skipping) Fill(*b);
        }
        if (queued > 0) return;
        if (orphan) {
            // Closed while its release rang: it goes now that the release is over, from the
            // message loop rather than from inside its own window's procedure.
            StopRelease();
            if (!dueID) dueID = RegisterDueTime(timeGetTime(), &Sequencer::Reap, this);
            return;
        }
        if (skipping && !failed)
            SkipSilence();
        else
            Finish();
    }

    // The clock time at which a frame of this output plays.
    DWORD ClockAt(uint64_t frame) const {
        const uint64_t ms = (frame > startFrame ? frame - startFrame : 0) * 1000 / synthRate;
        return startClock + DWORD(ms);
    }

    // Everything before the next message is silence: nothing is made until its time.
    void SkipSilence() {
        const uint64_t target = std::min(sequencer->NextEventFrame(), endFrame);
        dueID = RegisterDueTime(ClockAt(target), &Sequencer::SilenceOver, this);
    }

    static void SilenceOver(void* self) {
        auto* s = static_cast<Sequencer*>(self);
        s->dueID = 0;
        s->skipping = false;
        s->quietFrames = 0;
        const uint64_t target = std::min(s->sequencer->NextEventFrame(), s->endFrame);
        s->sequencer->Skip(target - std::min(target, s->sequencer->Frame()));
        for (Buffer& b : s->buffers)
            if (!s->Fill(b)) break;
        if (s->queued == 0) s->Finish();
    }

    void StopOutput() {
        StopRelease();
        if (lingering) --ringing;
        lingering = false;
        if (dueID) CancelDueTime(dueID);
        dueID = 0;
        if (waveOut) {
            waveOutReset(waveOut);
            for (Buffer& b : buffers)
                if (b.header.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(waveOut, &b.header, sizeof b.header);
            waveOutClose(waveOut);
            waveOut = nullptr;
        }
        if (outputWindow) DestroyWindow(outputWindow);  // with it go its stale completions
        outputWindow = nullptr;
        queued = 0;
        failed = false;
        skipping = false;
        quietFrames = 0;
    }

    // The play (and its release) reached its end, or the device failed under it.
    void Finish() {
        const bool failure = failed;
        StopOutput();
        if (ended) return;  // said when its last frame played
        if (!failure) position = playTo;
        mode = Mode::Stopped;
        const DWORD_PTR target = notify;
        notify = 0;
        PostMciNotify(target, failure ? MCI_NOTIFY_FAILURE : MCI_NOTIFY_SUCCESSFUL, id);
    }

    MCIDEVICEID id;
    std::unique_ptr<MidiSong> song;
    std::unique_ptr<MidiSynth> synth;
    std::unique_ptr<MidiSequencer> sequencer;
    Mode mode = Mode::Stopped;
    uint64_t position = 0;  // microseconds, while not playing
    uint64_t playTo = 0;
    DWORD_PTR notify = 0;

    HWAVEOUT waveOut = nullptr;
    HWND outputWindow = nullptr;
    std::array<Buffer, bufferCount> buffers;
    int queued = 0;
    bool failed = false;  // a buffer could not be queued
    bool skipping = false;  // in a long silence: the ring runs dry, then waits for the clock
    uint64_t quietFrames = 0;  // frames made since the synthesiser last sounded
    uint64_t startFrame = 0;   // the frame the output started with
    unsigned dueID = 0;
    uint64_t startMicros = 0;
    DWORD startClock = 0;
    uint64_t endFrame = 0;
    bool releasing = false;  // rendering the release after the play's last frame
    bool lingering = false;  // the release is made or still playing: output past the play's end
    uint64_t releaseFrames = 0;
    bool ended = false;      // the play's end has been said
    bool orphan = false;     // the device was closed while the release rang
};

// What MCI holds: closing it lets the sequencer's release ring out.
class SequencerHandle final : public MciDevice {
public:
    explicit SequencerHandle(std::unique_ptr<Sequencer> s) : sequencer(s.release()) {}
    ~SequencerHandle() override { Sequencer::Release(sequencer); }
    SequencerHandle(const SequencerHandle&) = delete;
    SequencerHandle& operator=(const SequencerHandle&) = delete;
    MCIERROR Command(UINT command, DWORD flags, DWORD_PTR param) override { return sequencer->Command(command, flags, param); }
    std::vector<std::string> Warnings() const override { return sequencer->Warnings(); }

private:
    Sequencer* sequencer;
};

}  // namespace

std::unique_ptr<MciDevice> OpenSequencerDevice(MCIDEVICEID id, const char* element, MCIERROR* error,
                                               std::string* problem) {
    auto device = std::unique_ptr<Sequencer>(new (std::nothrow) Sequencer(id));
    if (!device) {
        *error = MCIERR_OUT_OF_MEMORY;
        return nullptr;
    }
    if (element) {
        if (MCIERROR e = device->Load(element, problem)) {
            *error = e;
            OutputDebugString(("sequencer: " + *problem).c_str());
            return nullptr;
        }
    }
    std::unique_ptr<MciDevice> handle(new (std::nothrow) SequencerHandle(std::move(device)));
    if (!handle) *error = MCIERR_OUT_OF_MEMORY;
    return handle;
}

bool MciSequencerRinging() { return ringing > 0; }

void DropRingingSequencers() { Sequencer::DropOrphans(); }
