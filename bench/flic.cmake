# FLC delta frames next to libavcodec's flic decoder.
pkg_check_modules(AVCODEC IMPORTED_TARGET libavcodec libavutil)
if(AVCODEC_FOUND AND TARGET quarrow_writers)
  quarrow_bench(flic flic_decode.cpp LIBS PkgConfig::AVCODEC quarrow_writers)
else()
  message(WARNING "libavcodec (libavcodec-dev) not found: bench_flic is not built")
endif()
