#!/usr/bin/env bash
# Cross-builds the plug-in for 32-bit Windows: build/windows/NPVLNZA.DLL and the test programs
# that do not need the Linux stand-in, as .exe files beside it.
#
# It installs the i686 mingw-w64 compilers when missing, then cross-builds zlib, libpng,
# libjpeg-turbo and libtiff once from Debian's source packages, at the versions the Linux build
# uses, into build/windows/deps (later runs reuse them), and builds the `windows` preset.
# Usage: ./build-windows.sh [targets...]
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD

scripts/deps.sh g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 dpkg-dev

out=$root/build/windows
deps=$out/deps
host=i686-w64-mingw32
jobs=$(nproc)

# The image libraries: the source package and version of the -dev package the Linux build
# links, so that both builds decode with the same code.
libraries=(zlib1g-dev libpng-dev libjpeg62-turbo-dev libtiff-dev)

source_of() { dpkg-query -W -f='${source:Package}=${source:Version}' "$1"; }

stamp_text() {
  local p
  for p in "${libraries[@]}"; do echo "$(source_of "$p")"; done
  echo "toolchain $("$host-gcc-posix" -dumpfullversion)"
}

# Debian's source lists for this release, so that apt-get source can fetch them.
ensure_deb_src() {
  local list=/etc/apt/sources.list.d/qv-deb-src.sources
  local run=()
  [[ $(id -u) -eq 0 ]] || run=(sudo)
  if [[ ! -f $list ]]; then
    local codename
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    "${run[@]}" tee "$list" >/dev/null <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename $codename-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: $codename-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  fi
  # The lists are read again only when the pinned source is not known yet.
  local first=${libraries[0]}
  if ! apt-cache showsrc --only-source "$(dpkg-query -W -f='${source:Package}' "$first")" 2>/dev/null |
    grep -qx "Version: $(dpkg-query -W -f='${source:Version}' "$first")"; then
    "${run[@]}" apt-get update -q
  fi
}

# Configures, builds and installs one unpacked source tree with CMake into the deps prefix.
cmake_dep() {
  local name=$1 source=$2
  local log=$deps/build/$name.log
  shift 2
  cmake -S "$source" -B "$deps/build/$name" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
    -DQV_WINDOWS_DEPS="$deps" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$deps" \
    -DCMAKE_PREFIX_PATH="$deps" \
    -DBUILD_SHARED_LIBS=OFF \
    "$@" >"$log" 2>&1 &&
    cmake --build "$deps/build/$name" -j "$jobs" >>"$log" 2>&1 &&
    cmake --install "$deps/build/$name" >>"$log" 2>&1 ||
    { tail -n 40 "$log" >&2; echo "error: building $name failed; see $log" >&2; exit 1; }
}

build_deps() {
  ensure_deb_src
  rm -rf "$deps"
  mkdir -p "$deps/src" "$deps/build"
  local p
  for p in "${libraries[@]}"; do
    echo "Fetching the source of $(source_of "$p")"
    (cd "$deps/src" && apt-get source -q --only-source "$(source_of "$p")" >"$deps/build/fetch.log" 2>&1) ||
      { cat "$deps/build/fetch.log" >&2; exit 1; }
  done
  local src
  src() { find "$deps/src" -maxdepth 1 -mindepth 1 -type d -name "$1" | head -n 1; }

  # zlib's Debian source has no Windows resource script, so only the static archive (all the
  # plug-in wants) is built, and installed by hand.
  echo "Cross-building zlib"
  local zsrc zbuild=$deps/build/zlib
  zsrc=$(src 'zlib-*')
  cmake -S "$zsrc" -B "$zbuild" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
    -DQV_WINDOWS_DEPS="$deps" -DCMAKE_BUILD_TYPE=Release >"$zbuild.log" 2>&1 &&
    cmake --build "$zbuild" --target zlibstatic -j "$jobs" >>"$zbuild.log" 2>&1 ||
    { tail -n 40 "$zbuild.log" >&2; echo "error: building zlib failed; see $zbuild.log" >&2; exit 1; }
  mkdir -p "$deps/include" "$deps/lib"
  cp "$zsrc/zlib.h" "$zbuild/zconf.h" "$deps/include/"
  cp "$zbuild/libzlibstatic.a" "$deps/lib/libz.a"

  echo "Cross-building libpng"
  cmake_dep libpng "$(src 'libpng1.6-*')" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DZLIB_ROOT="$deps"

  echo "Cross-building libjpeg-turbo"
  cmake_dep jpeg "$(src 'libjpeg-turbo-*')" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
    -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JPEG7=OFF -DWITH_JPEG8=OFF

  echo "Cross-building libtiff"
  cmake_dep tiff "$(src 'tiff-*')" -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF \
    -Dtiff-docs=OFF -Dcxx=OFF -Dzlib=ON -Djpeg=ON -Dold-jpeg=ON -Djbig=OFF -Dlerc=OFF \
    -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF -Dlibdeflate=OFF -Djpeg12=OFF -Dpixarlog=ON \
    -DZLIB_ROOT="$deps" -DJPEG_INCLUDE_DIR="$deps/include" -DJPEG_LIBRARY="$deps/lib/libjpeg.a"

  rm -rf "$deps/src" "$deps/build"
  stamp_text >"$deps/stamp"
}

if [[ ! -f $deps/stamp ]] || [[ "$(cat "$deps/stamp")" != "$(stamp_text)" ]]; then
  build_deps
fi

if [[ ! -f $out/CMakeCache.txt ]]; then
  cmake --preset windows
fi
cmake --build --preset windows -j "$jobs" ${1:+--target "$@"}
echo "Built in $out: $(cd "$out" && ls -1 -- *.DLL *.exe 2>/dev/null | tr '\n' ' ')"
