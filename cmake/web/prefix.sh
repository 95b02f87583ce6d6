#!/usr/bin/env bash
# Builds the outside libraries of the browser build from Debian's source packages with emcc,
# once, into a prefix: ./cmake/web/prefix.sh <web build folder> <jobs>. Each library is built
# when its stamp is missing; the sources come through a private source list, so the machine's
# own apt configuration is left as it is.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
web=$(mkdir -p "$1" && cd "$1" && pwd)
jobs=${2:-4}
prefix=$web/prefix
src=$web/prefix-src
apt=$web/apt
mkdir -p "$prefix/lib" "$prefix/include" "$src" "$apt/lists/partial" "$apt/cache/archives/partial"

# The toolchain's habits the libraries' build systems must not see from the host.
# emcc itself runs node scripts that need Debian's node modules.
export NODE_PATH=/usr/share/nodejs
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig:$prefix/share/pkgconfig
export PKG_CONFIG_PATH=
export EM_PKG_CONFIG_PATH=$PKG_CONFIG_LIBDIR
export CFLAGS="-O2 -msimd128 -fexceptions"
export CXXFLAGS="-O2 -msimd128 -fexceptions"
export LDFLAGS="-fexceptions"
emulator=$here/node-run

aptopts=(-o Dir::Etc::SourceList="$apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
  -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" -o APT::Sandbox::User=root
  -o Debug::NoLocking=1)
fetch() {  # fetch <source package>: unpacked into $src/<package>
  local pkg=$1
  [ -d "$src/$pkg" ] && return 0
  if [ ! -f "$apt/sources.list" ]; then
    # The machine's Debian suites, as source lines.
    {
      for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] && sed -n 's/^deb \(.*\)/deb-src \1/p' "$f"
      done
      for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk '/^URIs:/{u=$2} /^Suites:/{s=""; for(i=2;i<=NF;i++) s=s" "$i} /^Components:/{c=""; for(i=2;i<=NF;i++) c=c" "$i}
             /^Signed-By:/{k=$2} /^$/{if(u!=""){n=split(s,a," "); for(i=1;i<=n;i++) print "deb-src [signed-by=" k "] " u " " a[i] c}; u=""}
             END{if(u!=""){n=split(s,a," "); for(i=1;i<=n;i++) print "deb-src [signed-by=" k "] " u " " a[i] c}}' "$f"
      done
    } | sort -u > "$apt/sources.list"
    apt-get "${aptopts[@]}" update -qq
  fi
  mkdir -p "$src/.get-$pkg"
  (cd "$src/.get-$pkg" && apt-get "${aptopts[@]}" source -qq "$pkg" >/dev/null 2>&1 ||
     apt-get "${aptopts[@]}" source -qq "$pkg")
  local dir
  dir=$(find "$src/.get-$pkg" -mindepth 1 -maxdepth 1 -type d | head -1)
  mv "$dir" "$src/$pkg"
  rm -rf "$src/.get-$pkg"
}

stamp() { [ -f "$prefix/.built-$1" ]; }
done_() { touch "$prefix/.built-$1"; echo "web: $1 built" >&2; }

cmake_lib() {  # cmake_lib <package> <source subfolder or .> [cmake options]
  local pkg=$1 sub=$2; shift 2
  stamp "$pkg" && return 0
  fetch "$pkg"
  rm -rf "$src/$pkg/_build"
  emcmake cmake -S "$src/$pkg/$sub" -B "$src/$pkg/_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$emulator" -DBUILD_SHARED_LIBS=OFF -DCMAKE_POLICY_DEFAULT_CMP0074=NEW \
    -DCMAKE_INSTALL_LIBDIR="$prefix/lib" "$@" >"$src/$pkg/_configure.log" 2>&1 || { tail -30 "$src/$pkg/_configure.log"; exit 1; }
  cmake --build "$src/$pkg/_build" -j "$jobs" >"$src/$pkg/_build.log" 2>&1 || { tail -30 "$src/$pkg/_build.log"; exit 1; }
  cmake --install "$src/$pkg/_build" >/dev/null
  done_ "$pkg"
}

# Old config.sub scripts know no WebAssembly host: a 32-bit one stands for it (emcc is the compiler).
auto_lib() {  # auto_lib <package> [configure options]
  local pkg=$1; shift
  stamp "$pkg" && return 0
  fetch "$pkg"
  (cd "$src/$pkg" && emconfigure ./configure --host=i686-pc-linux-gnu --prefix="$prefix" \
      --disable-shared --enable-static "$@" >_configure.log 2>&1 || { tail -30 _configure.log; exit 1; }
   emmake make -j "$jobs" >_build.log 2>&1 || { tail -30 _build.log; exit 1; }
   emmake make install >/dev/null 2>&1)
  done_ "$pkg"
}

# zlib's own configure script.
if ! stamp zlib; then
  fetch zlib
  (cd "$src/zlib" && emconfigure ./configure --static --prefix="$prefix" >_configure.log 2>&1 &&
     emmake make -j "$jobs" libz.a >_build.log 2>&1 && emmake make install >/dev/null 2>&1)
  done_ zlib
