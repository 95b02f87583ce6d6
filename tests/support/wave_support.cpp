/*
 * Stands in for sound hardware and records what reaches it. The driver, the devices it opens and
 * the test's ManualWaveDevice share one State: Submit queues a buffer, and it stays there until
 * Complete copies its bytes and tells the listener, or Reset drops it. The rest helps tests watch
 * posted messages, drain the message queue and run on the virtual clock.
 */
#include "support/wave_support.h"

#include <cstring>
#include <deque>
#include <mutex>

#include "platform/clock.h"

struct ManualWaveDevice::State {
    struct Queued {
        // Only the pointer is queued; the bytes are copied in Complete, so the submitter must keep
        // them valid and unchanged until then.
        const char* data;
        DWORD bytes;
        WaveOutListener* listener;
    };
    mutable std::mutex mutex;
    DWORD formats;
    DWORD support;
    UINT devices;
    std::deque<Queued> queue;
    std::vector<std::vector<unsigned char>> buffers;
    WAVEFORMATEX format{};
    int opens = 0;
    int resets = 0;
    int open = 0;
    bool failOpen = false;
};

namespace {

class ManualDevice final : public WaveOutDevice {
public:
    ManualDevice(std::shared_ptr<ManualWaveDevice::State> state, WaveOutListener* listener)
        : state(std::move(state)), listener(listener) {}
    ~ManualDevice() override {
        // Takes this device's buffers off the queue so that Complete cannot report to its listener
        // after the close. It also means each closed device adds one to Resets().
        Reset();
        --state->open;
    }
    void Submit(const char* data, DWORD bytes) override {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->queue.push_back({data, bytes, listener});
    }
    void Reset() override {
        std::lock_guard<std::mutex> lock(state->mutex);
        // Other listeners' buffers stay queued. The dropped ones never reach Buffers() and their
        // listener gets no Played call for them.
        std::erase_if(state->queue, [this](const auto& q) { return q.listener == listener; });
        ++state->resets;
    }

private:
    std::shared_ptr<ManualWaveDevice::State> state;
    WaveOutListener* listener;
};

class ManualDriver final : public WaveOutDriver {
public:
    explicit ManualDriver(std::shared_ptr<ManualWaveDevice::State> state) : state(std::move(state)) {}
    const char* Name() const override { return "manual"; }
    UINT NumDevices() override { return state->devices; }
    void GetCaps(WAVEOUTCAPS* caps) override {
        std::strncpy(caps->szPname, "manual", sizeof caps->szPname - 1);
        caps->dwFormats = state->formats;
        caps->dwSupport = state->support;
        caps->wChannels = 2;
    }
    UINT Open(const WAVEFORMATEX& format, WaveOutListener* listener, std::unique_ptr<WaveOutDevice>* device) override {
        // A refused open returns before anything is recorded, so Format() and Opens() still
        // describe the successful ones.
        if (state->failOpen) return MMSYSERR_ALLOCATED;
        state->format = format;
        ++state->opens;
        ++state->open;
        *device = std::make_unique<ManualDevice>(state, listener);
        return MMSYSERR_NOERROR;
    }

private:
    std::shared_ptr<ManualWaveDevice::State> state;
};

}  // namespace

ManualWaveDevice::ManualWaveDevice(DWORD formats, DWORD support, UINT devices) : state(std::make_shared<State>()) {
    state->formats = formats;
    state->support = support;
    state->devices = devices;
    // The driver holds its own reference to the state, which therefore survives this object if the
    // driver has to stay installed.
    SetWaveOutDriver(std::make_unique<ManualDriver>(state));
    // Sets both 16-bit channel levels to 0xFFFF, whatever volume was in force before.
    waveOutSetVolume(0, 0xFFFFFFFF);
}

ManualWaveDevice::~ManualWaveDevice() {
    if (!SetWaveOutDriver(nullptr)) return;  // a device is still open: leave the driver in place
    SelectWaveOutBackend("none");
}

// Stops early when the queue runs dry, so the result can be less than count.
int ManualWaveDevice::Complete(int count) {
    int done = 0;
    while (done < count) {
        State::Queued q;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            if (state->queue.empty()) break;
            q = state->queue.front();
            state->queue.pop_front();
            state->buffers.emplace_back(q.data, q.data + q.bytes);
        }
        // Called after the lock is released: a listener that submits its next buffer from here
        // takes the same mutex, which is not recursive.
        q.listener->Played();
        ++done;
    }
    return done;
}

size_t ManualWaveDevice::Queued() const {
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->queue.size();
}

bool ManualWaveDevice::IsOpen() const { return state->open > 0; }

const std::vector<std::vector<unsigned char>>& ManualWaveDevice::Buffers() const { return state->buffers; }

std::vector<int16_t> ManualWaveDevice::Samples() const {
    std::vector<int16_t> samples;
    // Joins byte pairs low byte first, so 0x40, 0x1F gives 0x1F40 = 8000. An odd last byte in a
    // buffer is ignored.
    for (const auto& b : state->buffers)
        for (size_t i = 0; i + 1 < b.size(); i += 2) samples.push_back(int16_t(b[i] | b[i + 1] << 8));
    return samples;
}

const WAVEFORMATEX& ManualWaveDevice::Format() const { return state->format; }
int ManualWaveDevice::Opens() const { return state->opens; }
int ManualWaveDevice::Resets() const { return state->resets; }
void ManualWaveDevice::FailOpen(bool fail) { state->failOpen = fail; }

int PumpMessages() {
    int n = 0;
    MSG m;
    // Messages posted by a handler during dispatch are picked up by the same loop. WM_QUIT is
    // removed, ends the loop and is not counted.
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) break;
        DispatchMessage(&m);
        ++n;
    }
    return n;
}

namespace {
constexpr char notifyClass[] = "QrwTestNotify";
}

NotifyWindow::NotifyWindow() {
    WNDCLASS wc{};
    wc.lpfnWndProc = &NotifyWindow::Proc;
    wc.lpszClassName = notifyClass;
    RegisterClass(&wc);
    window = CreateWindow(notifyClass, "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    // The pointer is stored only once the window exists, so Proc finds null for messages sent
    // during creation and just passes them on.
    SetWindowLongPtr(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

NotifyWindow::~NotifyWindow() {
    // The window goes first, because a class cannot be unregistered while a window of it exists.
    DestroyWindow(window);
    UnregisterClass(notifyClass, nullptr);
}

size_t NotifyWindow::Count(UINT message) const {
    size_t n = 0;
    for (const Note& note : notes) n += note.message == message;
    return n;
}

LRESULT NotifyWindow::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<NotifyWindow*>(GetWindowLongPtr(window, GWLP_USERDATA));
    // MM_MCINOTIFY lies below WM_USER and needs its own test. Recorded messages still go on to
    // DefWindowProc.
    if (self && (message >= WM_USER || message == MM_MCINOTIFY)) self->notes.push_back({message, wParam, lParam});
    return DefWindowProc(window, message, wParam, lParam);
}

VirtualClockScope::VirtualClockScope(DWORD start) { EnableVirtualClock(start); }
VirtualClockScope::~VirtualClockScope() { DisableVirtualClock(); }
