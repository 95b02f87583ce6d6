/// \file
/// The capture wave driver's settings: where it writes, how large a file may grow, and how the
/// capture ended. The file is QUARROW_AUDIO_FILE, by default quarrow-audio.wav.
#pragma once

#include <cstdint>

#include "platform/types.h"

/// Where the capture driver writes (used from the next file it starts).
void SetWaveCapturePath(const char* path);
/// Closes the capture file; the next open starts a new one at the capture path. False when a
/// file of this capture could not be created or written completely (every write, flush and
/// the close are checked); WaveCaptureProblem then says which and why, e.g. "out.wav: cannot
/// write it: No space left on device". WaveCaptureFiles: how many files it wrote.
bool FinishWaveCapture();
/// Why the capture failed, or an empty text.
const char* WaveCaptureProblem();
/// How many files this capture wrote.
int WaveCaptureFiles();
/// The clock time (timeGetTime) of the first frame of the capture FinishWaveCapture closed.
/// Its files follow one another on the timeline: a file started for another format begins
/// where the one before ends.
DWORD WaveCaptureStart();
/// The most sample bytes one capture file holds before the next numbered file goes on with the
/// timeline (0: as many as the 32-bit RIFF sizes allow, about 4 GB).
void SetWaveCaptureLimit(uint64_t bytes);
