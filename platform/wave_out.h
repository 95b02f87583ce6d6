/// \file
/// Wave output: one output device that plays queued PCM buffers in order and hands each back,
/// marked done, through the application's message loop.
///
/// The service owns the handles, the header flags and the order of completions; a driver only
/// plays bytes and says when the oldest buffer it was given has finished, from any thread.
/// Drivers come from a table (sdl, capture, none), chosen by SelectWaveOutBackend or the
/// environment (QUARROW_AUDIO=sdl|capture|none); a host or a test may install its own
/// (SetWaveOutDriver). The capture driver's settings are in platform/capture/wave_capture.h.
///   sdl      the default SDL2 audio device; SDL_AUDIODRIVER picks SDL's own driver (dummy and
///            disk work without a sound card). No usable device: no device is reported.
///   capture  writes every played buffer to a WAV file, paced by the clock, real or virtual; a
///            gap between buffers (the device idle or closed) is written as silence so that the
///            file keeps the timeline. Files are 16-bit (8-bit sound is widened), so a gap is a
///            hole that takes no time to write. Reopening at another rate or channel count, or
///            reaching the size limit, goes on in a new file, name-2.wav...; a failed write stops
///            the capture and is reported by FinishWaveCapture.
///   none     no device.
/// A completion is delivered when the application pumps messages: the header gets WHDR_DONE
/// and, with CALLBACK_WINDOW, MM_WOM_DONE (wParam the handle, lParam the header) is sent to the
/// callback window at that moment.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/mmio.h"
#include "platform/types.h"

struct QrwWaveOut;
using HWAVEOUT = QrwWaveOut*;  ///< an open wave output device
using DWORD_PTR = uintptr_t;  ///< a pointer-sized value (a callback window, a header's user data)

///@{
/// Wave format tags: linear PCM, and 8-bit mu-law.
constexpr WORD WAVE_FORMAT_PCM = 1;
constexpr WORD WAVE_FORMAT_MULAW = 7;
///@}

/// A sound's format, as WAV files store it and waveOutOpen takes it.
struct WAVEFORMATEX {
    WORD wFormatTag;        ///< the coding (WAVE_FORMAT_PCM; waveOutOpen takes PCM only)
    WORD nChannels;         ///< interleaved channels
    DWORD nSamplesPerSec;   ///< sample frames per second
    DWORD nAvgBytesPerSec;  ///< bytes per second (nSamplesPerSec × nBlockAlign for PCM)
    WORD nBlockAlign;       ///< bytes of one sample frame, all channels
    WORD wBitsPerSample;    ///< bits of one sample value (8 unsigned or 16 signed for PCM)
    WORD cbSize;            ///< bytes of extra format data after the record (0 for PCM)
};

/// One buffer handed to the device (waveOutWrite), owned by the caller until it is done.
struct WAVEHDR {
    char* lpData;            ///< the sample data
    DWORD dwBufferLength;    ///< bytes at lpData (whole sample frames are played)
    DWORD dwBytesRecorded;   ///< not used for output
    DWORD_PTR dwUser;        ///< the caller's own value
    DWORD dwFlags;           ///< WHDR_* bits, kept by the service
    DWORD dwLoops;           ///< not used: buffers play once
    WAVEHDR* lpNext;         ///< not used by the service; the caller may chain its headers
    DWORD_PTR reserved;      ///< not used
};

/// What the output device can do (waveOutGetDevCaps).
struct WAVEOUTCAPS {
    WORD wMid;              ///< manufacturer number (0 here)
    WORD wPid;              ///< product number (0 here)
    UINT vDriverVersion;    ///< driver version, major in the high byte
    char szPname[32];       ///< the device's name, terminated
    DWORD dwFormats;        ///< WAVE_FORMAT_1M08 ... WAVE_FORMAT_4S16 bits of the standard formats it plays
    WORD wChannels;         ///< 1 mono, 2 stereo
    DWORD dwSupport;        ///< WAVECAPS_* bits
};

