// Web Audio as wave output: each open device is an AudioContext at the format's rate whose
// processing node takes the submitted buffers in order, through an analyser (the page can see
// the sound), to the speakers. A page may start sound only after a user gesture: the page's
// script resumes the contexts on the first click or key (until then buffers wait).
#include <emscripten.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "platform/internal/wave_out_drivers.h"

namespace {

EM_JS(int, PageHasAudio, (), {
    return (typeof AudioContext !== 'undefined' || typeof webkitAudioContext !== 'undefined') ? 1 : 0;
});

// A new device: its context and nodes, kept in Module.quarrowAudio by `id`; 0 when it cannot be made.
EM_JS(int, OpenPageAudio, (int id, int rate, int channels), {
    try {
        var Context = typeof AudioContext !== 'undefined' ? AudioContext : webkitAudioContext;
        var ctx = new Context({sampleRate: rate});
        // 1024 frames per callback, no input and two output channels. The output is stereo even
        // for a mono format, whose samples go to both sides.
        var node = ctx.createScriptProcessor(1024, 0, 2);
        var analyser = ctx.createAnalyser();
        var device = {ctx: ctx, node: node, analyser: analyser, queue: [], channels: channels};
        node.onaudioprocess = function(e) {
            var left = e.outputBuffer.getChannelData(0), right = e.outputBuffer.getChannelData(1);
            var at = 0, n = left.length;
            while (at < n && device.queue.length) {
                var b = device.queue[0];
                // A callback may span several buffers. With 600 and 1000 frames queued, it takes
                // 600, reports that buffer, then takes 424 of the next, whose offset of 424 is
                // where the following callback goes on.
                var take = Math.min(n - at, b.frames - b.offset);
                for (var i = 0; i < take; ++i) {
                    left[at + i] = b.left[b.offset + i];
                    right[at + i] = b.right[b.offset + i];
                }
                at += take;
                b.offset += take;
                if (b.offset >= b.frames) {
                    // The buffer is removed before it is reported. The loop looks at device.queue
                    // afresh each time round, so a buffer queued by the listener during the report
                    // can still fill this same block.
                    device.queue.shift();
                    Module._quarrow_web_audio_played(id);
                }
            }
            // The queue ran dry: the rest of the block is silence.
            for (; at < n; ++at) left[at] = right[at] = 0;
        };
        node.connect(analyser);
        analyser.connect(ctx.destination);
        Module.quarrowAudio = Module.quarrowAudio || {};
        Module.quarrowAudio[id] = device;
        Module.quarrowAnalyser = analyser;
        if (Module.quarrowGestured) ctx.resume();
        return 1;
    } catch (e) {
        return 0;
    }
});

// 8-bit unsigned or 16-bit signed PCM, mono or stereo, as float channels queued on the device.
EM_JS(void, QueuePageAudio, (int id, const void* data, int bytes, int bits), {
    var device = Module.quarrowAudio && Module.quarrowAudio[id];
    if (!device) return;
    var channels = device.channels, size = bits === 8 ? 1 : 2;
    var frames = Math.floor(bytes / (size * channels));
    var left = new Float32Array(frames), right = new Float32Array(frames);
    if (size === 1) {
        for (var i = 0; i < frames; ++i) {
            // Unsigned bytes are centred on 128: 0 gives -1, 128 gives 0 and 255 gives about
            // 0.992.
            left[i] = (HEAPU8[data + i * channels] - 128) / 128;
            right[i] = channels === 2 ? (HEAPU8[data + i * 2 + 1] - 128) / 128 : left[i];
        }
    } else {
        // HEAP16 is indexed in 16-bit units, so the byte address is halved; this needs an even
        // address.
        var base = data >> 1;
        for (var i = 0; i < frames; ++i) {
            left[i] = HEAP16[base + i * channels] / 32768;
            right[i] = channels === 2 ? HEAP16[base + i * 2 + 1] / 32768 : left[i];
        }
    }
    device.queue.push({left: left, right: right, frames: frames, offset: 0});
});

// The queue is replaced, not played out, so the dropped buffers are never reported as played.
EM_JS(void, ResetPageAudio, (int id), {
    var device = Module.quarrowAudio && Module.quarrowAudio[id];
    if (device) device.queue = [];
});

// Emptying the queue also ends a callback loop that is running, should the listener close the
// device from within Played. The handler is removed before the context closes, so no later block
// asks for this id.
EM_JS(void, ClosePageAudio, (int id), {
    var device = Module.quarrowAudio && Module.quarrowAudio[id];
    if (!device) return;
    device.queue = [];
    device.node.onaudioprocess = null;
    device.node.disconnect();
    device.ctx.close();
    delete Module.quarrowAudio[id];
});

class WebDevice;
// The page knows a device only by its number; this map leads from there back to the object.
std::map<int, WebDevice*>& Devices() {
    static std::map<int, WebDevice*> devices;
    return devices;
}
// The last id given out. Ids start at 1, so 0 in a WebDevice means it was never started, and a
// failed open uses up no number.
int lastId = 0;

class WebDevice final : public WaveOutDevice {
public:
    WebDevice(const WAVEFORMATEX& format, WaveOutListener* listener) : format(format), listener(listener) {}
    // A device whose Start failed has nothing on the page and no map entry to remove.
    ~WebDevice() override {
        if (!id) return;
        ClosePageAudio(id);
        Devices().erase(id);
    }

