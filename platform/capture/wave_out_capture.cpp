// The capture driver: every played buffer is appended to a WAV file at the moment the clock
// says it has finished playing. The file keeps the timeline from the capture's start (its path
// set, the driver chosen, or the capture before finished) to its finish: a gap before a buffer
// (nothing queued, or the device closed) is written as silence, and a device reset keeps what
// had played of its buffers until then. Devices open at once (sampled sound
// and music) are added up on the timeline. Files are 16-bit PCM whatever the devices play
// (8-bit sound is widened without loss), so that silence is zero and a gap, however long, is a
// hole in the file that takes no time to write and no disk space. A file that reaches the size its 32-bit lengths
// can describe is closed, and the timeline goes on in the next numbered file.
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>  // ftruncate

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <vector>

#include "platform/internal/output_file.h"
#include "platform/capture/wave_capture.h"
#include "platform/clock.h"
#include "platform/internal/due_times.h"
#include "platform/internal/wave_out_drivers.h"

namespace {

std::string capturePath;
std::string problemText;  // of the last finished capture
int filesWritten = 0;
DWORD startTime = 0;

// The chosen path, or the environment's, or the default.
const char* WaveCapturePath() {
    if (capturePath.empty()) {
        const char* env = std::getenv("QUARROW_AUDIO_FILE");
        capturePath = env && *env ? env : "quarrow-audio.wav";
    }
    return capturePath.c_str();
}

void PutLE16(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void PutLE32(unsigned char* p, uint32_t v) {
    PutLE16(p, v & 0xFFFF);
    PutLE16(p + 2, v >> 16);
}

// The WAV file being written. It stays open across device opens in the same format. The
// timeline (framesWritten, from `origin`) runs on across the numbered files that a format
// change or the size limit starts; dataBytes counts the current file only. After a write error
// the capture stops: what is played afterwards is dropped (the timeline still advances, so no
// loop waits on it) and the problem is kept for FinishWaveCapture's caller.
class CaptureFile {
public:
    ~CaptureFile() {
        Drain();
        Finish();
    }

    // Always gives a device, so that a scene plays the same whether or not its sound can be
    // kept; once a file has failed, nothing more is written until a new capture path is set.
    // `alone`: no other device is open, so another format may start a new file; a device
    // that joins others is converted into the file's format instead.
    void Begin(const WAVEFORMATEX& wanted, bool alone) {
        if (started && (SameFormat(wanted) || !alone)) return;
        const DWORD now = timeGetTime();
        DWORD from = now;
        if (started) {
            // Another format cannot go on in the same file: continue in name-2.wav, name-3.wav...
            // The file ends with the silence up to now, where the next begins, so the files
            // played one after the other keep the timeline.
            Drain();
            Flush(NowFrame(), true);
            Finish();
            ++part;
        } else {
            // The first file holds the timeline from the capture's start, its silence included
            // (unless the clock was set back since, as a test may do).
            if (armed && int32_t(now - armedAt) >= 0) from = armedAt;
            firstOrigin = from;
        }
        started = true;
        format = wanted;
        format.wBitsPerSample = 16;
        format.nBlockAlign = WORD(std::max<unsigned>(1, format.nChannels) * 2);
        format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
        frameBytes = format.nBlockAlign;
        framesWritten = 0;
        pending.clear();
        origin = from;
        if (problem.empty()) Open();
    }

    // The capture's timeline starts now: its first file begins here, however late the first
    // sound comes.
    void Arm() {
        armed = true;
        armedAt = timeGetTime();
    }

    // Writes the silence from the last sound up to now, so that the files end where the
    // capture does. The clock counts milliseconds: a finish within the millisecond after the
    // last sound ended is that end, and adds nothing.
    void SilenceToNow() {
        if (!started) return;
        Drain();
        const uint64_t now = NowFrame(), millisecond = (format.nSamplesPerSec + 999) / 1000;
        if (now > framesWritten + millisecond) Flush(now, true);
    }

    void Finish() {
        if (file) WriteHeader();
        if (!file) return;
        std::FILE* closing = file;
        file = nullptr;
        if (std::fclose(closing) != 0) Fail("cannot write it");
    }

    // A run that never played: its files go, whatever they hold.
    void Discard() {
        if (file) std::fclose(file);
        file = nullptr;
        RemoveWritten();
        Restart();
    }

    // A new capture path, or the same one again: numbering and problems start again.
    void Restart() {
        Drain();
        Finish();
        started = false;
        part = 1;
        files = 0;
        problem.clear();
        created.clear();  // a finished capture keeps its files
    }

    DWORD Origin() const { return origin; }
    DWORD FirstOrigin() const { return firstOrigin; }

    // The frame of the timeline that is playing now; never before what is written.
    uint64_t NowFrame() const {
        int32_t elapsed = int32_t(timeGetTime() - origin);
        uint64_t now = elapsed > 0 ? uint64_t(elapsed) * format.nSamplesPerSec / 1000 : 0;
        return std::max(now, framesWritten);
    }

    // Adds `frames` frames (the file's channels, 16-bit scale) at frame `at` of the timeline.
    void Mix(uint64_t at, const int32_t* samples, uint64_t frames) {
        if (!started) return;
        const unsigned channels = std::max<unsigned>(1, format.nChannels);
        if (at < framesWritten) {  // written already: cannot happen while a device plays
            const uint64_t skip = std::min(frames, framesWritten - at);
            samples += skip * channels;
            frames -= skip;
            at += skip;
        }
        const size_t offset = size_t(at - framesWritten) * channels;
        const size_t count = size_t(frames) * channels;
        if (pending.size() < offset + count) pending.resize(offset + count, 0);  // a gap is silence
        for (size_t i = 0; i < count; ++i) pending[offset + i] += samples[i];
    }

    // Writes the timeline before frame `limit`: what was mixed there and, with `silence`,
    // silence for the rest (the timeline up to a buffer that starts later).
    void Flush(uint64_t limit, bool silence) {
        if (!started) return;
        const unsigned channels = std::max<unsigned>(1, format.nChannels);
        const uint64_t frames = std::min<uint64_t>(pending.size() / channels, limit > framesWritten ? limit - framesWritten : 0);
        if (frames > 0) {
            const size_t count = size_t(frames) * channels;
            out.resize(size_t(frames) * frameBytes);
            for (size_t i = 0; i < count; ++i) {
                const auto v = uint16_t(int16_t(std::clamp(pending[i], -32768, 32767)));
                out[2 * i] = char(v & 0xFF);
                out[2 * i + 1] = char(v >> 8);
            }
            pending.erase(pending.begin(), pending.begin() + ptrdiff_t(count));
            Append(out.data(), DWORD(out.size()));
        }
        if (silence && pending.empty() && limit != ~uint64_t(0) && limit > framesWritten) Silence(limit - framesWritten);
    }

    // Everything mixed, written.
    void Drain() { Flush(~uint64_t(0), false); }

    void Append(const char* data, DWORD bytes) {
        uint64_t frames = bytes / frameBytes;
        while (frames > 0) {
            const uint64_t n = std::min(frames, Room());
            if (n == 0) {
                if (!NextPart()) break;
                continue;
            }
            if (file && !WriteAt(data, size_t(n * frameBytes))) Fail("cannot write it");
            dataBytes += n * frameBytes;
            framesWritten += n;
            data += n * frameBytes;
            frames -= n;
        }
        framesWritten += frames;  // dropped after a failure; the timeline goes on
        if (file) WriteHeader();  // the file is complete after every buffer
    }

    const WAVEFORMATEX& Format() const { return format; }
    const std::string& Problem() const { return problem; }
    int Files() const { return files; }

    // Bytes of sample data one file holds at most: the RIFF sizes are 32-bit.
    static constexpr uint64_t DefaultLimit = 0xFFFFFFFFull - 36;
    uint64_t limit = DefaultLimit;

private:
    // The file's format: 8- and 16-bit sound of one rate and channel count share a file.
    bool SameFormat(const WAVEFORMATEX& f) const {
        return f.nChannels == format.nChannels && f.nSamplesPerSec == format.nSamplesPerSec;
    }

    // Frames the current file can still take.
    uint64_t Room() const {
        const uint64_t whole = limit / frameBytes * frameBytes;
        return dataBytes >= whole ? 0 : (whole - dataBytes) / frameBytes;
    }

    std::string PartPath() const {
        std::string path = WaveCapturePath();
        if (part == 1) return path;
        size_t dot = path.rfind('.');
        if (dot == std::string::npos || path.find('/', dot) != std::string::npos) dot = path.size();
        return path.substr(0, dot) + "-" + std::to_string(part) + path.substr(dot);
    }

    bool Open() {
        path = PartPath();
        dataBytes = 0;
        int error = 0;
        file = OpenOutputFile(path.c_str(), &error);
        if (!file) {
            errno = error;
            Fail(error == ENXIO ? "cannot write it: nobody reads it" : "cannot create it");
            return false;
        }
        // A pipe or a device (/dev/null) is written in order, its length left open in the header.
        struct stat status {};
        stream = fstat(fileno(file), &status) == 0 && !S_ISREG(status.st_mode);
        streamBytes = 0;
        ++files;
        created.push_back(path);
        WriteHeader();
        return file != nullptr;
    }

    // The current file is full: the timeline goes on in the next numbered file.
    bool NextPart() {
        if (!file) return false;
        Finish();
        ++part;
        return Open();
    }

    // A gap is a hole: the header's length (WriteHeader) extends the file with zero samples.
    void Silence(uint64_t frames) {
        while (frames > 0) {
            const uint64_t n = std::min(frames, Room());
            if (n == 0) {
                if (!NextPart()) break;
                continue;
            }
            dataBytes += n * frameBytes;
            framesWritten += n;
            frames -= n;
        }
        framesWritten += frames;
        if (file) WriteHeader();
    }

    bool WriteAt(const void* data, size_t bytes) {
        if (stream) {
            // A hole cannot be left in a stream: its silence is written out.
            static const char zeros[4096] = {};
            for (uint64_t gap = 44 + dataBytes - streamBytes; gap > 0;) {
                const size_t n = size_t(std::min<uint64_t>(gap, sizeof zeros));
                if (std::fwrite(zeros, 1, n, file) != n) return false;
                gap -= n;
                streamBytes += n;
            }
            streamBytes += bytes;
            return std::fwrite(data, 1, bytes, file) == bytes;
        }
        return fseeko(file, off_t(44 + dataBytes), SEEK_SET) == 0 && std::fwrite(data, 1, bytes, file) == bytes;
    }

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
        if (stream) {
            // Written once, first: the lengths a stream's reader cannot be told stay open.
            if (streamBytes > 0) return;
            PutLE32(h + 4, 0xFFFFFFFFu);
            PutLE32(h + 40, 0xFFFFFFFFu - 36);
            streamBytes = sizeof h;
            if (std::fwrite(h, 1, sizeof h, file) != sizeof h) Fail("cannot write it");
            return;
        }
        // The length also takes in a hole that no write has reached yet.
        if (std::fseek(file, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, file) != sizeof h ||
            std::fflush(file) != 0 || ftruncate(fileno(file), off_t(44 + dataBytes)) != 0)
            Fail("cannot write it");
    }

    // Keeps the first problem and stops writing: a file that lost data is not written on.
    void Fail(const char* what) {
        const int error = errno;
        if (problem.empty()) problem = path + ": " + what + ": " + std::strerror(error);
        if (file) {
            std::fclose(file);
            file = nullptr;
        }
        RemoveWritten();
    }

    // A capture that cannot be finished leaves nothing that looks finished: the files it
    // created go. Only regular files: a device or a pipe named as the capture stays as it is.
    void RemoveWritten() {
        for (const std::string& name : created) {
            struct stat st {};
            if (stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode)) std::remove(name.c_str());
        }
        created.clear();
    }

