// Test helpers for sound: a manual wave device whose buffers finish when the test says so,
// a window that records the notifications posted to it, message pumping and the virtual clock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/wave_out.h"
#include "platform/window.h"

// Installs itself as the wave output driver while it lives (afterwards: no device).
class ManualWaveDevice {
public:
    struct State;

    explicit ManualWaveDevice(DWORD formats = 0xFFF, DWORD support = WAVECAPS_VOLUME | WAVECAPS_LRVOLUME,
                              UINT devices = 1);
    ~ManualWaveDevice();
    ManualWaveDevice(const ManualWaveDevice&) = delete;
    ManualWaveDevice& operator=(const ManualWaveDevice&) = delete;

    // Finishes the oldest `count` submitted buffers: their bytes join played(), and the
    // device reports them. Returns how many it finished.
    int Complete(int count = 1);
    size_t Queued() const;
    bool IsOpen() const;

    // Every finished buffer, in order, and all of their bytes as 16-bit samples.
    const std::vector<std::vector<unsigned char>>& Buffers() const;
    std::vector<int16_t> Samples() const;
    const WAVEFORMATEX& Format() const;  // of the last open
    int Opens() const;
    int Resets() const;
    void FailOpen(bool fail);

private:
    std::shared_ptr<State> state;
};

// Dispatches every queued message; returns how many.
int PumpMessages();

// Completes one buffer at a time and pumps, until `done` holds or `limit` buffers have
// finished; returns the number of buffers finished.
template <typename Done>
int PlayUntil(ManualWaveDevice& device, Done done, int limit = 10000) {
    int finished = 0;
    PumpMessages();
    while (!done() && finished < limit && device.Complete(1) == 1) {
        ++finished;
        PumpMessages();
    }
    return finished;
}

// A hidden window that records what is posted to it (WM_USER and above, and MM_MCINOTIFY).
class NotifyWindow {
public:
    struct Note {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };

    NotifyWindow();
    ~NotifyWindow();
    NotifyWindow(const NotifyWindow&) = delete;
    NotifyWindow& operator=(const NotifyWindow&) = delete;

    HWND Handle() const { return window; }
    const std::vector<Note>& Notes() const { return notes; }
    size_t Count(UINT message) const;

private:
    static LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND window;
    std::vector<Note> notes;
};

// The virtual clock, on at `start` while the scope lives.
class VirtualClockScope {
public:
    explicit VirtualClockScope(DWORD start = 1000);
    ~VirtualClockScope();
    VirtualClockScope(const VirtualClockScope&) = delete;
    VirtualClockScope& operator=(const VirtualClockScope&) = delete;
};
