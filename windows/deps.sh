#!/usr/bin/env bash
# Builds the libraries the Windows build links that Debian does not ship for mingw-w64 (RE2,
# libsodium and libxlsxwriter), from Debian's own source packages of this release, once, into a
# folder outside the clone: $FORMIQA_WINDOWS_DEPS, else ~/.cache/formiqa-windows-deps. Each group
# has a stamp of its own, so adding a library never rebuilds those already there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=${FORMIQA_WINDOWS_DEPS:-$HOME/.cache/formiqa-windows-deps}
core_stamp=$prefix/.built-1
xlsx_stamp=$prefix/.built-xlsxwriter-1
[ -f "$core_stamp" ] && [ -f "$xlsx_stamp" ] && exit 0
sudo=$([ "$(id -u)" = 0 ] || echo sudo)

# Clones on this machine share the folder: one build at a time, and the stamps read again once ours.
mkdir -p "$prefix"
exec 9>"$prefix/.lock"
flock 9
[ -f "$core_stamp" ] && [ -f "$xlsx_stamp" ] && exit 0
sources=()
[ -f "$core_stamp" ] || sources+=(re2 libsodium)
[ -f "$xlsx_stamp" ] || sources+=(libxlsxwriter)

# Source packages come from the machine's own package source: a deb-src entry beside each deb one.
if ! apt-cache showsrc re2 >/dev/null 2>&1; then
  list=/etc/apt/sources.list.d/formiqa-deb-src
  if compgen -G "/etc/apt/sources.list.d/*.sources" >/dev/null; then
    sed 's/^Types:[[:space:]]*deb[[:space:]]*$/Types: deb-src/' /etc/apt/sources.list.d/*.sources \
      | $sudo tee "$list.sources" >/dev/null
  fi
  if [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | $sudo tee "$list.list" >/dev/null
  fi
  $sudo apt-get update -q
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
apt-get source -q "${sources[@]}" >/dev/null
jobs=$(nproc)

build_core() {
  echo "Building RE2 for Windows into $prefix"
  cd "$work"/re2-*/
  # Debian's source leaves out the generated tables.
  perl re2/make_perl_groups.pl > re2/perl_groups.cc
  python3 re2/make_unicode_casefold.py > re2/unicode_casefold.cc
  python3 re2/make_unicode_groups.py > re2/unicode_groups.cc
  cmake -S . -B build -DCMAKE_TOOLCHAIN_FILE="$here/toolchain.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DRE2_BUILD_TESTING=OFF -DBUILD_SHARED_LIBS=OFF -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
  cmake --build build -j "$jobs" >/dev/null
  cmake --install build >/dev/null

  echo "Building libsodium for Windows into $prefix"
  cd "$work"/libsodium-*/
  ./autogen.sh -s >/dev/null
  ./configure -q --host=x86_64-w64-mingw32 --prefix="$prefix" --disable-shared --enable-static \
    CC=x86_64-w64-mingw32-gcc-posix >/dev/null
  make -s -j "$jobs" >/dev/null
  make -s install >/dev/null
  touch "$core_stamp"
}

build_xlsxwriter() {
  echo "Building libxlsxwriter for Windows into $prefix"
  cd "$work"/libxlsxwriter-*/
  # Its own copy of minizip; zlib from libz-mingw-w64-dev, found through the toolchain's root path.
  cmake -S . -B build -DCMAKE_TOOLCHAIN_FILE="$here/toolchain.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DUSE_SYSTEM_MINIZIP=OFF -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
  cmake --build build -j "$jobs" >/dev/null
  cmake --install build >/dev/null
  touch "$xlsx_stamp"
}

[ -f "$core_stamp" ] || build_core
[ -f "$xlsx_stamp" ] || build_xlsxwriter