constexpr UINT WAVE_MAPPER = UINT(-1);  ///< the device ID meaning "the best device" (here: the one device)

///@{
/// WAVEHDR::dwFlags: played and handed back; prepared for writing; loop markers (not used);
/// queued on the device.
constexpr DWORD WHDR_DONE = 0x01;
constexpr DWORD WHDR_PREPARED = 0x02;
constexpr DWORD WHDR_BEGINLOOP = 0x04;
constexpr DWORD WHDR_ENDLOOP = 0x08;
constexpr DWORD WHDR_INQUEUE = 0x10;
///@}

///@{
/// waveOutOpen flags: no completion message, MM_WOM_DONE to a window, the mask of the kind,
/// and asking whether a format would open without opening it.
constexpr DWORD CALLBACK_NULL = 0x00000000;
constexpr DWORD CALLBACK_WINDOW = 0x00010000;
constexpr DWORD CALLBACK_TYPEMASK = 0x00070000;
constexpr DWORD WAVE_FORMAT_QUERY = 0x0001;
///@}

///@{
/// Formats in WAVEOUTCAPS::dwFormats: rate (11025, 22050, 44100), channels, bits.
constexpr DWORD WAVE_FORMAT_1M08 = 0x001;
constexpr DWORD WAVE_FORMAT_1S08 = 0x002;
constexpr DWORD WAVE_FORMAT_1M16 = 0x004;
constexpr DWORD WAVE_FORMAT_1S16 = 0x008;
constexpr DWORD WAVE_FORMAT_2M08 = 0x010;
constexpr DWORD WAVE_FORMAT_2S08 = 0x020;
constexpr DWORD WAVE_FORMAT_2M16 = 0x040;
constexpr DWORD WAVE_FORMAT_2S16 = 0x080;
constexpr DWORD WAVE_FORMAT_4M08 = 0x100;
constexpr DWORD WAVE_FORMAT_4S08 = 0x200;
constexpr DWORD WAVE_FORMAT_4M16 = 0x400;
constexpr DWORD WAVE_FORMAT_4S16 = 0x800;
///@}

///@{
/// WAVEOUTCAPS::dwSupport: pitch and rate control (never here), volume control, separate left
/// and right volumes.
constexpr DWORD WAVECAPS_PITCH = 0x01;
constexpr DWORD WAVECAPS_PLAYBACKRATE = 0x02;
constexpr DWORD WAVECAPS_VOLUME = 0x04;
constexpr DWORD WAVECAPS_LRVOLUME = 0x08;
///@}

///@{
/// Results of the wave and multimedia calls (MMSYSERR_NOERROR, 0, is success): a general
/// failure, an unknown device, a device in use, a handle that is not open, no driver, no
/// memory, an unsupported call, a bad flag or parameter; a format the device cannot play, a
/// header still queued, a header not prepared.
constexpr UINT MMSYSERR_ERROR = 1;
constexpr UINT MMSYSERR_BADDEVICEID = 2;
constexpr UINT MMSYSERR_ALLOCATED = 4;
constexpr UINT MMSYSERR_INVALHANDLE = 5;
constexpr UINT MMSYSERR_NODRIVER = 6;
constexpr UINT MMSYSERR_NOMEM = 7;
constexpr UINT MMSYSERR_NOTSUPPORTED = 8;
constexpr UINT MMSYSERR_INVALFLAG = 10;
constexpr UINT MMSYSERR_INVALPARAM = 11;
constexpr UINT WAVERR_BADFORMAT = 32;
constexpr UINT WAVERR_STILLPLAYING = 33;
constexpr UINT WAVERR_UNPREPARED = 34;
///@}

