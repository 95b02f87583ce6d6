// Sprite scripts from any bytes: compiled from memory and appended again through a small
// disk-like block buffer, then run slice by slice on a sprite shown by a director, with hits,
// frame dropping, late cycles and a copy that shares the script. Inputs may grow to full
// scripts (fuzz/script.flags, fuzz/script.dict): long operands and hundreds of labels. WAVEFILE names are looked up
// in a scratch directory holding a good sound, a bad one and a text file.
#include <unistd.h>  // mkdtemp

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/clock.h"
#include "platform/notice.h"
#include "platform/wave_out.h"
#include "platform/window.h"
#include "render/director.h"
#include "sprite/sprite.h"

namespace {

class Actor : public jSprite {
public:
    using jSprite::Copy;
    using jSprite::ExecuteScript;

    // What a step can change; a step that leaves all of it as it was would repeat itself.
    std::array<int64_t, 9> State() const {
        return {scriptPos, posX, posY, zLevel, frame, int64_t(userFlags), flags, int64_t(interval), hitID};
    }
};

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void PutLE(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

std::vector<uint8_t> Wav(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t dataBytes) {
    std::vector<uint8_t> w = {'R', 'I', 'F', 'F'};
    PutLE(w, 36 + dataBytes, 4);
    w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLE(w, 16, 4);
    PutLE(w, tag, 2);
    PutLE(w, channels, 2);
    PutLE(w, rate, 4);
    PutLE(w, rate * channels * bits / 8, 4);
    PutLE(w, channels * bits / 8, 2);
    PutLE(w, bits, 2);
    w.insert(w.end(), {'d', 'a', 't', 'a'});
    PutLE(w, dataBytes, 4);
    for (uint32_t i = 0; i < dataBytes; ++i) w.push_back(uint8_t(i * 7));
    return w;
}

std::filesystem::path scratch;

// Inside the scratch directory while it lives (libFuzzer's own paths are relative to the start).
class InScratch {
public:
    InScratch() : home(std::filesystem::current_path()) { std::filesystem::current_path(scratch); }
    ~InScratch() { std::filesystem::current_path(home); }

private:
    std::filesystem::path home;
};

jDirector* Stage() {
    static jDirector* director = [] {
        SetNoticeHandler([](const Notice&) { return IDOK; });
        SelectWaveOutBackend("none");
        EnableVirtualClock(0);
        std::string pattern = (std::filesystem::temp_directory_path() / "quarrow-fuzz-script-XXXXXX").string();
        scratch = mkdtemp(pattern.data()) ? pattern : std::filesystem::temp_directory_path().string();
        WriteFile(scratch / "a.wav", Wav(1, 1, 11025, 8, 300));
        WriteFile(scratch / "b.wav", Wav(1, 0, 0, 0, 10));
        WriteFile(scratch / "t.txt", {'n', 'o', ' ', 's', 'o', 'u', 'n', 'd', '\n'});
        WNDCLASS windowClass{};
        windowClass.lpfnWndProc = DefWindowProc;
        windowClass.lpszClassName = "ScriptFuzz";
        RegisterClass(&windowClass);
        HWND window = CreateWindow("ScriptFuzz", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 96, 64, nullptr, nullptr,
                                   nullptr, nullptr);
        return new jDirector(window, 16);
    }();
    return director;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    jDirector* director = Stage();
    std::vector<uint8_t> memory(data, data + size);
    std::vector<uint8_t> again(data, data + size);

    InScratch inScratch;
    auto* actor = new Actor;
    ++actor->useCount;  // held here, so that removing it does not destroy it
    actor->rect = actor->hitRect = RECT{10, 10, 30, 30};
    jFile file;
    if (file.Open(memory.data(), long(memory.size()))) {
        actor->LoadFromScript(&file);
        file.Close();
    }
    jFile lent;
    if (lent.Open(again.data(), long(again.size()))) {
        std::vector<unsigned char> buffer(64 + 37);
        lent.SetBlockBuffer(buffer.data(), 37, 64);
        actor->LoadFromScript(&lent);  // appends, resolving only the new jumps
        lent.Close();
    }

    auto* wall = new jRenderer;
    wall->hitID = size ? data[0] : 1;
    wall->rect = wall->hitRect = RECT{20, 0, 40, 64};
    director->Add(wall);
    director->Add(actor);
    actor->DropFrames(size & 1);
    // A few intervals of lateness per step, and once a lateness past every bound: a jump cycle
    // without an end of slice runs the slice bound on every caught-up step, so unbounded
    // lateness on every step (or every input) would spend the time on one kind of input.
    // Steps stop once two in a row changed nothing: a jump cycle that moves nothing costs the
    // slice bound at every step and would only do the same again.
    auto last = actor->State();
    for (int step = 0, still = 0; step < 8 && still < 2; ++step) {
        DWORD late = step < int(size) ? DWORD(data[step] & 3) * actor->interval : 0u;
        if (step == 6 && (size & 3) == 1) late = 0xFFFFFFFFu;
        actor->Cycle(late);
        director->HitCheck();
        const auto now = actor->State();
        still = now == last ? still + 1 : 0;
        last = now;
        if (step % 4 == 3) {
            director->Draw();
            director->Display();
        }
        if (step == 3 || step == 7) actor->Play(step - 5);
    }

    Actor copy;
    copy.Copy(*actor);
    for (int step = 0; step < 2; ++step) copy.ExecuteScript();

    director->Remove(actor);
    director->Remove(wall);
    --actor->useCount;
    delete actor;
    delete wall;
    MSG message;  // paints and device messages, so that nothing piles up between inputs
    while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&message);
    return 0;
}
