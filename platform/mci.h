/// \file
/// The media control interface: devices opened by type (and a file, the element) and driven by
/// commands with parameter records. The one device type is "sequencer": it plays Standard MIDI
/// Files through the MIDI synthesiser (platform/midi_synth.h) and sends the samples out through
/// wave output (platform/wave_out.h), so music reaches the SDL2 device, the capture file or
/// nothing, like sampled sound. Under the virtual clock the music advances with the clock, so
/// headless runs are deterministic.
///
/// Times are in the device's time format; the sequencer knows milliseconds only (its format
/// from the start), exact to the file's tempo map. A PLAY with MCI_NOTIFY posts MM_MCINOTIFY
/// (wParam MCI_NOTIFY_SUCCESSFUL or MCI_NOTIFY_FAILURE, lParam the device ID) to the callback
/// window when it ends or fails, and only then: SEEK moves a play that goes on, PAUSE and
/// RESUME keep it, and STOP, CLOSE or another PLAY drop the pending notification without a
/// message. Other commands with MCI_NOTIFY post MCI_NOTIFY_SUCCESSFUL at once. Every command
/// completes before it returns, so MCI_WAIT changes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

using MCIDEVICEID = UINT;  ///< an open device's number (MCI_OPEN gives it); 0 is none
using MCIERROR = DWORD;  ///< a command's result: 0 success, else an MCIERR_* code
using DWORD_PTR = uintptr_t;  ///< a pointer-sized value (a callback window, a record's address)

///@{
/// Commands.
constexpr UINT MCI_OPEN = 0x0803;
constexpr UINT MCI_CLOSE = 0x0804;
constexpr UINT MCI_PLAY = 0x0806;
constexpr UINT MCI_SEEK = 0x0807;
constexpr UINT MCI_STOP = 0x0808;
constexpr UINT MCI_PAUSE = 0x0809;
constexpr UINT MCI_SET = 0x080D;
constexpr UINT MCI_STATUS = 0x0814;
constexpr UINT MCI_RESUME = 0x0855;
///@}

///@{
/// Flags of every command.
constexpr DWORD MCI_NOTIFY = 0x00000001;
constexpr DWORD MCI_WAIT = 0x00000002;
constexpr DWORD MCI_FROM = 0x00000004;
constexpr DWORD MCI_TO = 0x00000008;
///@}
///@{
/// MCI_OPEN.
constexpr DWORD MCI_OPEN_SHAREABLE = 0x00000100;
constexpr DWORD MCI_OPEN_ELEMENT = 0x00000200;
constexpr DWORD MCI_OPEN_ALIAS = 0x00000400;
constexpr DWORD MCI_OPEN_TYPE_ID = 0x00001000;
constexpr DWORD MCI_OPEN_TYPE = 0x00002000;
///@}
///@{
/// MCI_SEEK.
constexpr DWORD MCI_SEEK_TO_START = 0x00000100;
constexpr DWORD MCI_SEEK_TO_END = 0x00000200;
///@}
///@{
/// MCI_SET.
constexpr DWORD MCI_SET_DOOR_OPEN = 0x00000100;
constexpr DWORD MCI_SET_DOOR_CLOSED = 0x00000200;
constexpr DWORD MCI_SET_TIME_FORMAT = 0x00000400;
constexpr DWORD MCI_SET_AUDIO = 0x00000800;
constexpr DWORD MCI_SET_VIDEO = 0x00001000;
constexpr DWORD MCI_SET_ON = 0x00002000;
constexpr DWORD MCI_SET_OFF = 0x00004000;
///@}
/// MCI_STATUS.
constexpr DWORD MCI_STATUS_ITEM = 0x00000100;

///@{
/// Status items.
constexpr DWORD MCI_STATUS_LENGTH = 0x00000001;
constexpr DWORD MCI_STATUS_POSITION = 0x00000002;
constexpr DWORD MCI_STATUS_NUMBER_OF_TRACKS = 0x00000003;
constexpr DWORD MCI_STATUS_MODE = 0x00000004;
constexpr DWORD MCI_STATUS_READY = 0x00000007;
constexpr DWORD MCI_STATUS_TIME_FORMAT = 0x00000006;
constexpr DWORD MCI_SEQ_STATUS_TEMPO = 0x00004002;
constexpr DWORD MCI_SEQ_STATUS_PORT = 0x00004003;
constexpr DWORD MCI_SEQ_STATUS_DIVTYPE = 0x0000400A;
///@}

///@{
/// Modes (MCI_STATUS_MODE).
constexpr DWORD MCI_MODE_NOT_READY = 524;
constexpr DWORD MCI_MODE_STOP = 525;
constexpr DWORD MCI_MODE_PLAY = 526;
constexpr DWORD MCI_MODE_PAUSE = 529;
///@}

///@{
/// Time formats.
constexpr DWORD MCI_FORMAT_MILLISECONDS = 0;
constexpr DWORD MCI_SEQ_FORMAT_SONGPTR = 0x4001;
///@}

///@{
/// Division types (MCI_SEQ_STATUS_DIVTYPE).
constexpr DWORD MCI_SEQ_DIV_PPQN = 1216;
constexpr DWORD MCI_SEQ_DIV_SMPTE_24 = 1217;
constexpr DWORD MCI_SEQ_DIV_SMPTE_25 = 1218;
constexpr DWORD MCI_SEQ_DIV_SMPTE_30DROP = 1219;
constexpr DWORD MCI_SEQ_DIV_SMPTE_30 = 1220;
///@}

