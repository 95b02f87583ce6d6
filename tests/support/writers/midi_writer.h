// Standard MIDI Files built in memory, for the demo's music and for test fixtures that no
// tool writes (running status, damaged events, odd divisions).
#pragma once

#include <cstdint>
#include <vector>

// One track's events. Each event goes after the ticks waited since the one before it.
class SmfTrack {
public:
    SmfTrack& Wait(uint32_t ticks) {
        delta += ticks;
        return *this;
    }
    // A channel message; program change and channel pressure take one data byte.
    SmfTrack& Message(uint8_t status, uint8_t data1, uint8_t data2 = 0);
    SmfTrack& NoteOn(int channel, int key, int velocity) { return Message(uint8_t(0x90 | channel), uint8_t(key), uint8_t(velocity)); }
    SmfTrack& NoteOff(int channel, int key) { return Message(uint8_t(0x80 | channel), uint8_t(key), 0); }
    SmfTrack& Program(int channel, int program) { return Message(uint8_t(0xC0 | channel), uint8_t(program)); }
    SmfTrack& Control(int channel, int control, int value) { return Message(uint8_t(0xB0 | channel), uint8_t(control), uint8_t(value)); }
    SmfTrack& Tempo(uint32_t microsPerQuarter);
    SmfTrack& Meta(uint8_t type, const std::vector<uint8_t>& data);
    SmfTrack& SysEx(const std::vector<uint8_t>& data);  // F0, the length, the data
    // Bytes as they are, after the pending delta time (running status, damaged events...).
    SmfTrack& Raw(const std::vector<uint8_t>& data, bool withDelta = true);
    SmfTrack& End() { return Meta(0x2F, {}); }

    std::vector<uint8_t> bytes;

private:
    void PutDelta();
    uint32_t delta = 0;
};

// A variable-length quantity as MIDI files store numbers.
void AppendMidiNumber(std::vector<uint8_t>& out, uint32_t value);
// The whole file: header and one MTrk chunk per track. `division` as stored (bit 15: SMPTE).
std::vector<uint8_t> SmfFile(uint16_t format, uint16_t division, const std::vector<SmfTrack>& tracks);
