/*
 * Implements the waveOut calls over a replaceable driver and keeps for itself the open handles,
 * the header flags and the order of completions. A written buffer gets a sequence number, waits in
 * its device's pending list and goes to the driver's device. When the driver reports it played,
 * possibly from another thread, the report becomes a message to a hidden window, whose procedure
 * marks the header done and tells its owner on the application's thread. The driver is made on
 * first use and can be replaced only while no device is open. The volume is shared by all devices
 * and outlives them.
 */
#include "platform/wave_out.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/mci_device.h"
#include "platform/messages.h"
#include "platform/internal/wave_out_drivers.h"
#include "platform/window.h"

namespace {

// Completions travel from the driver's thread to the application's as posts to this window.
constexpr UINT WM_WAVE_PLAYED = WM_USER + 0x3BD;
constexpr char completionClass[] = "QrwWaveOutCompletion";

// A header in the driver's hands. The sequence lets a completion message say "everything up to
// here" without carrying a pointer that may have gone stale.
struct Pending {
    WAVEHDR* header;
    uint64_t sequence;
};

}  // namespace

// An open device, which is also the listener its driver reports to. Buffers are numbered from 1 as
// they are written, and the driver reports the oldest first, so counting the reports is enough to
// know which buffer each one means.
struct QrwWaveOut final : WaveOutListener {
    uint64_t serial = 0;
    WAVEFORMATEX format{};
    DWORD callbackType = CALLBACK_NULL;
    HWND callbackWindow = nullptr;
    std::unique_ptr<WaveOutDevice> device;

    std::mutex mutex;  // guards the counters and the pending list against Played()
    std::vector<Pending> pending;  // a few entries; erasing the front keeps the capacity
    uint64_t submitted = 0;  // sequence of the last buffer written
    uint64_t reported = 0;   // sequence of the last buffer the device reported played
    HWND completionWindow = nullptr;

    void Played() override {
        uint64_t sequence;
        {
            std::lock_guard<std::mutex> lock(mutex);
            sequence = ++reported;
        }
        // Posted, not sent, so the driver's thread never waits for the application. The message
        // carries the serial, not the object's address, so a device closed before delivery is
        // simply not found.
        PostMessage(completionWindow, WM_WAVE_PLAYED, WPARAM(serial), LPARAM(sequence));
    }
};