fi
cmake_lib libpng1.6 . -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF
cmake_lib libjpeg-turbo . -DENABLE_SHARED=OFF -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
cmake_lib libogg . -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF
CFLAGS="-O2 -fexceptions" cmake_lib libvorbis . -DBUILD_TESTING=OFF
cmake_lib flac . -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF \
  -DINSTALL_MANPAGES=OFF -DWITH_STACK_PROTECTOR=OFF -DBUILD_CXXLIBS=OFF
auto_lib opus --disable-doc --disable-extra-programs --disable-stack-protector --disable-intrinsics
auto_lib mpg123 --with-cpu=generic_fpu --disable-components --enable-libmpg123 --with-default-audio=dummy \
  --disable-modules --disable-largefile
auto_lib lame --disable-frontend --disable-gtktest --disable-decoder
cmake_lib libsndfile . -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DENABLE_EXTERNAL_LIBS=ON \
  -DENABLE_MPEG=ON -DENABLE_CPACK=OFF -DINSTALL_MANPAGES=OFF -DBUILD_REGTEST=OFF
if ! stamp libsoxr; then
  fetch libsoxr
  # Its FFT's callbacks are called through pointers of another type, which WebAssembly refuses.
  (cd "$src/libsoxr" && { patch -p1 -R --dry-run -s <"$here/soxr-fft4g-types.patch" >/dev/null 2>&1 ||
     patch -p1 -N -s <"$here/soxr-fft4g-types.patch"; })
fi
cmake_lib libsoxr . -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DWITH_OPENMP=OFF -DWITH_LSR_BINDINGS=OFF -DWITH_CR32S=OFF \
  -DWITH_CR64S=OFF -DWITH_AVFFT=OFF -DWITH_PFFFT=OFF
# Text: FreeType, HarfBuzz over it, and fontconfig (with expat) to find fonts by name.
cmake_lib freetype . -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_BROTLI=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_PNG=ON \
  -DFT_REQUIRE_ZLIB=ON
cmake_lib harfbuzz . -DHB_HAVE_FREETYPE=ON -DHB_BUILD_TESTS=OFF -DHB_BUILD_SUBSET=OFF -DHB_HAVE_GLIB=OFF -DHB_HAVE_ICU=OFF
# expat (Debian's patched tree tests XML_DTD and XML_GE for 1, which its CMake files do not define so).
CFLAGS="$CFLAGS -DXML_DTD=1 -DXML_GE=1" cmake_lib expat expat -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
  -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_SHARED_LIBS=OFF -DEXPAT_DTD=OFF -DEXPAT_GE=OFF
auto_lib fontconfig --disable-docs --disable-cache-build --disable-nls --disable-iconv --enable-libxml2=no \
  --with-default-fonts=/fonts --with-baseconfigdir=/fonts/conf --with-cache-dir=/tmp/fontconfig
# giflib's Makefile builds tools and shared libraries as well: its library sources alone.
if ! stamp giflib; then
  fetch giflib
  (cd "$src/giflib" && for f in dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray quantize; do
     [ -f $f.c ] && emcc $CFLAGS -c $f.c -o $f.o; done && emar rcs libgif.a ./*.o && cp libgif.a "$prefix/lib/" &&
   cp gif_lib.h "$prefix/include/")
  done_ giflib
fi
# ffmpeg's decoders and the AVI demuxer the library and its tests use, nothing else.
if ! stamp ffmpeg; then
  fetch ffmpeg
  (cd "$src/ffmpeg" && mkdir -p _build && cd _build &&
   ../configure --prefix="$prefix" --enable-cross-compile --target-os=none --arch=x86_32 --cpu=generic \
     --cc=emcc --cxx=em++ --ar=emar --ranlib=emranlib --nm=llvm-nm --pkg-config=pkg-config \
     --extra-cflags="$CFLAGS" --disable-asm --disable-inline-asm --disable-x86asm --disable-stripping \
     --disable-programs --disable-doc --disable-debug --disable-pthreads --disable-w32threads --disable-os2threads \
     --disable-network --disable-everything --disable-autodetect --enable-zlib \
     --disable-avdevice --disable-postproc --disable-avfilter --disable-swresample --disable-swscale \
     --enable-decoder=msrle,msvideo1,cinepak,flic,bmp,gif,pcx,png,rawvideo,pcm_u8,pcm_s16le,adpcm_ima_wav,adpcm_ms,mp3 \
     --enable-demuxer=avi,wav,image2,gif,flic --enable-parser=png,mpegaudio --enable-protocol=file \
     >../_configure.log 2>&1 || { tail -30 ../_configure.log; exit 1; }
   make -j "$jobs" >../_build.log 2>&1 || { tail -30 ../_build.log; exit 1; }
   make install >/dev/null 2>&1)
  done_ ffmpeg
fi
# GoogleTest from Debian's own source copy.
if ! stamp googletest; then
  rm -rf "$src/googletest"
  emcmake cmake -S /usr/src/googletest -B "$src/googletest" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib -Dgtest_disable_pthreads=ON >"$web/googletest.log" 2>&1
  cmake --build "$src/googletest" -j "$jobs" >>"$web/googletest.log" 2>&1
  cmake --install "$src/googletest" >/dev/null
  done_ googletest
fi