    std::FILE* file = nullptr;
    bool stream = false;       // not a regular file: written in order, never sought
    uint64_t streamBytes = 0;  // written to the stream so far, its header included
    std::vector<std::string> created;  // the files of this capture, removed if it fails
    bool started = false;  // a file of `format` was begun (it may have failed since)
    std::string path;
    WAVEFORMATEX format{};
    unsigned frameBytes = 1;
    uint64_t dataBytes = 0;
    uint64_t framesWritten = 0;
    std::vector<int32_t> pending;  // the timeline from framesWritten on, mixed but not written
    std::vector<char> out;
    DWORD origin = 0;
    DWORD firstOrigin = 0;  // the origin of the capture's first file
    bool armed = false;     // Arm was called: the timeline starts at armedAt
    DWORD armedAt = 0;
    int part = 1;
    int files = 0;
    std::string problem;
};

CaptureFile captureFile;

class CaptureDevice;
std::vector<CaptureDevice*> openDevices;  // application thread only

// Writes what no open device can still add to (before `than`, which one device may set).
void FlushCapture(bool silence, uint64_t than = ~uint64_t(0));

class CaptureDevice final : public WaveOutDevice {
public:
    CaptureDevice(const WAVEFORMATEX& format, WaveOutListener* listener) : format(format), listener(listener) {
        openDevices.push_back(this);
    }
    ~CaptureDevice() override {
        Reset();
        std::erase(openDevices, this);
        FlushCapture(false);
    }