namespace {

std::unique_ptr<WaveOutDriver> driver;
std::string driverChoice;
std::unordered_map<uint64_t, QrwWaveOut*> openDevices;  // application thread only
uint64_t lastSerial = 0;
HWND completionWindow = nullptr;
std::atomic<DWORD> deviceVolume{0xFFFFFFFF};

// Compares the pointer with the open handles without dereferencing it, so a handle already closed
// is refused, not read.
bool IsOpen(HWAVEOUT waveOut) {
    if (!waveOut) return false;
    for (auto& [serial, open] : openDevices)
        if (open == waveOut) return true;
    return false;
}

// The drivers by name; the first is the default. A new driver joins with one row.
struct DriverRow {
    const char* name;
    std::unique_ptr<WaveOutDriver> (*make)();
};
constexpr DriverRow driverTable[] = {
#if QUARROW_BACKEND_SDL
    {"sdl", MakeSdlWaveDriver},
#endif
#if QUARROW_BACKEND_WEB
    {"web", MakeWebWaveDriver},
#endif
    {"capture", MakeCaptureWaveDriver},
    {"none", MakeNoWaveDriver},
};

std::unique_ptr<WaveOutDriver> MakeDriver(const std::string& name) {
    for (const DriverRow& row : driverTable)
        if (name == row.name) return row.make();
    return nullptr;
}

// Makes the driver on first use, and again after SetWaveOutDriver(null). The environment is read
// only while no choice has been stored; an unset or empty QUARROW_AUDIO takes the first row of the
// table.
WaveOutDriver* CurrentDriver() {
    if (!driver) {
        if (driverChoice.empty()) {
            const char* env = std::getenv("QUARROW_AUDIO");
            driverChoice = env && *env ? env : driverTable[0].name;
        }
        driver = MakeDriver(driverChoice);
        if (!driver) driver = MakeNoWaveDriver();  // an unknown name in the environment
    }
    return driver.get();
}

bool ValidDevice(UINT deviceID) {
    UINT count = CurrentDriver()->NumDevices();
    // With no device present, WAVE_MAPPER is refused too.
    return count > 0 && (deviceID == WAVE_MAPPER || deviceID < count);
}

// Posting lets waveOutReset finish before the owner's handler runs; sending makes the handler run
// while the completion is being delivered.
void NotifyDone(QrwWaveOut* waveOut, WAVEHDR* header, bool post) {
    if (waveOut->callbackType != CALLBACK_WINDOW) return;
    if (post)
        PostMessage(waveOut->callbackWindow, MM_WOM_DONE, reinterpret_cast<WPARAM>(waveOut), reinterpret_cast<LPARAM>(header));
    else
        SendMessage(waveOut->callbackWindow, MM_WOM_DONE, reinterpret_cast<WPARAM>(waveOut), reinterpret_cast<LPARAM>(header));
}

// Runs on the application's thread: marks the reported buffers done, oldest first, and tells
// the owner of each. The owner may reset or close the device from inside its handler.
LRESULT CompletionProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_WAVE_PLAYED) return DefWindowProc(window, message, wParam, lParam);
    const uint64_t serial = uint64_t(wParam);
    const uint64_t sequence = uint64_t(lParam);
    for (;;) {
        // Looked up afresh on every pass, because the handler called at the end of the last one
        // may have closed the device and freed the object.
        auto found = openDevices.find(serial);
        if (found == openDevices.end()) return 0;  // closed since
        QrwWaveOut* waveOut = found->second;
        WAVEHDR* header;
        {
            std::lock_guard<std::mutex> lock(waveOut->mutex);
            // One message can complete several buffers: with 4 and 5 pending, a report of 5
            // returns both, and a later report of 4 finds 6 or nothing at the front and stops.
            if (waveOut->pending.empty() || waveOut->pending.front().sequence > sequence) return 0;
            header = waveOut->pending.front().header;
            waveOut->pending.erase(waveOut->pending.begin());
        }
        // The entry is off the list, the lock released and the flags set before the owner hears of
        // it, so its handler can write the same header again, or close the device after the last
        // buffer, without deadlock or WAVERR_STILLPLAYING.
        header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        NotifyDone(waveOut, header, false);
    }
}

HWND CompletionWindow() {
    if (completionWindow && IsWindow(completionWindow)) return completionWindow;
    WNDCLASS wc{};
    wc.lpfnWndProc = CompletionProc;
    wc.lpszClassName = completionClass;
    RegisterClass(&wc);  // already registered on a later open: fine
    completionWindow = CreateWindow(completionClass, "", WS_DISABLED, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    return completionWindow;
}

}  // namespace

UINT waveOutGetNumDevs() { return CurrentDriver()->NumDevices(); }

UINT waveOutGetDevCaps(UINT deviceID, WAVEOUTCAPS* caps, UINT size) {
    if (!caps || size < sizeof(WAVEOUTCAPS)) return MMSYSERR_INVALPARAM;
    if (!ValidDevice(deviceID)) return MMSYSERR_BADDEVICEID;
    *caps = WAVEOUTCAPS{};
    CurrentDriver()->GetCaps(caps);
    caps->szPname[sizeof caps->szPname - 1] = '\0';
    return MMSYSERR_NOERROR;
}

UINT waveOutGetVolume(UINT deviceID, DWORD* volume) {
    if (!volume) return MMSYSERR_INVALPARAM;
    if (!ValidDevice(deviceID)) return MMSYSERR_BADDEVICEID;
    *volume = deviceVolume.load();
    return MMSYSERR_NOERROR;
}

UINT waveOutSetVolume(UINT deviceID, DWORD volume) {
    if (!ValidDevice(deviceID)) return MMSYSERR_BADDEVICEID;
    deviceVolume.store(volume);
    return MMSYSERR_NOERROR;
}

