/// \file
/// Inside the media control interface: what one open device is to the command dispatch.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/mci.h"

/// An open device: the dispatch hands it every command for its ID.
class MciDevice {
public:
    virtual ~MciDevice() = default;  ///< stops whatever plays; a pending notification is dropped
    /// Every command but MCI_OPEN and MCI_CLOSE.
    virtual MCIERROR Command(UINT command, DWORD flags, DWORD_PTR param) = 0;
    /// What was repaired in the file to play it, one phrase each.
    virtual std::vector<std::string> Warnings() const { return {}; }
};

/// A sequencer device, on a file (`element`) or on none; null with the error and, for a file,
/// the reason in words.
std::unique_ptr<MciDevice> OpenSequencerDevice(MCIDEVICEID id, const char* element, MCIERROR* error,
                                               std::string* problem);

/// Cuts the releases of closed sequencers that still ring (before the wave backend changes).
void DropRingingSequencers();

/// Posts MM_MCINOTIFY with `code` for device `id` to `callback` (a window; 0: nobody).
void PostMciNotify(DWORD_PTR callback, WPARAM code, MCIDEVICEID id);
