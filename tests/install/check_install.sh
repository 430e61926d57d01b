#!/usr/bin/env bash
# Installs the built library into a scratch prefix and builds a consumer
# against it twice: through the CMake package and through pkg-config.
set -euo pipefail
build_dir=$1
src_dir=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
libdir=$(ls -d "$work"/prefix/lib*/ | head -n1)
test -L "$libdir/libvelkar.so"
readelf -d "$libdir/libvelkar.so" | grep -q 'SONAME.*libvelkar.so.0'

cmake -S "$src_dir/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/consumer" >/dev/null
LD_LIBRARY_PATH="$libdir" "$work/consumer/consumer"

export PKG_CONFIG_PATH="$libdir/pkgconfig"
# shellcheck disable=SC2046
cc -std=c99 -o "$work/pc_consumer" "$src_dir/consumer/main.c" $(pkg-config --cflags --libs velkar)
LD_LIBRARY_PATH="$libdir" "$work/pc_consumer"
echo "install check passed"