UINT waveOutOpen(HWAVEOUT* waveOut, UINT deviceID, const WAVEFORMATEX* format, DWORD_PTR callback,
                 DWORD_PTR, DWORD flags) {
    const bool query = (flags & WAVE_FORMAT_QUERY) != 0;
    if (!format || (!waveOut && !query)) return MMSYSERR_INVALPARAM;
    if (!ValidDevice(deviceID)) return MMSYSERR_BADDEVICEID;
    const DWORD callbackType = flags & CALLBACK_TYPEMASK;
    if (callbackType != CALLBACK_NULL && callbackType != CALLBACK_WINDOW) return MMSYSERR_INVALFLAG;
    if (format->wFormatTag != WAVE_FORMAT_PCM || (format->wBitsPerSample != 8 && format->wBitsPerSample != 16) ||
        format->nChannels < 1 || format->nChannels > 8 || format->nSamplesPerSec < 1000 ||
        format->nSamplesPerSec > 384000)
        return WAVERR_BADFORMAT;
    // A query ends here, after the same checks as a real open but without asking the driver.
    if (query) return MMSYSERR_NOERROR;
    *waveOut = nullptr;

    HWND window = CompletionWindow();
    if (!window) return MMSYSERR_NOMEM;
    auto* opened = new (std::nothrow) QrwWaveOut;
    if (!opened) return MMSYSERR_NOMEM;
    opened->format = *format;
    // Derived from the checked fields, ignoring the caller's values: 2 channels of 16 bits at
    // 44100 give 4 bytes a frame and 176400 a second. The result is at least 1, so waveOutWrite
    // can divide by it.
    opened->format.nBlockAlign = WORD(format->nChannels * format->wBitsPerSample / 8);
    opened->format.nAvgBytesPerSec = format->nSamplesPerSec * opened->format.nBlockAlign;
    opened->format.cbSize = 0;
    opened->callbackType = callbackType;
    opened->callbackWindow = callbackType == CALLBACK_WINDOW ? reinterpret_cast<HWND>(callback) : nullptr;
    opened->completionWindow = window;
    opened->serial = ++lastSerial;
    // The serial and the completion window are set before the driver gets the listener, as
    // Played() reads them without the lock.
    UINT result = CurrentDriver()->Open(opened->format, opened, &opened->device);
    if (result != MMSYSERR_NOERROR || !opened->device) {
        delete opened;
        return result != MMSYSERR_NOERROR ? result : MMSYSERR_ERROR;
    }
    openDevices[opened->serial] = opened;
    *waveOut = opened;
    return MMSYSERR_NOERROR;
}

