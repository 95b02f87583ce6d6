/// \file
/// Sound: the audio track, WAV streaming, the wave mixer, AIFF and AU, compressed sound
/// (FLAC, Ogg, MP3), MIDI music.
#pragma once

#include "audio/audio_base.h"
#include "audio/audio_wav.h"
#include "audio/wave_mix.h"
#include "audio/audio_aif.h"
#include "audio/audio_au.h"
#include "audio/audio_coded.h"
#include "audio/audio_midi.h"
