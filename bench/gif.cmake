# Animated GIF decoding next to giflib (DGifSlurp and the composing a caller adds).
find_package(GIF)
if(GIF_FOUND AND TARGET quarrow_writers)
  quarrow_bench(gif gif_decode.cpp LIBS GIF::GIF quarrow_writers)
else()
  message(WARNING "giflib (libgif-dev) not found: bench_gif is not built")
endif()