UINT waveOutPrepareHeader(HWAVEOUT waveOut, WAVEHDR* header, UINT size) {
    if (!IsOpen(waveOut)) return MMSYSERR_INVALHANDLE;
    if (!header || size < sizeof(WAVEHDR) || !header->lpData) return MMSYSERR_INVALPARAM;
    header->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

UINT waveOutUnprepareHeader(HWAVEOUT waveOut, WAVEHDR* header, UINT size) {
    if (!IsOpen(waveOut)) return MMSYSERR_INVALHANDLE;
    if (!header || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    header->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

UINT waveOutWrite(HWAVEOUT waveOut, WAVEHDR* header, UINT size) {
    if (!IsOpen(waveOut)) return MMSYSERR_INVALHANDLE;
    if (!header || size < sizeof(WAVEHDR) || !header->lpData) return MMSYSERR_INVALPARAM;
    if (!(header->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    // Whole sample frames only: a device never sees half a frame.
    DWORD bytes = header->dwBufferLength - header->dwBufferLength % waveOut->format.nBlockAlign;
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    {
        std::lock_guard<std::mutex> lock(waveOut->mutex);
        // Listed before Submit, since the device may report the buffer before Submit returns. The
        // lock is released first because Played() takes it too.
        waveOut->pending.push_back({header, ++waveOut->submitted});
    }
    waveOut->device->Submit(header->lpData, bytes);
    return MMSYSERR_NOERROR;
}

UINT waveOutReset(HWAVEOUT waveOut) {
    if (!IsOpen(waveOut)) return MMSYSERR_INVALHANDLE;
    // Called without the lock: a Played() already under way may need it to finish. Once this
    // returns, no more reports come for the old buffers.
    waveOut->device->Reset();
    std::vector<Pending> returned;
    {
        std::lock_guard<std::mutex> lock(waveOut->mutex);
        returned.swap(waveOut->pending);
        // Keeps the numbers in step: if 3 buffers were written and 1 reported, the count jumps to
        // 3, the next buffer is 4 and so is its report. A late message for 1 finds 4 at the front
        // and does nothing.
        waveOut->reported = waveOut->submitted;  // reports still in the queue are stale now
    }
    for (const Pending& p : returned) {
        p.header->dwFlags = (p.header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        NotifyDone(waveOut, p.header, true);
    }
    return MMSYSERR_NOERROR;
}

UINT waveOutClose(HWAVEOUT waveOut) {
    if (!IsOpen(waveOut)) return MMSYSERR_INVALHANDLE;
    {
        std::lock_guard<std::mutex> lock(waveOut->mutex);
        if (!waveOut->pending.empty()) return WAVERR_STILLPLAYING;
    }
    // The device goes first, which ends its calls to Played(). A plain delete would destroy the
    // mutex before the device, as members are destroyed in reverse order.
    waveOut->device.reset();
    openDevices.erase(waveOut->serial);
    delete waveOut;
    if (openDevices.empty() && completionWindow) {
        DestroyWindow(completionWindow);  // drops completions still queued for it
        completionWindow = nullptr;
    }
    return MMSYSERR_NOERROR;
}

// Refused while devices are open, since they came from the driver that would be destroyed.
bool SetWaveOutDriver(std::unique_ptr<WaveOutDriver> newDriver) {
    if (!openDevices.empty()) return false;
    driver = std::move(newDriver);
    return true;
}

bool SelectWaveOutBackend(const char* name) {
    DropRingingSequencers();  // music closed while its release rang lets go of its device
    if (!name || !openDevices.empty()) return false;
    // Made before anything is replaced, so an unknown name leaves the present driver and choice as
    // they were.
    auto made = MakeDriver(name);
    if (!made) return false;
    driverChoice = name;
    driver = std::move(made);
    return true;
}

const char* GetWaveOutBackendName() { return CurrentDriver()->Name(); }

const char* WaveOutBackendNames() {
    // Built once and kept for the program's life, so the returned pointer stays valid.
    static const std::string names = [] {
        std::string list;
        for (const DriverRow& row : driverTable) list += (list.empty() ? "" : ", ") + std::string(row.name);
        return list;
    }();
    return names.c_str();
}

DWORD WaveOutCurrentVolume() { return deviceVolume.load(); }

void CopyWithVolume(char* dest, const char* source, DWORD bytes, const WAVEFORMATEX& format, DWORD volume) {
    // Full volume (0xFFFF) is exact identity; below it the gain is the value / 65536.
    auto gainOf = [](DWORD v) { return v == 0xFFFF ? 65536 : int32_t(v); };
    const int32_t left = gainOf(volume & 0xFFFF);
    // Mono takes the left volume, whatever the high word holds.
    const int32_t right = format.nChannels >= 2 ? gainOf(volume >> 16) : left;
    if (left == 65536 && right == 65536) {
        std::memcpy(dest, source, bytes);
        return;
    }
    const unsigned channels = std::max<unsigned>(1, format.nChannels);
    if (format.wBitsPerSample == 16) {
        DWORD count = bytes / 2;
        for (DWORD i = 0; i < count; ++i) {
            int16_t s;
            std::memcpy(&s, source + 2 * i, 2);
            // Channel 1 of each frame takes the right gain, and all others the left, including
            // channels 2 and up of a multichannel format.
            int32_t gain = (i % channels) == 1 ? right : left;
            // The product fits 32 bits even at full gain: -32768 * 65536 is exactly the lowest
            // int32_t. The shift rounds down, so at half volume (0x8000) 101 becomes 50 and -101
            // becomes -51.
            auto scaled = int16_t((int32_t(s) * gain) >> 16);
            std::memcpy(dest + 2 * i, &scaled, 2);
        }
    } else {
        for (DWORD i = 0; i < bytes; ++i) {
            int32_t gain = (i % channels) == 1 ? right : left;
            // 8-bit samples are unsigned with silence at 128, so they are scaled around that: at
            // half volume 200 is 72 above it, becomes 36 above, and is stored as 164.
            int32_t centred = int32_t(static_cast<unsigned char>(source[i])) - 128;
            dest[i] = char(((centred * gain) >> 16) + 128);
        }
    }
}