    void Submit(const char* data, DWORD bytes) override {
        const WAVEFORMATEX& f = captureFile.Format();
        if (queue.empty()) {
            // Idle until now: this buffer starts now, and the timeline up to it is silence
            // unless another device plays there. Buffers of other devices whose time has
            // passed without the message loop running are finished first, so that nothing
            // has to be held between them and now (after hours, gigabytes).
            for (CaptureDevice* other : openDevices)
                if (other != this) other->FinishOverdue();
            anchor = captureFile.NowFrame();
            scheduled = 0;
            FlushCapture(true, anchor);
        }
        const uint64_t frames = bytes / std::max<unsigned>(1, format.nBlockAlign);
        const uint64_t begin = anchor + FileFrames(scheduled);
        scheduled += frames;
        const uint64_t end = anchor + FileFrames(scheduled);
        const uint64_t ms = (end * 1000 + f.nSamplesPerSec - 1) / f.nSamplesPerSec;
        const DWORD due = captureFile.Origin() + DWORD(ms);
        queue.push_back({data, bytes, 0, due, begin, end - begin, begin - anchor, scheduled - frames});
        queue.back().dueId = RegisterDueTime(due, &CaptureDevice::Due, this);
    }

    // Stops at once: of the buffers queued, what has played until now was heard and is kept.
    void Reset() override {
        const uint64_t now = queue.empty() ? 0 : captureFile.NowFrame();
        for (const Queued& q : queue) {
            CancelDueTime(q.dueId);
            if (q.fileStart >= now) continue;
            try {
                if (scaled.size() < q.bytes) scaled.resize(q.bytes);
                CopyWithVolume(scaled.data(), q.data, q.bytes, format, WaveOutCurrentVolume());
                Convert(q);
                captureFile.Mix(q.fileStart, converted.data(), std::min(q.fileFrames, now - q.fileStart));
            } catch (const std::bad_alloc&) {
                // Without the memory to keep it, the part heard is left out; the timeline goes on.
            }
        }
        queue.clear();
        FlushCapture(false);
    }

