// The media control interface's command dispatch and device table (see mci.h).
#include "platform/mci.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <map>

#include "platform/mci_device.h"
#include "platform/messages.h"
#include "platform/window.h"

namespace {

std::map<MCIDEVICEID, std::unique_ptr<MciDevice>> devices;  // application thread only
// The ID given out last, where FreeID starts its next search. An open that fails afterwards still
// uses its number up.
MCIDEVICEID lastID = 0;
// Only opens that name a file and get as far as OpenSequencerDevice write these records; an open
// refused earlier, or one without a file, leaves them as they were. A failed open keeps the older
// warnings.
std::string lastOpenProblem;
std::vector<std::string> lastOpenWarnings;
MCIERROR lastOpenError = 0;

// Counts on from the last ID and wraps within 1 to 0xFFFF: after 0xFFFF the increment gives
// 0x10000, which becomes 1. The loop ends only if some ID is free, which Open checks before
// calling.
MCIDEVICEID FreeID() {
    // IDs are never 0 and are not reused while the device they named is open.
    for (;;) {
        if (++lastID == 0 || lastID > 0xFFFF) lastID = 1;
        if (!devices.contains(lastID)) return lastID;
    }
}

MCIERROR Open(DWORD flags, MCI_OPEN_PARMS* open) {
    if (!open) return MCIERR_NULL_PARAMETER_BLOCK;
    if (flags & (MCI_OPEN_TYPE_ID | MCI_OPEN_ALIAS)) return MCIERR_UNSUPPORTED_FUNCTION;
    if (!(flags & MCI_OPEN_TYPE) || !open->lpstrDeviceType) return MCIERR_MISSING_PARAMETER;
    // Case does not matter, so "Sequencer" matches too.
    if (strcasecmp(open->lpstrDeviceType, "sequencer") != 0) return MCIERR_INVALID_DEVICE_NAME;
    // Stays null without MCI_OPEN_ELEMENT, which opens a sequencer with no file.
    const char* element = nullptr;
    if (flags & MCI_OPEN_ELEMENT) {
        element = open->lpstrElementName;
        if (!element || !*element) return MCIERR_FILENAME_REQUIRED;
    }
    // With all 65535 IDs taken, FreeID would loop forever.
    if (devices.size() >= 0xFFFF) return MCIERR_OUT_OF_MEMORY;
    const MCIDEVICEID id = FreeID();
    MCIERROR error = 0;
    std::string problem;
    auto device = OpenSequencerDevice(id, element, &error, &problem);
    if (!device) {
        // A null device must not return 0, which callers read as success.
        if (!error) error = MCIERR_HARDWARE;
        if (element) lastOpenProblem = problem, lastOpenError = error;
        return error;
    }
    if (element) {
        lastOpenProblem.clear(), lastOpenError = 0;
        lastOpenWarnings = device->Warnings();
    }
    // The table owns the device from here on. The caller's record gets its ID only on this path,
    // so a failed open leaves wDeviceID untouched.
    devices[id] = std::move(device);
    open->wDeviceID = id;
    if (flags & MCI_NOTIFY) PostMciNotify(open->dwCallback, MCI_NOTIFY_SUCCESSFUL, id);
    return 0;
}

}  // namespace

void PostMciNotify(DWORD_PTR callback, WPARAM code, MCIDEVICEID id) {
    if (callback) PostMessage(reinterpret_cast<HWND>(callback), MM_MCINOTIFY, code, LPARAM(id));
}

MCIERROR mciSendCommand(MCIDEVICEID device, UINT command, DWORD_PTR flags, DWORD_PTR param) {
    if (command == MCI_OPEN) return Open(DWORD(flags), reinterpret_cast<MCI_OPEN_PARMS*>(param));
    auto found = devices.find(device);
    if (found == devices.end()) return MCIERR_INVALID_DEVICE_ID;
    if (command == MCI_CLOSE) {
        // Taken out of the table first: closing may pump nothing, but it must not find itself.
        std::unique_ptr<MciDevice> closing = std::move(found->second);
        // This invalidates `found`; the notification below uses the `device` argument instead.
        devices.erase(found);
        // Destroyed before success is posted. A sequencer whose release still rings outlives its
        // handle here, but its ID is already free for reuse.
        closing.reset();
        if ((flags & MCI_NOTIFY) && param)
            PostMciNotify(reinterpret_cast<MCI_GENERIC_PARMS*>(param)->dwCallback, MCI_NOTIFY_SUCCESSFUL, device);
        return 0;
    }
    // The device posts any MCI_NOTIFY message for these commands itself, since a play's must wait
    // for its end.
    return found->second->Command(command, DWORD(flags), param);
}

// With a null `text` or a zero `size` nothing is written, and the result still tells whether the
// code is known. A longer text is cut to fit, with its terminator.
BOOL mciGetErrorString(MCIERROR error, char* text, UINT size) {
    static const std::map<MCIERROR, const char*> texts = {
        {0, "The command was carried out."},
        {MCIERR_INVALID_DEVICE_ID, "Invalid device ID: no device of that ID is open."},
        {MCIERR_UNRECOGNIZED_COMMAND, "The device does not know that command."},
        {MCIERR_HARDWARE, "The output device is not available."},
        {MCIERR_INVALID_DEVICE_NAME, "No device of that type is installed."},
        {MCIERR_OUT_OF_MEMORY, "Not enough memory for the command."},
        {MCIERR_MISSING_PARAMETER, "The command needs a parameter that was not given."},
        {MCIERR_UNSUPPORTED_FUNCTION, "The device cannot do that."},
        {MCIERR_FILE_NOT_FOUND, "The file cannot be found or opened."},
        {MCIERR_OUTOFRANGE, "The position is outside the file."},
        {MCIERR_FLAGS_NOT_COMPATIBLE, "The flags cannot be used together."},
        {MCIERR_BAD_TIME_FORMAT, "The device does not know that time format."},
        {MCIERR_INVALID_FILE, "The file is not a MIDI file the sequencer can play."},
        {MCIERR_NULL_PARAMETER_BLOCK, "The command needs a parameter record."},
        {MCIERR_FILENAME_REQUIRED, "The command needs a file."},
        {MCIERR_SEQ_NOMIDIPRESENT, "There is no MIDI synthesiser to play on (is the SoundFont there?)."},
    };
    auto found = texts.find(error);
    const bool known = found != texts.end();
    if (text && size > 0) std::snprintf(text, size, "%s", known ? found->second : "Unknown MCI error.");
    return known ? TRUE : FALSE;
}

std::string MciLastOpenProblem() { return lastOpenProblem; }

std::vector<std::string> MciLastOpenWarnings() { return lastOpenWarnings; }

MCIERROR MciLastOpenError() { return lastOpenError; }
