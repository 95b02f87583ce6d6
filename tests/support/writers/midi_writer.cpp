/*
 * Collects MIDI events as bytes per track and joins the tracks into a file. Wait only adds to a
 * pending delta, which the next event writes out and clears, so ticks waited after the last event
 * are lost. No end-of-track event is added automatically.
 */
#include "support/writers/midi_writer.h"

namespace {
void PutBE32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}
}  // namespace

// Splits the value into 7-bit groups, lowest first, and writes them in reverse with the top bit
// set on all but the last: 200 gives 0x81 0x48. Zero still takes one byte, and five groups hold
// any 32-bit value.
void AppendMidiNumber(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = uint8_t(value & 0x7F);
        value >>= 7;
    } while (value && n < 5);
    while (n > 1) out.push_back(uint8_t(groups[--n] | 0x80));
    out.push_back(groups[0]);
}

void SmfTrack::PutDelta() {
    AppendMidiNumber(bytes, delta);
    delta = 0;
}

SmfTrack& SmfTrack::Message(uint8_t status, uint8_t data1, uint8_t data2) {
    PutDelta();
    bytes.push_back(status);
    bytes.push_back(data1);
    // The mask matches both 0xC0 and 0xD0, whose messages have no second data byte; data2 is then
    // ignored.
    if ((status & 0xE0) != 0xC0) bytes.push_back(data2);
    return *this;
}

SmfTrack& SmfTrack::Tempo(uint32_t micros) {
    // Three bytes, high first: 500000 gives 07 A1 20. Bits above 24 are dropped.
    return Meta(0x51, {uint8_t(micros >> 16), uint8_t(micros >> 8), uint8_t(micros)});
}

SmfTrack& SmfTrack::Meta(uint8_t type, const std::vector<uint8_t>& data) {
    PutDelta();
    bytes.push_back(0xFF);
    bytes.push_back(type);
    AppendMidiNumber(bytes, uint32_t(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return *this;
}

SmfTrack& SmfTrack::SysEx(const std::vector<uint8_t>& data) {
    PutDelta();
    bytes.push_back(0xF0);
    AppendMidiNumber(bytes, uint32_t(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return *this;
}

SmfTrack& SmfTrack::Raw(const std::vector<uint8_t>& data, bool withDelta) {
    // Without the delta, the pending ticks stay for the next event that writes one.
    if (withDelta) PutDelta();
    bytes.insert(bytes.end(), data.begin(), data.end());
    return *this;
}

std::vector<uint8_t> SmfFile(uint16_t format, uint16_t division, const std::vector<SmfTrack>& tracks) {
    std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    out.push_back(uint8_t(format >> 8));
    out.push_back(uint8_t(format));
    out.push_back(uint8_t(tracks.size() >> 8));
    out.push_back(uint8_t(tracks.size()));
    out.push_back(uint8_t(division >> 8));
    out.push_back(uint8_t(division));
    for (const SmfTrack& t : tracks) {
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        PutBE32(out, uint32_t(t.bytes.size()));
        out.insert(out.end(), t.bytes.begin(), t.bytes.end());
    }
    return out;
}
