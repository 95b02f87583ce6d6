/// \file
/// MIDI music through the MCI sequencer: a jAudio that opens the sequencer on a file name,
/// plays it with notification to a hidden window and repeats or stops when a pass ends.
/// Positions and lengths are the sequencer's: milliseconds.
#pragma once

#include <cstdint>

#include "audio/audio_base.h"

class jAudioMIDI : public jAudio {
public:
    jAudioMIDI();
    ~jAudioMIDI() override;
    jAudioMIDI(const jAudioMIDI&) = delete;
    jAudioMIDI& operator=(const jAudioMIDI&) = delete;

    /// Names the file; the string is not copied and must outlive the object's use of it.
    int Open(const char* name);
    int ReadAudioHeader(uint32_t param) override;
    int WriteAudioHeader(jTrackInfo* info) override;
    uint32_t SeekAudio(int32_t offset, int origin) override;
    int PlayAudio(uint32_t length, int loops) override;
    int PauseAudio() override;
    int StopAudio() override;
    int SetVolume(uint16_t left, uint16_t right) override;
    int32_t ReadAudio(void* data, uint32_t count) override;
    int32_t WriteAudio(void* data, uint32_t count) override;
    int SetTrack(int track) override;
    uint32_t CurrentPosition();
    /// The end of a pass (the sequencer's notification): the next pass, or the end.
    void DonePlay();

    const char* fileName;
    int16_t loopCount;   ///< passes still to play; 0 endless
    int16_t deviceOpen;  ///< the sequencer is open on the file
    HWND window;         ///< hidden notification window while playing
    uint32_t startPosition;
    uint32_t playLength;  ///< 0: to the end

private:
    friend LRESULT MIDIWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void CloseSequencer();
    void ReportNoSynth();
    int StartPass();
    void SetTimeFormat();

    bool passFailed = false;   // the pass that just ended was ended by a failure
    bool reportedNoSynth = false;
    bool warned = false;  // what the reader repaired in the file has been said
};

/// For the sound format table: a new jAudioMIDI on the named file (the name is kept with it),
/// its header read; null when it cannot play, after saying why (a missing file or SoundFont,
/// or what is wrong with the file).
jAudio* OpenMIDIFile(const char* name);

/// The hidden window's procedure: MM_MCINOTIFY ends a pass of the object in its extra bytes.
LRESULT MIDIWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
