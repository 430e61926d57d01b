#!/usr/bin/env bash
# Installs velkar into a scratch prefix and checks the installed tree as a
# new user meets it:
#  - the library and a consumer built against it through the CMake package
#    and through pkg-config;
#  - a fresh build of the program and the host libraries, installed, the
#    build deleted and the prefix moved: `velkar sky` starts (its run path
#    is relative to its own location) and finds the bundled ephemeris and
#    Earth orientation data beside the installed libraries;
#  - a C program linked against both host libraries through find_package
#    and through pkg-config.
# Usage: check_install.sh BUILD_DIR [SOURCE_DIR]
set -euo pipefail
build_dir=$1
here=$(cd "$(dirname "$0")" && pwd)
src_root=${2:-$(cd "$here/../.." && pwd)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset VELKAR_EPHEMERIS VELKAR_EOP VELKAR_LEAP_SECONDS LD_LIBRARY_PATH
cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
libdir=$(ls -d "$work"/prefix/lib*/ | head -n1)
test -L "$libdir/libvelkar.so"
readelf -d "$libdir/libvelkar.so" | grep -q 'SONAME.*libvelkar.so.0'

cmake -S "$here/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/consumer" >/dev/null
LD_LIBRARY_PATH="$libdir" "$work/consumer/consumer"

export PKG_CONFIG_PATH="$libdir/pkgconfig"
# shellcheck disable=SC2046
cc -std=c99 -o "$work/pc_consumer" "$here/consumer/main.c" $(pkg-config --cflags --libs velkar)
LD_LIBRARY_PATH="$libdir" "$work/pc_consumer"
unset PKG_CONFIG_PATH

# A fresh configure and build of the program alone, installed, the build
# removed, the prefix moved.
jobs=$(( $(nproc 2>/dev/null || echo 2) > 4 ? 4 : $(nproc 2>/dev/null || echo 2) ))
cmake -S "$src_root" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DVELKAR_BUILD_TESTS=OFF \
  -DVELKAR_BUILD_BENCH=OFF -DVELKAR_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$work/build" -j "$jobs" --target velkar_cli >/dev/null
cmake --install "$work/build" --prefix "$work/first" >/dev/null
rm -rf "$work/build"
mv "$work/first" "$work/moved"
prefix="$work/moved"
libdir=$(ls -d "$prefix"/lib*/ | head -n1)
readelf -d "$prefix/bin/velkar" | grep -q 'R.*PATH.*\$ORIGIN'
# The build tree's pointer to the source data is not installed, and the
# installed loader names no folder of the checkout.
test ! -e "$libdir/velkar-source-data"
if grep -qF "$src_root/data" "$libdir/libvelkar_ephem.so.0"; then
  echo "the installed loader names the source tree's data folder" >&2
  exit 1
fi
out=$("$prefix/bin/velkar" sky --date 2020-06-01T00:00:00Z --site greenwich)
echo "$out" | grep -q '^Vega '
"$prefix/bin/velkar" ephem info | grep -q "^file: *$prefix/share/velkar/de405.bin"
"$prefix/bin/velkar" time --date 2017-01-01 --format json | grep -q "$prefix/share/velkar/eopc04"

cmake -S "$here/host_consumer" -B "$work/host_consumer" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/host_consumer" >/dev/null
LD_LIBRARY_PATH="$libdir" "$work/host_consumer/host_consumer" | grep -q "share/velkar/de405.bin"
export PKG_CONFIG_PATH="$libdir/pkgconfig"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Werror -o "$work/pc_host" "$here/host_consumer/main.c" \
  $(pkg-config --cflags --libs velkar_almanac velkar_ephem)
LD_LIBRARY_PATH="$libdir" "$work/pc_host" | grep -q "eopc04"
echo "install check passed"