    UINT Start() {
        const int next = lastId + 1;
        if (!OpenPageAudio(next, int(format.nSamplesPerSec), format.nChannels)) return MMSYSERR_ALLOCATED;
        lastId = id = next;
        Devices()[id] = this;
        return MMSYSERR_NOERROR;
    }

    void Submit(const char* data, DWORD bytes) override {
        // The volume is applied here, at submission, so a later change does not reach buffers
        // already queued. QueuePageAudio converts the samples into arrays of its own, which leaves
        // `scaled` free for the next call.
        scaled.resize(bytes);
        CopyWithVolume(scaled.data(), data, bytes, format, WaveOutCurrentVolume());
        QueuePageAudio(id, scaled.data(), int(std::min<DWORD>(bytes, 0x7FFFFFFF)), format.wBitsPerSample);
    }

    void Reset() override { ResetPageAudio(id); }

    void Played() { listener->Played(); }

private:
    WAVEFORMATEX format;
    WaveOutListener* listener;
    int id = 0;
    std::vector<char> scaled;
};

class WebDriver final : public WaveOutDriver {
public:
    const char* Name() const override { return "web"; }
    UINT NumDevices() override { return PageHasAudio() ? 1 : 0; }
    void GetCaps(WAVEOUTCAPS* caps) override {
        std::strncpy(caps->szPname, "Web Audio", sizeof caps->szPname - 1);
        caps->vDriverVersion = 0x0100;
        caps->dwFormats = 0xFFF;
        caps->wChannels = 2;
        caps->dwSupport = WAVECAPS_VOLUME | WAVECAPS_LRVOLUME;
    }
    UINT Open(const WAVEFORMATEX& format, WaveOutListener* listener, std::unique_ptr<WaveOutDevice>* device) override {
        if (!PageHasAudio()) return MMSYSERR_NODRIVER;
        auto opened = std::make_unique<WebDevice>(format, listener);
        const UINT result = opened->Start();
        // The caller's pointer is set only on success; otherwise `opened` destroys the unstarted
        // device.
        if (result == MMSYSERR_NOERROR) *device = std::move(opened);
        return result;
    }
};

}  // namespace

// The page's audio node finished the oldest buffer of device `id`.
extern "C" EMSCRIPTEN_KEEPALIVE void quarrow_web_audio_played(int id) {
    // A report for an id that is no longer in the map is ignored.
    auto found = Devices().find(id);
    if (found != Devices().end()) found->second->Played();
}

std::unique_ptr<WaveOutDriver> MakeWebWaveDriver() { return std::make_unique<WebDriver>(); }
