#!/usr/bin/env bash
# Builds the libraries the Windows build links that Debian does not ship for mingw-w64 (RE2 and
# libsodium), from Debian's own source packages of this release, once, into a folder outside the
# clone: $FORMIQA_WINDOWS_DEPS, else ~/.cache/formiqa-windows-deps.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=${FORMIQA_WINDOWS_DEPS:-$HOME/.cache/formiqa-windows-deps}
stamp=$prefix/.built-1
[ -f "$stamp" ] && exit 0
sudo=$([ "$(id -u)" = 0 ] || echo sudo)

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
apt-get source -q re2 libsodium >/dev/null
jobs=$(nproc)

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

touch "$stamp"