    // The first frame of the timeline this device may still add to.
    uint64_t Holds() const { return queue.empty() ? ~uint64_t(0) : queue.front().fileStart; }

private:
    struct Queued {
        const char* data;
        DWORD bytes;
        unsigned dueId;
        DWORD due;             // when it has played
        uint64_t fileStart;    // where it lies on the timeline
        uint64_t fileFrames;
        uint64_t fileBefore;   // timeline frames of this run before it
        uint64_t deviceStart;  // the device's own frames of this run before it
    };

    uint64_t FileFrames(uint64_t deviceFrames) const {
        return deviceFrames * captureFile.Format().nSamplesPerSec / std::max<DWORD>(1, format.nSamplesPerSec);
    }

    // The oldest buffer's time has come (application thread, inside the message loop).
    static void Due(void* self) { static_cast<CaptureDevice*>(self)->Finished(); }

    void FinishOverdue() {
        while (!queue.empty() && int32_t(timeGetTime() - queue.front().due) >= 0) {
            CancelDueTime(queue.front().dueId);
            Finished();
        }
    }

    void Finished() {
        if (queue.empty()) return;
        Queued q = queue.front();
        queue.pop_front();
        if (scaled.size() < q.bytes) scaled.resize(q.bytes);
        CopyWithVolume(scaled.data(), q.data, q.bytes, format, WaveOutCurrentVolume());
        Convert(q);
        captureFile.Mix(q.fileStart, converted.data(), q.fileFrames);
        listener->Played();
        FlushCapture(false);
    }

