# Picture decoding into a bitmap next to libavcodec's BMP and PCX decoders.
pkg_check_modules(AVCODEC IMPORTED_TARGET libavcodec libavutil)
if(AVCODEC_FOUND)
  quarrow_bench(image image_decode.cpp LIBS PkgConfig::AVCODEC)
else()
  message(WARNING "libavcodec (libavcodec-dev) not found: bench_image is not built")
endif()
