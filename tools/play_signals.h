// The signals that end a run (SIGINT, SIGTERM, SIGHUP), in the one place the player handles
// signals: a handler notes the first, and the run stops between two frames, with the snapshot
// and the sound file being written finished, one line said and the exit status 128 + the
// signal. A run that has not stopped 5 s (of wall time) after the signal ends as the signal
// would have ended it. A signal ignored when the player starts (nohup) stays ignored. SIGPIPE
// is ignored: a write to a pipe nobody reads fails (EPIPE) and is said as a failed output.
#pragma once

// Installs the handlers; call before anything else starts.
void WatchStopSignals();
// The signal that asked the run to stop; 0 while none has.
int StopSignal();
// What the run says it was: "interrupted" (SIGINT), "terminated" (SIGTERM), "hung up" (SIGHUP).
const char* StopSignalWord(int signal);
