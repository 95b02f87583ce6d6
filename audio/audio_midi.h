/// \file
/// MIDI music through the MCI sequencer: a jAudio that opens the sequencer on a file name,
/// plays it with notification to a hidden window and repeats or stops when a pass ends.
/// Positions and lengths are the sequencer's: milliseconds.
#pragma once

#include <cstdint>

#include "audio/audio_base.h"

/// A Standard MIDI File played by the MCI sequencer (the synthesiser behind it renders it to
/// the wave output). The file is read when the header is; the sequencer stays open on it
/// while the object plays.
class jAudioMIDI : public jAudio {
public:
    jAudioMIDI();
    ~jAudioMIDI() override;
    jAudioMIDI(const jAudioMIDI&) = delete;
    jAudioMIDI& operator=(const jAudioMIDI&) = delete;

    /// Names the file; the string is not copied and must outlive the object's use of it.
    int Open(const char* name);
    /// Opens the sequencer on the file and reads its length (lengthMs; lengthBytes in the
    /// sequencer's own format); what the reader repaired in the file is said once as a
    /// warning. 1, or 0 (no synthesiser, or a file the sequencer refuses).
    int ReadAudioHeader(uint32_t param) override;
    /// Not supported: reports "Not implemented" and returns 0.
    int WriteAudioHeader(jTrackInfo* info) override;
    /// Not playing: `offset` becomes the start of the next PlayAudio, whatever `origin`.
    /// Playing: the sequencer moves to `offset` from `origin`. Returns `offset`.
    uint32_t SeekAudio(int32_t offset, int origin) override;
    int PlayAudio(uint32_t length, int loops) override;
    int PauseAudio() override;
    /// Ends play and closes the sequencer; the notification is posted.
    int StopAudio() override;
    /// Sets the synthesiser's volume; 0 when it has no volume control.
    int SetVolume(uint16_t left, uint16_t right) override;
    ///@{
    /// Not supported for music: reports "Not implemented" and returns 0.
    int32_t ReadAudio(void* data, uint32_t count) override;
    int32_t WriteAudio(void* data, uint32_t count) override;
    ///@}
    /// One track only: the position goes back to 0; returns 0.
    int SetTrack(int track) override;
    /// The sequencer's position in the time base (milliseconds by default); 0 when not playing.
    uint32_t CurrentPosition();
    /// The end of a pass (the sequencer's notification): the next pass, or the end.
    void DonePlay();

    const char* fileName;  ///< the file Open named (not owned)
    int16_t loopCount;   ///< passes still to play; 0 endless
    int16_t deviceOpen;  ///< the sequencer is open on the file
    HWND window;         ///< hidden notification window while playing
    uint32_t startPosition;  ///< where the next pass starts (SeekAudio), in the time base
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
