# The one table of the library's folders: what each holds and what it may use. The build makes
# each row an OBJECT library that sees (includes) and links only the folders and outside
# libraries of its row; cmake/CheckLayers.cmake checks every include against the same rows, and
# docs/conventions.md's table is written from them (the check fails while it differs).
#
# quarrow_layer(<folder> HOLDS <text> [USES <folders>...] [LIBS <link targets>...]
#               [HEADERS <outside headers>...])
#   USES     the folders below it whose headers it includes and whose code it calls (a backend
#            folder of platform/ is used through platform/).
#   LIBS     the outside libraries it links, each as target=name (the CMake target, which exists
#            only in the build, and the name the docs give it).
#   HEADERS  the outside headers it may include, as regular expressions over the include's path;
#            "regex@file" limits one to a file of the folder; the words "posix" (system calls
#            and their headers) and "simd" (the compiler's vector intrinsics) stand for those
#            groups. Standard C and C++ headers are allowed everywhere.
# A new folder is one row here, below the folders it uses.

set(QUARROW_LAYERS "")
function(quarrow_layer folder)
  cmake_parse_arguments(PARSE_ARGV 1 row "" "HOLDS" "USES;LIBS;HEADERS")
  string(REPLACE "/" "_" id "${folder}")
  set(QUARROW_LAYERS ${QUARROW_LAYERS} ${folder} PARENT_SCOPE)
  set(QUARROW_LAYER_${id}_HOLDS "${row_HOLDS}" PARENT_SCOPE)
  set(QUARROW_LAYER_${id}_USES ${row_USES} PARENT_SCOPE)
  set(QUARROW_LAYER_${id}_LIBS ${row_LIBS} PARENT_SCOPE)
  set(QUARROW_LAYER_${id}_HEADERS ${row_HEADERS} PARENT_SCOPE)
endfunction()

quarrow_layer(platform
  HOLDS "the services by their 16-bit names (windows, GDI/WinG, wave out, MCI/MIDI, IC\\*, mmio, clock, notices, resources), one file per service"
  HEADERS posix simd)
quarrow_layer(platform/sdl HOLDS "the SDL2 window, display and sound backend" USES platform
  LIBS PkgConfig::SDL2=SDL2 HEADERS "SDL" "dlfcn\\.h@platform/sdl/display_sdl.cpp")
quarrow_layer(platform/avcodec HOLDS "the coded video frames (RLE, Video 1, Cinepak) over libavcodec" USES platform
  LIBS PkgConfig::AVCODEC=libavcodec HEADERS "libavcodec/|libavutil/")
quarrow_layer(platform/fluidsynth HOLDS "the MIDI synthesiser over FluidSynth" USES platform
  LIBS PkgConfig::FLUIDSYNTH=FluidSynth HEADERS "fluidsynth")
quarrow_layer(platform/png HOLDS "PNG snapshots over libpng" USES platform
  LIBS PkgConfig::PNG=libpng HEADERS "png\\.h" posix)
quarrow_layer(platform/web HOLDS "the web page backend under Emscripten: the canvas, the page's events, Web Audio"
  USES platform HEADERS "emscripten(\\.h|/)")
quarrow_layer(platform/capture HOLDS "the wave drivers that need no outside library (the capture to a WAV file)"
  USES platform HEADERS posix)
quarrow_layer(platform/video_out HOLDS "films over libavformat and its encoders (MP4, WebM, Matroska, QuickTime)"
  USES platform LIBS PkgConfig::AVFORMAT=libavformat HEADERS "libavformat/|libavcodec/|libavutil/|libswresample/")
quarrow_layer(core HOLDS "objects and reports, buffered files, RIFF, the script tokenizer, rectangles"
  USES platform)
quarrow_layer(bitmap HOLDS "the 8-bit surface, palettes, blitters, colour reduction"
  USES core platform HEADERS simd)
quarrow_layer(render HOLDS "renderers, the render list, the director" USES bitmap core platform)
quarrow_layer(text HOLDS "text laid out for the stage: fonts, shaping, glyph coverage painted in the stage's colours"
  USES render bitmap core platform
  LIBS PkgConfig::FREETYPE=FreeType PkgConfig::HARFBUZZ=HarfBuzz PkgConfig::FONTCONFIG=fontconfig HEADERS "ft2build\\.h|freetype/" "hb\\.h|hb-[a-z]*\\.h" "fontconfig/")
quarrow_layer(audio HOLDS "sounds, the mixer, MIDI playback" USES core platform
  LIBS PkgConfig::SNDFILE=libsndfile PkgConfig::SOXR=libsoxr HEADERS "sndfile\\.h|sndfile\\.hh" "soxr\\.h")
quarrow_layer(image HOLDS "the picture readers and the frame-list image" USES audio bitmap core platform
  LIBS JPEG::JPEG=libjpeg PkgConfig::PNG=libpng
  HEADERS "png\\.h@image/image_png.cpp" "jpeglib\\.h|jerror\\.h|jconfig\\.h|jmorecfg\\.h@image/image_jpeg.cpp")
quarrow_layer(sprite HOLDS "sprites, scripts, groups, image sprites, text sprites" USES text image audio render bitmap core platform)
quarrow_layer(effect HOLDS "transitions and their effects" USES sprite text image audio render bitmap core platform)
