#!/usr/bin/env bash
# Builds the Debian package in a clean build directory (build-package/ or
# $SUANPAN_PACKAGE_DIR) and leaves suanpan_VERSION_ARCH.deb in the project root.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup-deps.sh"
build="${SUANPAN_PACKAGE_DIR:-$root/build-package}"
rm -rf "$build"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target suanpan suanpan-cli suanpan-designer suanpan_package_docs
(cd "$build" && cpack -G DEB)
cp "$build"/suanpan_*.deb "$root/"
ls -l "$root"/suanpan_*.deb
