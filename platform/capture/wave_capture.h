/// \file
/// The capture wave driver's settings: where it writes, how large a file may grow, and how the
/// capture ended. The file is QUARROW_AUDIO_FILE, by default quarrow-audio.wav.
#pragma once

#include <cstdint>

#include "platform/types.h"

/// Where the capture driver writes (used from the next file it starts). A capture's timeline
/// starts when its path is set, when the capture driver is chosen, or when the capture before
/// it finished: its first file begins there with the silence before the first sound, so that
/// a sound heard t seconds into the scene lies t seconds into the file.
void SetWaveCapturePath(const char* path);
/// Closes the capture file, after the silence from its last sound up to now; the next open
/// starts a new one at the capture path. False when a file of this capture could not be
/// created or written completely (every write, flush and the close are checked);
/// WaveCaptureProblem then says which and why, e.g. "out.wav: cannot write it: No space left
/// on device". WaveCaptureFiles: how many files it wrote (none when nothing was heard).
bool FinishWaveCapture();
/// Closes the capture without finishing it and removes the regular files it wrote (a run that
/// never played writes no sound file).
void DiscardWaveCapture();
/// Why the capture FinishWaveCapture closed failed, or an empty text (never null).
const char* WaveCaptureProblem();
/// How many files this capture wrote.
int WaveCaptureFiles();
/// The clock time (timeGetTime) of the first frame of the capture FinishWaveCapture closed:
/// where its timeline started. Its files follow one another on the timeline: a file started
/// for another format begins where the one before ends.
DWORD WaveCaptureStart();
/// The most sample bytes one capture file holds before the next numbered file goes on with the
/// timeline (0: as many as the 32-bit RIFF sizes allow, about 4 GB).
void SetWaveCaptureLimit(uint64_t bytes);
