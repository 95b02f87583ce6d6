# The wave mixer next to SDL_MixAudioFormat and a memcpy of its output.
quarrow_bench(audio audio_mix.cpp LIBS PkgConfig::SDL2)
