// jAudioMIDI: MIDI files played through the MCI sequencer, a pass at a time, with loops.
#include "audio/audio_midi.h"

#include <new>
#include <string>

#include "platform/gdi.h"
#include "platform/mci.h"
#include "platform/midi_out.h"
#include "platform/midi_synth.h"
#include "platform/mmio.h"
#include "platform/window.h"

namespace {

constexpr char midiClass[] = "jAudioMIDI";
constexpr DWORD setNoFormat = 0x4003;  // MCI_SET_OFF | MCI_WAIT | MCI_NOTIFY: selects no time format

// The MIDI output device the capabilities and the volume are taken from: the sequencer plays
// on the one synthesiser, which the mapper names whatever MCI device ID the sequencer has.
constexpr UINT midiDevice = MIDI_MAPPER;

// Asks the sequencer for one number and waits for it. A failed command gives 0, which callers
// cannot tell from a real 0.
DWORD Status(MCIDEVICEID device, DWORD item) {
    MCI_STATUS_PARMS status{};
    status.dwItem = item;
    if (mciSendCommand(device, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&status)) != 0) return 0;
    return DWORD(status.dwReturn);
}

}  // namespace

jAudioMIDI::jAudioMIDI()
    : fileName(nullptr), loopCount(0), deviceOpen(0), window(nullptr), startPosition(0), playLength(0) {
    SetObjectID("AMID");
    info.numTracks = 0;
    const UINT devices = midiOutGetNumDevs();
    info.numDevices = int16_t(devices > 32767 ? 32767 : devices);
    // numDevices stays 0, which makes ReadAudioHeader and PlayAudio refuse.
    if (devices == 0) return;

    // Probe the sequencer and the MIDI output, and leave nothing open.
    MCI_OPEN_PARMS open{};
    open.lpstrDeviceType = "sequencer";
    if (mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE, reinterpret_cast<DWORD_PTR>(&open)) != 0) return;
    info.deviceID = int16_t(open.wDeviceID);

    MIDIOUTCAPS caps{};
    if (midiOutGetDevCaps(midiDevice, &caps, sizeof caps) == MMSYSERR_NOERROR) {
        // The format fields carry the synthesiser's capabilities here, not a sample format:
        // technology, channel mask and voices.
        info.samplesPerSec = caps.wTechnology;
        info.bitsPerSample = int16_t(caps.wChannelMask);
        info.channels = int16_t(caps.wVoices);
        if (caps.dwSupport & MIDICAPS_VOLUME) info.flags |= 1;
        if (caps.dwSupport & MIDICAPS_LRVOLUME) info.flags |= 2;
    }
    info.volumeLeft = info.volumeRight = 0;
    if (info.flags & 1) {
        DWORD volume = 0;
        midiOutGetVolume(midiDevice, &volume);
        // The low word is the left side and the high word the right: 0x8000FFFF is left 0xFFFF,
        // right 0x8000. Without separate control the low word serves both.
        info.volumeLeft = uint16_t(volume & 0xFFFF);
        info.volumeRight = (info.flags & 2) ? uint16_t(volume >> 16) : info.volumeLeft;
    }
    info.position = 0;
    mciSendCommand(open.wDeviceID, MCI_CLOSE, 0, 0);
}

jAudioMIDI::~jAudioMIDI() {
    // StopAudio clears deviceOpen through CloseSequencer, so the sequencer is not closed a second
    // time below.
    if (audioInfo->playing) StopAudio();
    // A sequencer opened by ReadAudioHeader alone is closed here too.
    if (deviceOpen) CloseSequencer();
}

// Only records the name; the file is not touched until ReadAudioHeader, so 1 says nothing about
// whether it exists. The string must outlive its use there. The track count of 1 is what tells the
// other methods that a file was given.
int jAudioMIDI::Open(const char* name) {
    fileName = name;
    audioInfo->numTracks = 1;
    return 1;
}

void jAudioMIDI::CloseSequencer() {
    // Only an open sequencer is closed: its ID may name another device by now.
    if (deviceOpen) mciSendCommand(MCIDEVICEID(uint16_t(audioInfo->deviceID)), MCI_CLOSE, 0, 0);
    deviceOpen = 0;
}

// Music that cannot play for want of a synthesiser says so, once: no user could guess that a
// SoundFont is missing from silence alone.
void jAudioMIDI::ReportNoSynth() {
    std::string problem;
    if (audioInfo->numDevices != 0 || audioInfo->numTracks != 1 || reportedNoSynth) return;
    // The device count dates from construction; if the driver has become available since, there is
    // nothing to report.
    if (CurrentMidiSynthDriver()->Available(&problem)) return;
    reportedNoSynth = true;
    Error(jErrFileOpen, problem.c_str());
}

