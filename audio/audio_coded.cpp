// jAudioCoded: compressed sound files, decoded as they stream.
#include "audio/audio_coded.h"

jAudioCoded::jAudioCoded() { SetObjectID("ACOD"); }

int jAudioCoded::ReadAudioHeader(uint32_t) {
    if (!isOpen) return 0;
    FreeFormat();
    return OpenDecoder("compressed sound", true) ? 1 : 0;
}
