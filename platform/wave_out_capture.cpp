// The capture driver: every played buffer is appended to a WAV file at the moment the clock
// says it has finished playing. The file keeps the timeline: a gap before a buffer (nothing
// queued, or the device closed) is written as silence.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/due_times.h"
#include "platform/wave_out_drivers.h"

namespace {

std::string capturePath;

// Stores the low 16 bits, low byte first, whatever the machine's own byte order: 0xAC44 becomes 44
// AC.
void PutLE16(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void PutLE32(unsigned char* p, uint32_t v) {
    PutLE16(p, v & 0xFFFF);
    PutLE16(p + 2, v >> 16);
}

// The WAV file being written. It stays open across device opens in the same format.
class CaptureFile {
public:
    ~CaptureFile() { Finish(); }

    bool Begin(const WAVEFORMATEX& wanted) {
        if (file && SameFormat(wanted)) return true;
        std::string path = WaveCapturePath();
        if (file) {
            // Another format cannot go on in the same file: continue in name-2.wav, name-3.wav...
            Finish();
            ++part;
            size_t dot = path.rfind('.');
            if (dot == std::string::npos || path.find('/', dot) != std::string::npos) dot = path.size();
            path = path.substr(0, dot) + "-" + std::to_string(part) + path.substr(dot);
        }
        // "wb" empties a file that already has this name. The fields below are set only once the
        // open has succeeded, with frame 0 of the timeline at the present clock time, so a new
        // file starts without leading silence.
        file = std::fopen(path.c_str(), "wb");
        if (!file) return false;
        format = wanted;
        frameBytes = format.nBlockAlign;
        dataBytes = 0;
        framesWritten = framesScheduled = 0;
        origin = timeGetTime();
        WriteHeader();
        return true;
    }

    // Does nothing when no file is open, so it can be called again. The part number stays, because
    // Begin counts on from it when only the format changes.
    void Finish() {
        if (!file) return;
        WriteHeader();
        std::fclose(file);
        file = nullptr;
    }

    void ResetPart() { part = 1; }

    // Silence up to the clock's position on the timeline, so the next buffer starts now.
    void CatchUp() {
        if (framesScheduled > framesWritten) return;  // still playing: the next buffer follows on
        int32_t elapsed = int32_t(timeGetTime() - origin);
        if (elapsed <= 0) return;
        // Milliseconds become frames: 500 ms at 22050 Hz is frame 11025. With 10000 frames
        // written, 1025 frames of silence follow.
        uint64_t now = uint64_t(elapsed) * format.nSamplesPerSec / 1000;
        if (now <= framesWritten) return;
        // One block of at most 65536 frames is reused for a long gap. 8-bit samples are unsigned,
        // so their silence is the midpoint 0x80; for 16-bit it is 0.
        std::vector<char> silence(size_t(std::min<uint64_t>(now - framesWritten, 65536)) * frameBytes,
                                  format.wBitsPerSample == 8 ? char(0x80) : 0);
        while (framesWritten < now) {
            uint64_t frames = std::min<uint64_t>(now - framesWritten, silence.size() / frameBytes);
            Append(silence.data(), DWORD(frames * frameBytes));
        }
        framesScheduled = framesWritten;
    }

    // Schedules `bytes` after what is queued; returns the time its last sample has played.
    DWORD Schedule(DWORD bytes) {
        framesScheduled += bytes / frameBytes;
        // Rounded up, so a buffer is not due before its last sample has played: 1024 frames at
        // 11025 Hz take 92.9 ms and give 93. The sum runs from the start of the file, so the
        // rounding does not add up from buffer to buffer.
        uint64_t ms = (framesScheduled * 1000 + format.nSamplesPerSec - 1) / format.nSamplesPerSec;
        return origin + DWORD(ms);
    }

    // Takes back the time of buffers that were dropped unplayed. The next CatchUp then fills with
    // silence from the last written frame to the present.
    void Unschedule() { framesScheduled = framesWritten; }

    void Append(const char* data, DWORD bytes) {
        if (!file) return;
        constexpr uint64_t limit = 0xFFFFFFFFull - 44;  // the sizes are 32-bit
        // At the limit only the bytes that still fit are written. The header's larger size field
        // is dataBytes + 36, which stays within 32 bits because the limit leaves room for all 44
        // header bytes.
        if (dataBytes + bytes > limit) bytes = DWORD(limit - dataBytes);
        if (bytes == 0) return;
        // WriteHeader leaves the position just behind the header, so without this seek the samples
        // would overwrite the start of the data.
        std::fseek(file, 0, SEEK_END);
        size_t written = std::fwrite(data, 1, bytes, file);
        dataBytes += written;
        framesWritten += written / frameBytes;
        WriteHeader();  // the file is complete after every buffer
    }

    const WAVEFORMATEX& Format() const { return format; }

private:
    bool SameFormat(const WAVEFORMATEX& f) const {
        return f.nChannels == format.nChannels && f.nSamplesPerSec == format.nSamplesPerSec &&
               f.wBitsPerSample == format.wBitsPerSample;
    }

    // Rewrites all 44 bytes in place from the present dataBytes. With 1000 data bytes the first
    // size field is 1036 (all but the first 8 bytes of the file) and the last is 1000.
    void WriteHeader() {
        unsigned char h[44];
        std::memcpy(h, "RIFF", 4);
        PutLE32(h + 4, uint32_t(36 + dataBytes));
        std::memcpy(h + 8, "WAVEfmt ", 8);
        PutLE32(h + 16, 16);
        PutLE16(h + 20, WAVE_FORMAT_PCM);
        PutLE16(h + 22, format.nChannels);
        PutLE32(h + 24, format.nSamplesPerSec);
        PutLE32(h + 28, format.nAvgBytesPerSec);
        PutLE16(h + 32, format.nBlockAlign);
        PutLE16(h + 34, format.wBitsPerSample);
        std::memcpy(h + 36, "data", 4);
        PutLE32(h + 40, uint32_t(dataBytes));
        std::fseek(file, 0, SEEK_SET);
        std::fwrite(h, 1, sizeof h, file);
        std::fflush(file);
    }

    std::FILE* file = nullptr;
    WAVEFORMATEX format{};
    unsigned frameBytes = 1;
    uint64_t dataBytes = 0;
    uint64_t framesWritten = 0;
    // End of the last queued buffer, in frames from origin. It runs ahead of framesWritten while
    // buffers are queued, and CatchUp uses that to tell playing from idle.
    uint64_t framesScheduled = 0;
    DWORD origin = 0;
    int part = 1;
};

// Shared by successive devices and outliving them, which lets a reopened device carry on the same
// timeline.
CaptureFile captureFile;

class CaptureDevice final : public WaveOutDevice {
public:
    CaptureDevice(const WAVEFORMATEX& format, WaveOutListener* listener) : format(format), listener(listener) {}
    ~CaptureDevice() override { Reset(); }

    void Submit(const char* data, DWORD bytes) override {
        if (queue.empty()) captureFile.CatchUp();
        DWORD due = captureFile.Schedule(bytes);
        // Only the pointer is kept. The samples are read when the buffer falls due, so the
        // caller's memory must stay valid until Played or Reset.
        queue.push_back({data, bytes, 0});
        queue.back().dueId = RegisterDueTime(due, &CaptureDevice::Due, this);
    }

    void Reset() override {
        // A handler left registered would later be called with a pointer to this device, perhaps
        // after its destruction. Dropped buffers are not reported to the listener.
        for (const Queued& q : queue) CancelDueTime(q.dueId);
        queue.clear();
        captureFile.Unschedule();
    }

private:
    struct Queued {
        const char* data;
        DWORD bytes;
        unsigned dueId;
    };

    // The oldest buffer's time has come (application thread, inside the message loop).
    static void Due(void* self) { static_cast<CaptureDevice*>(self)->Finished(); }

    void Finished() {
        if (queue.empty()) return;
        Queued q = queue.front();
        // The entry leaves the queue and its samples reach the file before Played is called, so a
        // listener that submits again from there finds both up to date.
        queue.pop_front();
        if (scaled.size() < q.bytes) scaled.resize(q.bytes);
        // The volume applied is the one in force when the buffer finishes, not when it was
        // submitted.
        CopyWithVolume(scaled.data(), q.data, q.bytes, format, WaveOutCurrentVolume());
        captureFile.Append(scaled.data(), q.bytes);
        listener->Played();
    }

    WAVEFORMATEX format;
    WaveOutListener* listener;
    std::deque<Queued> queue;
    std::vector<char> scaled;
};

class CaptureDriver final : public WaveOutDriver {
public:
    const char* Name() const override { return "capture"; }
    UINT NumDevices() override { return 1; }

    void GetCaps(WAVEOUTCAPS* caps) override {
        std::strncpy(caps->szPname, "WAV capture", sizeof caps->szPname - 1);
        caps->vDriverVersion = 0x0100;
        caps->dwFormats = 0xFFF;
        caps->wChannels = 2;
        caps->dwSupport = WAVECAPS_VOLUME | WAVECAPS_LRVOLUME;
    }

    UINT Open(const WAVEFORMATEX& format, WaveOutListener* listener, std::unique_ptr<WaveOutDevice>* device) override {
        if (!captureFile.Begin(format)) return MMSYSERR_ERROR;
        *device = std::make_unique<CaptureDevice>(format, listener);
        return MMSYSERR_NOERROR;
    }
};

}  // namespace

std::unique_ptr<WaveOutDriver> MakeCaptureWaveDriver() { return std::make_unique<CaptureDriver>(); }

// The path is settled at the first call and kept; an empty environment variable counts as unset.
// The returned pointer holds until the path is next changed.
const char* WaveCapturePath() {
    if (capturePath.empty()) {
        const char* env = std::getenv("QUARROW_AUDIO_FILE");
        capturePath = env && *env ? env : "quarrow-audio.wav";
    }
    return capturePath.c_str();
}

void SetWaveCapturePath(const char* path) {
    // Begin keeps using an open file of the same format without looking at the path, so the old
    // file must be closed for the new name to take effect. Numbering starts again with the plain
    // name.
    captureFile.Finish();
    captureFile.ResetPart();
    capturePath = path ? path : "";
}

void FinishWaveCapture() {
    captureFile.Finish();
    captureFile.ResetPart();
}