// Opens the sequencer on the file and leaves it open for PlayAudio; further calls return 1 at once
// while it is open. When the open command fails it returns 0 without a report, and OpenMIDIFile
// words the error. The track record is reused: samplesPerSec holds the tempo, lengthSamples the
// division type and channels the port.
int jAudioMIDI::ReadAudioHeader(uint32_t) {
    if (audioInfo->numDevices == 0 || audioInfo->numTracks != 1) {
        ReportNoSynth();
        return 0;
    }
    if (deviceOpen) return 1;
    if (!fileName) return 0;

    MCI_OPEN_PARMS open{};
    open.lpstrDeviceType = "sequencer";
    open.lpstrElementName = fileName;
    if (mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open)) != 0) return 0;
    const MCIDEVICEID device = open.wDeviceID;
    // The ID is kept in 16 signed bits, so each use goes through uint16_t first: 40000 is stored
    // as -25536 and would otherwise come back sign-extended as another ID.
    audioInfo->deviceID = int16_t(device);
    // A file that breaks the rules a little plays; what was skipped to play it is said once.
    if (!warned) {
        warned = true;
        for (const std::string& repair : MciLastOpenWarnings()) Warning(jErrFileType, (std::string(fileName) + ": " + repair).c_str());
    }

    MCI_SET_PARMS set{};
    // MCI_STATUS_LENGTH answers in the time format in force. The length in the sequencer's initial
    // format is therefore taken before milliseconds are selected; the other way round both lengths
    // would be milliseconds.
    mciSendCommand(device, MCI_SET, setNoFormat, reinterpret_cast<DWORD_PTR>(&set));
    trackInfo->lengthBytes = Status(device, MCI_STATUS_LENGTH);
    set = MCI_SET_PARMS{};
    set.dwTimeFormat = MCI_FORMAT_MILLISECONDS;
    mciSendCommand(device, MCI_SET, MCI_SET_TIME_FORMAT | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&set));
    trackInfo->lengthMs = Status(device, MCI_STATUS_LENGTH);
    trackInfo->bitsPerSample = 0;
    trackInfo->samplesPerSec = Status(device, MCI_SEQ_STATUS_TEMPO);
    trackInfo->lengthSamples = Status(device, MCI_SEQ_STATUS_DIVTYPE);
    trackInfo->channels = int16_t(Status(device, MCI_SEQ_STATUS_PORT));
    soundSource.Set("MIDI", 0, "Standard MIDI File");
    deviceOpen = 1;
    return 1;
}

int jAudioMIDI::WriteAudioHeader(jTrackInfo*) {
    Error(jErrNotImplemented, nullptr);
    return 0;
}

int32_t jAudioMIDI::ReadAudio(void*, uint32_t) {
    Error(jErrNotImplemented, nullptr);
    return 0;
}

int32_t jAudioMIDI::WriteAudio(void*, uint32_t) {
    Error(jErrNotImplemented, nullptr);
    return 0;
}

// Milliseconds for jTimeMilliseconds; the other two time bases keep the sequencer's format.
void jAudioMIDI::SetTimeFormat() {
    const MCIDEVICEID device = MCIDEVICEID(uint16_t(audioInfo->deviceID));
    MCI_SET_PARMS set{};
    switch (audioInfo->timeBase) {
        case jTimeMilliseconds:
            set.dwTimeFormat = MCI_FORMAT_MILLISECONDS;
            mciSendCommand(device, MCI_SET, MCI_SET_TIME_FORMAT | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&set));
            break;
        case jTimeSamples:
        case jTimeBytes: mciSendCommand(device, MCI_SET, setNoFormat, reinterpret_cast<DWORD_PTR>(&set)); break;
        default: break;
    }
}

// MCI_PLAY from the start of the pass, to its end if it has a length, notifying the window.
int jAudioMIDI::StartPass() {
    // The command returns without waiting for the music; the notification sent to the window at
    // the end of the pass is what leads to DonePlay. With a start of 5000 and a length of 3000 the
    // pass runs from 5000 to 8000; a length of 0 leaves out MCI_TO and plays to the end.
    MCI_PLAY_PARMS play{};
    play.dwCallback = reinterpret_cast<DWORD_PTR>(window);
    play.dwFrom = startPosition;
    DWORD flags = MCI_NOTIFY | MCI_FROM;
    if (playLength != 0) {
        play.dwTo = startPosition + playLength;
        flags |= MCI_TO;
    }
    return mciSendCommand(MCIDEVICEID(uint16_t(audioInfo->deviceID)), MCI_PLAY, flags, reinterpret_cast<DWORD_PTR>(&play)) == 0;
}