    // The buffer in the file's format: channels mapped, other rates by the nearest earlier frame.
    void Convert(const Queued& q) {
        const WAVEFORMATEX& f = captureFile.Format();
        const unsigned in = std::max<unsigned>(1, format.nChannels), outChannels = std::max<unsigned>(1, f.nChannels);
        const uint64_t deviceFrames = q.bytes / std::max<unsigned>(1, format.nBlockAlign);
        converted.assign(size_t(q.fileFrames) * outChannels, 0);
        if (deviceFrames == 0) return;
        auto sample = [&](uint64_t frame, unsigned channel) -> int32_t {
            const size_t i = size_t(frame) * in + channel;
            if (format.wBitsPerSample == 8) return (int32_t(static_cast<unsigned char>(scaled[i])) - 128) * 256;
            return int16_t(uint16_t(static_cast<unsigned char>(scaled[2 * i]) | static_cast<unsigned char>(scaled[2 * i + 1]) << 8));
        };
        const bool sameRate = f.nSamplesPerSec == format.nSamplesPerSec;
        for (uint64_t j = 0; j < q.fileFrames; ++j) {
            uint64_t k = j;
            if (!sameRate) {
                const uint64_t position = (q.fileBefore + j) * format.nSamplesPerSec / f.nSamplesPerSec;
                k = position > q.deviceStart ? position - q.deviceStart : 0;
            }
            k = std::min(k, deviceFrames - 1);
            int32_t* o = &converted[size_t(j) * outChannels];
            if (outChannels == 1 && in > 1) {
                int32_t sum = 0;
                for (unsigned c = 0; c < in; ++c) sum += sample(k, c);
                o[0] = sum / int32_t(in);
            } else {
                for (unsigned c = 0; c < outChannels; ++c) o[c] = sample(k, std::min(c, in - 1));
            }
        }
    }

    WAVEFORMATEX format;
    WaveOutListener* listener;
    std::deque<Queued> queue;
    uint64_t anchor = 0;     // the timeline frame where this run of buffers began
    uint64_t scheduled = 0;  // the device's frames queued since
    std::vector<char> scaled;
    std::vector<int32_t> converted;
};

void FlushCapture(bool silence, uint64_t than) {
    uint64_t limit = than;
    for (const CaptureDevice* d : openDevices) limit = std::min(limit, d->Holds());
    captureFile.Flush(limit, silence);
}

class CaptureDriver final : public WaveOutDriver {
public:
    CaptureDriver() { captureFile.Arm(); }  // chosen: the timeline starts now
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
        captureFile.Begin(format, openDevices.empty());
        *device = std::make_unique<CaptureDevice>(format, listener);
        return MMSYSERR_NOERROR;
    }
};

}  // namespace

std::unique_ptr<WaveOutDriver> MakeCaptureWaveDriver() { return std::make_unique<CaptureDriver>(); }

void SetWaveCapturePath(const char* path) {
    captureFile.Restart();
    captureFile.Arm();
    capturePath = path ? path : "";
}

bool FinishWaveCapture() {
    captureFile.SilenceToNow();
    captureFile.Finish();
    const bool written = captureFile.Problem().empty();
    problemText = captureFile.Problem();
    filesWritten = captureFile.Files();
    startTime = captureFile.FirstOrigin();
    captureFile.Restart();
    captureFile.Arm();  // the next capture goes on from here
    return written;
}

void DiscardWaveCapture() {
    captureFile.Discard();
    problemText.clear();
    filesWritten = 0;
}

const char* WaveCaptureProblem() { return problemText.c_str(); }

int WaveCaptureFiles() { return filesWritten; }

DWORD WaveCaptureStart() { return startTime; }

void SetWaveCaptureLimit(uint64_t bytes) {
    captureFile.limit = bytes ? std::min(bytes, CaptureFile::DefaultLimit) : CaptureFile::DefaultLimit;
}