/// Output devices there are: 0 or 1 (the driver's).
UINT waveOutGetNumDevs();
/// Fills `caps` (`size` its size) for device 0 or WAVE_MAPPER.
UINT waveOutGetDevCaps(UINT deviceID, WAVEOUTCAPS* caps, UINT size);
///@{
/// The volume is the device's: left in the low word, right in the high word, 0xFFFF full.
UINT waveOutGetVolume(UINT deviceID, DWORD* volume);
UINT waveOutSetVolume(UINT deviceID, DWORD volume);
///@}
/// Opens the device on `format` (with WAVE_FORMAT_QUERY only checks it): PCM only, 8 or 16
/// bits, 1 to 8 channels, 1000 to 384000 samples per second. `callback` is the window that
/// gets MM_WOM_DONE with CALLBACK_WINDOW; `instance` is not used.
UINT waveOutOpen(HWAVEOUT* waveOut, UINT deviceID, const WAVEFORMATEX* format, DWORD_PTR callback,
                 DWORD_PTR instance, DWORD flags);
/// Marks a header with data as ready for waveOutWrite.
UINT waveOutPrepareHeader(HWAVEOUT waveOut, WAVEHDR* header, UINT size);
/// Takes the mark off a header that is not queued (WAVERR_STILLPLAYING while it is).
UINT waveOutUnprepareHeader(HWAVEOUT waveOut, WAVEHDR* header, UINT size);
/// Queues a prepared header to play after those before it; it comes back WHDR_DONE.
UINT waveOutWrite(HWAVEOUT waveOut, WAVEHDR* header, UINT size);
/// Stops playing; every queued buffer is marked done at once and, with CALLBACK_WINDOW,
/// MM_WOM_DONE is posted for it.
UINT waveOutReset(HWAVEOUT waveOut);
/// Fails with WAVERR_STILLPLAYING while buffers are queued.
UINT waveOutClose(HWAVEOUT waveOut);

// Drivers.

/// Told by a device when the oldest buffer it was given has finished playing. Any thread.
class WaveOutListener {
public:
    /// The oldest buffer not yet reported has finished.
    virtual void Played() = 0;

protected:
    ~WaveOutListener() = default;
};

/// One open device.
class WaveOutDevice {
public:
    virtual ~WaveOutDevice() = default;  ///< stops playing; no Played() after it returns
    /// Plays `bytes` at `data` after everything submitted before. The memory stays valid until
    /// Played() has been reported for it or Reset() has returned.
    virtual void Submit(const char* data, DWORD bytes) = 0;
    /// Forgets every submitted buffer; no Played() for them after it returns.
    virtual void Reset() = 0;
};

/// A kind of output device: one row of the driver table, or a host's or test's own.
class WaveOutDriver {
public:
    virtual ~WaveOutDriver() = default;
    /// The driver's name ("sdl", "capture", "none").
    virtual const char* Name() const = 0;
    virtual UINT NumDevices() = 0;  ///< 0 or 1
    /// Fills the capabilities of its device (`caps` comes zeroed).
    virtual void GetCaps(WAVEOUTCAPS* caps) = 0;
    /// `format` is PCM and already checked. Returns MMSYSERR_NOERROR and the device, or an error.
    virtual UINT Open(const WAVEFORMATEX& format, WaveOutListener* listener, std::unique_ptr<WaveOutDevice>* device) = 0;
};

/// Installs a driver (null: back to the table's choice). Refused (false) while a device is open.
bool SetWaveOutDriver(std::unique_ptr<WaveOutDriver> driver);
/// Picks a driver from the table by name; false for an unknown name or while a device is open.
bool SelectWaveOutBackend(const char* name);
/// The name of the driver in use.
const char* GetWaveOutBackendName();
/// The names SelectWaveOutBackend and QUARROW_AUDIO take, as a list for messages ("sdl, capture, none").
const char* WaveOutBackendNames();
///@{
/// For drivers: the device volume, and a copy of PCM data scaled by such a volume (0xFFFF
/// leaves samples unchanged, 0 gives silence; mono uses the left volume).
DWORD WaveOutCurrentVolume();
void CopyWithVolume(char* dest, const char* source, DWORD bytes, const WAVEFORMATEX& format, DWORD volume);
///@}
