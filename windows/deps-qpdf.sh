#!/usr/bin/env bash
# Builds qpdf (the PDF merge) and the libjpeg it needs for the Windows build, from Debian's own
# source packages of this release, once, into the same folder as windows/deps.sh: $FORMIQA_WINDOWS_DEPS,
# else ~/.cache/formiqa-windows-deps. A stamp of its own: RE2 and libsodium are not built again.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=${FORMIQA_WINDOWS_DEPS:-$HOME/.cache/formiqa-windows-deps}
stamp=$prefix/.built-qpdf-1
[ -f "$stamp" ] && exit 0
mkdir -p "$prefix"
# Clones on this machine share the folder: one build at a time, and the stamp read again once ours.
exec 9>"$prefix/.lock"
flock 9
[ -f "$stamp" ] && exit 0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
apt-get source -q qpdf libjpeg-turbo >/dev/null
jobs=$(nproc)

echo "Building libjpeg for Windows into $prefix"
cd "$work"/libjpeg-turbo-*/
cmake -S . -B build -DCMAKE_TOOLCHAIN_FILE="$here/toolchain.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DWITH_SIMD=OFF -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=OFF -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
cmake --build build -j "$jobs" >/dev/null
cmake --install build >/dev/null

echo "Building qpdf for Windows into $prefix (a few minutes)"
cd "$work"/qpdf-*/
# The Windows library is advapi32; a case-sensitive file system does not find "Advapi32".
sed -i 's/Advapi32/advapi32/g' CMakeLists.txt libqpdf/CMakeLists.txt
# An empty pkg-config search path: the host's would hand the cross build /usr/include.
mkdir -p "$work/no-pkgconfig"
PKG_CONFIG_LIBDIR="$work/no-pkgconfig" cmake -S . -B build -DCMAKE_TOOLCHAIN_FILE="$here/toolchain.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DREQUIRE_CRYPTO_NATIVE=ON \
  -DUSE_IMPLICIT_CRYPTO=OFF -DBUILD_DOC=OFF -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DLIBJPEG_H_PATH="$prefix/include" -DLIBJPEG_LIB_PATH="$prefix/lib/libjpeg.a" \
  -DZLIB_H_PATH=/usr/x86_64-w64-mingw32/include -DZLIB_LIB_PATH=/usr/x86_64-w64-mingw32/lib/libz.a >/dev/null
cmake --build build -j "$jobs" --target libqpdf >/dev/null
cmake --install build --component dev >/dev/null 2>&1 || cmake --install build >/dev/null

touch "$stamp"