int jAudioMIDI::PlayAudio(uint32_t length, int loops) {
    if (audioInfo->numDevices == 0 || audioInfo->numTracks == 0) {
        ReportNoSynth();
        return 0;
    }
    // A paused piece is resumed with its old length and loop count, the arguments being ignored;
    // one already sounding is refused.
    if (audioInfo->playing) {
        if (!audioInfo->paused) return 0;
        MCI_GENERIC_PARMS generic{};
        mciSendCommand(MCIDEVICEID(uint16_t(audioInfo->deviceID)), MCI_RESUME, MCI_WAIT, reinterpret_cast<DWORD_PTR>(&generic));
        audioInfo->paused = 0;
        return 1;
    }
    if (!deviceOpen && !ReadAudioHeader(0)) return 0;

    WNDCLASS wc{};
    wc.style = 0;
    wc.lpfnWndProc = MIDIWNDPROC;
    wc.cbWndExtra = int(sizeof(jAudioMIDI*));  // the object's whole address
    wc.hInstance = ProgInst;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = GetStockObject(LTGRAY_BRUSH);
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = midiClass;
    // The result is not examined: if another playing object has registered the class, this call
    // fails but the class is there. A real failure shows when no window can be created.
    RegisterClass(&wc);
    // Never shown; it exists to receive MM_MCINOTIFY.
    window = CreateWindow(midiClass, "", WS_DISABLED, 0, 0, 0, 0, nullptr, nullptr, ProgInst, nullptr);
    if (!window) {
        Error(jErrBadProgInst, nullptr);
        CloseSequencer();
        return 0;
    }
    // Stored before the first pass starts, so that its notification finds the object.
    SetWindowLongPtr(window, 0, reinterpret_cast<LONG_PTR>(this));
    // Comes before StartPass, whose start and end are read in the time format in force.
    SetTimeFormat();

    playLength = length;
    if (!StartPass()) {
        CloseSequencer();
        DestroyWindow(window);
        window = nullptr;
        return 0;
    }
    // The count is kept in 16 bits; unclamped, 70000 loops would turn into 4464.
    loopCount = int16_t(loops < -32768 ? -32768 : loops > 32767 ? 32767 : loops);
    passFailed = false;
    audioInfo->playing = 1;
    return 1;
}

// Takes the end of a pass from the sequencer to the object stored in the window. All four outcomes
// count as an ended pass; only a failure is marked, for DonePlay to read. The pointer is null
// until PlayAudio has stored it, hence the test.
LRESULT MIDIWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != MM_MCINOTIFY) return DefWindowProc(window, message, wParam, lParam);
    if (wParam == MCI_NOTIFY_SUCCESSFUL || wParam == MCI_NOTIFY_SUPERSEDED || wParam == MCI_NOTIFY_ABORTED ||
        wParam == MCI_NOTIFY_FAILURE) {
        if (auto* audio = reinterpret_cast<jAudioMIDI*>(GetWindowLongPtr(window, 0))) {
            audio->passFailed = wParam == MCI_NOTIFY_FAILURE;
            audio->DonePlay();
        }
    }
    return 0;
}

// Counts the finished pass and starts the next or stops. With 2 loops the count goes to 1 and the
// music restarts, then to 0 and it stops. With 0 loops it goes to -1, is set back to 0 and the
// music restarts.
void jAudioMIDI::DonePlay() {
    const bool failed = passFailed;
    passFailed = false;
    // A notification that arrives after StopAudio must not start the music again.
    if (!audioInfo->playing) return;
    loopCount = int16_t(loopCount - 1);
    if (loopCount == 0) {
        StopAudio();
        return;
    }
    if (loopCount < 0) {
        // Endless: but a pass the sequencer failed would fail again, for ever.
        if (failed) {
            StopAudio();
            return;
        }
        loopCount = 0;
    }
    if (!StartPass()) CloseSequencer();
}

int jAudioMIDI::PauseAudio() {
    if (!audioInfo->playing) return 0;
    MCI_GENERIC_PARMS generic{};
    mciSendCommand(MCIDEVICEID(uint16_t(audioInfo->deviceID)), MCI_PAUSE, MCI_WAIT, reinterpret_cast<DWORD_PTR>(&generic));
    // `playing` stays set, which is how PlayAudio knows to resume instead of starting over.
    audioInfo->paused = 1;
    return 1;
}

