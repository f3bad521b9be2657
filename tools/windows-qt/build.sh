#!/usr/bin/env bash
# Builds the Qt that the Windows program is cross-built with: Qt 6.4.2 for
# Windows x64 (mingw-w64, posix threads) from Debian 12's own source packages,
# qtbase (Schannel TLS, the windows platform plugin) and qtimageformats (WebP),
# release, shared, DLLs stripped; then keeps only what keep.txt lists and packs
# it as the archive beside this script. The host tools (moc, rcc) are
# Debian's Qt 6.4.2, so the result is used with them (qt6-base-dev-tools).
# Usage: build.sh [OUT.tar.zst]
# Time: about 20 minutes on 2 cores, 5 on 15; needs the network (Debian's
# source packages) and about 4 GB in $PARLO_QT_WORK (default /tmp/parlo-qt-mingw).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/qt6.4.2-mingw-w64.tar.zst}
work=${PARLO_QT_WORK:-/tmp/parlo-qt-mingw}
name=qt6.4.2-mingw-w64
prefix=$work/$name
jobs=${PARLO_JOBS:-$(nproc)}
sudo=""; [ "$(id -u)" = 0 ] || sudo=sudo
apt_opts=(-o DPkg::Lock::Timeout=600)
$sudo apt-get "${apt_opts[@]}" install -y --no-install-recommends \
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
  qt6-base-dev qt6-base-dev-tools cmake ninja-build zstd xz-utils dpkg-dev >/dev/null

# The sources, from a list of Debian's source archives of our own.
mkdir -p "$work/apt/lists/partial" "$work/src" "$work/build"
cat >"$work/apt/sources.list" <<'LIST'
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian-security bookworm-security main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm-updates main
LIST
own_apt=(-o Dir::Etc::SourceList="$work/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
         -o Dir::State::Lists="$work/apt/lists" "${apt_opts[@]}")
apt-get "${own_apt[@]}" update >/dev/null
cd "$work/src"
apt-get "${own_apt[@]}" source --download-only qt6-base=6.4.2+dfsg-10 qt6-imageformats >/dev/null
for t in qt6-base_6.4.2+dfsg.orig.tar.xz qt6-imageformats_6.4.2.orig.tar.xz; do tar xJf "$t"; done

cat >"$work/toolchain.cmake" <<TC
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 $prefix)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
TC
# Debian's source leaves out the wintab, iaccessible2 and sqlite third-party
# folders: tablet events and SQLite stay off.
mkdir -p "$work/build/qtbase" && cd "$work/build/qtbase"
"$work/src/qtbase-everywhere-src-6.4.2/configure" -prefix "$prefix" -release -shared -xplatform win32-g++ -qt-host-path /usr \
  -nomake examples -nomake tests -no-dbus -no-icu -no-pkg-config -no-openssl -schannel \
  -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -qt-pcre -qt-doubleconversion \
  -no-sql-sqlite -no-sql-odbc -no-sql-psql -no-sql-mysql -no-feature-tabletevent \
  -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >/dev/null
cmake --build . --parallel "$jobs" >/dev/null
cmake --install . >/dev/null
mkdir -p "$work/build/qtimageformats" && cd "$work/build/qtimageformats"
"$prefix/bin/qt-cmake" -S "$work/src/qtimageformats-everywhere-src-6.4.2" -B . -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF >/dev/null
cmake --build . --parallel "$jobs" >/dev/null
cmake --install . >/dev/null
find "$prefix" -name '*.dll' -exec x86_64-w64-mingw32-strip --strip-unneeded {} +

"$here/trim.sh" "$prefix" "$work/kept/$name"
tar -C "$work/kept" -I 'zstd -19 -T0' -cf "$out" "$name"
echo "$out: $(du -h "$out" | cut -f1)"