///@{
/// MM_MCINOTIFY wParam values.
constexpr WPARAM MCI_NOTIFY_SUCCESSFUL = 0x0001;
constexpr WPARAM MCI_NOTIFY_SUPERSEDED = 0x0002;
constexpr WPARAM MCI_NOTIFY_ABORTED = 0x0004;
constexpr WPARAM MCI_NOTIFY_FAILURE = 0x0008;
///@}

///@{
/// Errors (0 is success).
constexpr MCIERROR MCIERR_BASE = 256;
constexpr MCIERROR MCIERR_INVALID_DEVICE_ID = MCIERR_BASE + 1;
constexpr MCIERROR MCIERR_UNRECOGNIZED_COMMAND = MCIERR_BASE + 5;
constexpr MCIERROR MCIERR_HARDWARE = MCIERR_BASE + 6;
constexpr MCIERROR MCIERR_INVALID_DEVICE_NAME = MCIERR_BASE + 7;
constexpr MCIERROR MCIERR_OUT_OF_MEMORY = MCIERR_BASE + 8;
constexpr MCIERROR MCIERR_MISSING_PARAMETER = MCIERR_BASE + 17;
constexpr MCIERROR MCIERR_UNSUPPORTED_FUNCTION = MCIERR_BASE + 18;
constexpr MCIERROR MCIERR_FILE_NOT_FOUND = MCIERR_BASE + 19;
constexpr MCIERROR MCIERR_OUTOFRANGE = MCIERR_BASE + 26;
constexpr MCIERROR MCIERR_FLAGS_NOT_COMPATIBLE = MCIERR_BASE + 28;
constexpr MCIERROR MCIERR_BAD_TIME_FORMAT = MCIERR_BASE + 37;
constexpr MCIERROR MCIERR_INVALID_FILE = MCIERR_BASE + 40;
constexpr MCIERROR MCIERR_NULL_PARAMETER_BLOCK = MCIERR_BASE + 41;
constexpr MCIERROR MCIERR_FILENAME_REQUIRED = MCIERR_BASE + 48;
constexpr MCIERROR MCIERR_SEQ_NOMIDIPRESENT = MCIERR_BASE + 87;
///@}

/// Parameter records. Callbacks are window handles.
struct MCI_GENERIC_PARMS {
    DWORD_PTR dwCallback;  ///< the window MM_MCINOTIFY goes to with MCI_NOTIFY
};

/// MCI_OPEN's record.
struct MCI_OPEN_PARMS {
    DWORD_PTR dwCallback;          ///< the window MM_MCINOTIFY goes to with MCI_NOTIFY
    MCIDEVICEID wDeviceID;    ///< filled in by MCI_OPEN
    const char* lpstrDeviceType;   ///< "sequencer" (MCI_OPEN_TYPE)
    const char* lpstrElementName;  ///< the file to open (MCI_OPEN_ELEMENT); may be null without it
    const char* lpstrAlias;        ///< not used
};

/// MCI_PLAY's record.
struct MCI_PLAY_PARMS {
    DWORD_PTR dwCallback;  ///< the window MM_MCINOTIFY goes to when the play ends (MCI_NOTIFY)
    DWORD dwFrom;          ///< where to start, with MCI_FROM (else the current position)
    DWORD dwTo;            ///< where to end, with MCI_TO (else the end)
};

/// MCI_SEEK's record.
struct MCI_SEEK_PARMS {
    DWORD_PTR dwCallback;  ///< the window MM_MCINOTIFY goes to with MCI_NOTIFY
    DWORD dwTo;            ///< the position, with MCI_TO
};

/// MCI_STATUS's record.
struct MCI_STATUS_PARMS {
    DWORD_PTR dwCallback;  ///< the window MM_MCINOTIFY goes to with MCI_NOTIFY
    DWORD_PTR dwReturn;    ///< the answer, filled in
    DWORD dwItem;          ///< what is asked (MCI_STATUS_*, with MCI_STATUS_ITEM)
    DWORD dwTrack;         ///< not used
};

/// MCI_SET's record.
struct MCI_SET_PARMS {
    DWORD_PTR dwCallback;  ///< the window MM_MCINOTIFY goes to with MCI_NOTIFY
    DWORD dwTimeFormat;    ///< the time format, with MCI_SET_TIME_FORMAT
    DWORD dwAudio;         ///< not used
};

/// Sends `command` with `flags` and a pointer to its parameter record (`param`) to a device.
/// MCI_OPEN takes device ID 0 and fills in the new device's ID.
MCIERROR mciSendCommand(MCIDEVICEID device, UINT command, DWORD_PTR flags, DWORD_PTR param);
/// The text of an error; FALSE for a code it does not know (the text then says so).
BOOL mciGetErrorString(MCIERROR error, char* text, UINT size);

///@{
/// Why the last MCI_OPEN of a file failed, in words (e.g. "song.mid: track 2: tempo 0"), and
/// its error; empty and 0 after a successful open.
std::string MciLastOpenProblem();
MCIERROR MciLastOpenError();
///@}
/// What the last successful MCI_OPEN of a file repaired to play it, one phrase each (e.g. "a
/// track ends early"); empty when the file kept every rule.
std::vector<std::string> MciLastOpenWarnings();
/// Whether a sequencer's release still sounds after its play ended (and its device perhaps
/// closed): a program that ends when its music has ended waits for this to be false.
bool MciSequencerRinging();