int jAudioMIDI::StopAudio() {
    if (!audioInfo->playing) return 0;
    // Cleared before the sequencer is closed, so that a notification caused by closing it ends at
    // DonePlay's first test.
    audioInfo->playing = 0;
    audioInfo->paused = 0;
    CloseSequencer();
    if (window) DestroyWindow(window);
    window = nullptr;
    // Comes after DestroyWindow, since a class that still has windows cannot be unregistered; for
    // the same reason the call leaves the class in place while another object plays.
    UnregisterClass(midiClass, ProgInst);
    audioInfo->position = 0;
    // A start set with SeekAudio holds for all passes of one playback, not for the next playback.
    startPosition = 0;
    PostDone();
    return 1;
}

uint32_t jAudioMIDI::SeekAudio(int32_t offset, int origin) {
    if (!audioInfo->playing) {
        // Nothing is sent to the sequencer: the value is kept for StartPass.
        startPosition = uint32_t(offset);
        return uint32_t(offset);
    }
    // Both the position read back and the seek target are in the format in force, so it is set
    // first.
    SetTimeFormat();
    const uint32_t length = audioInfo->timeBase == jTimeMilliseconds ? trackInfo->lengthMs : trackInfo->lengthBytes;
    uint32_t target;
    switch (origin) {
        case 0: target = uint32_t(offset); break;
        // Unsigned wraparound makes negative offsets work: 10000 with -2000 gives 8000.
        case 1: target = CurrentPosition() + uint32_t(offset); break;
        case 2: target = length - uint32_t(offset); break;
        default: target = length; break;
    }
    MCI_SEEK_PARMS seek{};
    seek.dwTo = target;
    mciSendCommand(MCIDEVICEID(uint16_t(audioInfo->deviceID)), MCI_SEEK, MCI_TO | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&seek));
    return uint32_t(offset);
}

// Asks the sequencer afresh and refreshes audioInfo->position, which nothing updates during play
// otherwise. When not playing it gives 0, whatever start SeekAudio has set.
uint32_t jAudioMIDI::CurrentPosition() {
    if (!audioInfo->playing) return 0;
    audioInfo->position = Status(MCIDEVICEID(uint16_t(audioInfo->deviceID)), MCI_STATUS_POSITION);
    return audioInfo->position;
}

int jAudioMIDI::SetVolume(uint16_t left, uint16_t right) {
    if (audioInfo->numDevices == 0 || !(audioInfo->flags & 1)) return 0;
    // Left 0x4000 and right 0x8000 make 0x80004000 with separate sides, or the average 0x6000
    // without. The unsigned factor keeps a large right value from overflowing int.
    const DWORD volume = (audioInfo->flags & 2) ? DWORD(left) + 65536u * right : (DWORD(left) + right) / 2;
    midiOutSetVolume(midiDevice, volume);
    audioInfo->volumeLeft = left;
    audioInfo->volumeRight = right;
    return 1;
}

namespace {
// jAudioMIDI keeps only a pointer to its file's name; this one owns the name too.
class NamedMIDI final : public jAudioMIDI {
public:
    // Open must get the member's buffer, not the argument, which may be gone before the file is
    // read. The member is destroyed before ~jAudioMIDI runs, so that destructor must not use
    // fileName.
    explicit NamedMIDI(const char* name) : name(name) { Open(this->name.c_str()); }
    std::string name;
};
}  // namespace

jAudio* OpenMIDIFile(const char* name) {
    if (!name) return nullptr;
    auto* music = new (std::nothrow) NamedMIDI(name);
    if (!music) return nullptr;
    // On success the sequencer is already open when the caller gets the object, and the caller
    // owns it.
    if (music->ReadAudioHeader(0)) return music;
    if (music->audioInfo->numDevices != 0) {  // no device: ReadAudioHeader has said so
        const std::string problem = MciLastOpenProblem();
        // The sequencer's own explanation is preferred; the bare file name stands in when it gave
        // none.
        music->Error(MciLastOpenError() == MCIERR_FILE_NOT_FOUND ? jErrFileOpen : jErrFileType,
                     problem.empty() ? name : problem.c_str());
    }
    delete music;
    return nullptr;
}

// There is no choice of tracks here: any request gives 0 and resets the recorded position.
int jAudioMIDI::SetTrack(int) {
    audioInfo->position = 0;
    return 0;
}
