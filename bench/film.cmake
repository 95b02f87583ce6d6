# Rendering the demo to an MP4 with quarrow-play --video-out, next to the ffmpeg command line
# encoding the same frames (PNG snapshots) and sound (WAV) with the same encoders.
if(TARGET quarrow-play)
  quarrow_bench(film film_encode.cpp)
  target_compile_definitions(bench_film PRIVATE QUARROW_PLAY="$<TARGET_FILE:quarrow-play>")
  add_dependencies(bench_film quarrow-play)
endif()
