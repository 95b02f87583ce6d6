#include "tools/play_signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace {

std::atomic<int> received{0};  // lock-free, so a handler may set it
static_assert(std::atomic<int>::is_always_lock_free);
constexpr unsigned graceSeconds = 5;
constexpr int stopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Only async-signal-safe calls here: the flag, and the alarm that bounds the wait for the run.
void Heard(int signal) {
    int none = 0;
    if (received.compare_exchange_strong(none, signal)) alarm(graceSeconds);
}

// The run is still busy: the signal now does what it would have done, ending the process.
void GraceOver(int) {
    const int signal = received.load();
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigaction(signal, &plain, nullptr);
    raise(signal);
    _exit(128 + signal);  // not reached
}

}  // namespace

void WatchStopSignals() {
    struct sigaction heard {};
    heard.sa_handler = Heard;
    sigemptyset(&heard.sa_mask);
    heard.sa_flags = SA_RESTART;  // the files being written are written on, not cut by EINTR
    for (const int signal : stopSignals) {
        struct sigaction was {};
        if (sigaction(signal, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
        sigaction(signal, &heard, nullptr);
    }
    // A pipe whose reader went away (--audio-out /dev/stdout | head -c 1000): the write fails
    // with EPIPE, and the output that failed is said like any other, rather than the process
    // ending unsaid.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    struct sigaction grace {};
    grace.sa_handler = GraceOver;
    sigemptyset(&grace.sa_mask);
    sigaction(SIGALRM, &grace, nullptr);
}

int StopSignal() { return received.load(); }

const char* StopSignalWord(int signal) {
    switch (signal) {
        case SIGINT: return "interrupted";
        case SIGTERM: return "terminated";
        case SIGHUP: return "hung up";
        default: return "stopped by a signal";
    }
}
