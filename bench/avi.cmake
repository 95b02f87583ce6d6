# AVI frames through our video decompressors and reader next to libavcodec decoding the same
# packets; seeking a thousand frames ahead next to decoding from the key frame.
pkg_check_modules(AVFORMAT IMPORTED_TARGET libavformat libavcodec libavutil)
if(AVFORMAT_FOUND)
  quarrow_bench(avi avi_decode.cpp LIBS PkgConfig::AVFORMAT)
else()
  message(WARNING "libavformat (libavformat-dev) not found: bench_avi is not built")
endif()
