#!/usr/bin/env bash
# Cross-builds spinwatch for macOS on Linux and packs the download:
#   dist/spinwatch-VERSION-macos-universal.tar.gz
# with one universal program (x86_64 and arm64, macOS 11.7 and later), its man page,
# README, the template guide and the example templates; then checks the archive
# (tools/check_macos_archive.py). Both architectures build at once, each with JOBS
# compile jobs (default 3); the archive goes to DIR (default dist):
#   tools/macos.sh [JOBS [DIR]]
# Needs Zig (tools/zig.sh installs it under build/zig) and llvm-lipo-14 (Debian's llvm-14).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-3}
out=${2:-dist}
bash tools/zig.sh >/dev/null
version=$(sed -n 's/^project(spinwatch VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

# Each architecture's build goes to its own log, shown when it fails.
pids=()
for arch in x86_64 arm64; do
  (cmake --preset "macos-cross-$arch" && cmake --build --preset "macos-cross-$arch" -j "$jobs" \
    --target spinwatch_exe) >"build/macos-cross-$arch.log" 2>&1 &
  pids+=($!)
done
status=0
for i in 0 1; do
  arch=$([ $i -eq 0 ] && echo x86_64 || echo arm64)
  if ! wait "${pids[$i]}"; then
    echo "macos: the $arch build failed:" >&2
    tail -n 60 "build/macos-cross-$arch.log" >&2
    status=1
  fi
done
[ $status -eq 0 ] || exit 1

name=spinwatch-$version-macos-universal
stage=build/macos-universal/$name
rm -rf build/macos-universal && mkdir -p "$stage/docs" "$stage/examples"
# Not stripped afterwards: the linker signed the arm64 program, and stripping it would
# leave a signature that no longer matches (Release has no debug information anyway).
llvm-lipo-14 -create -output "$stage/spinwatch" \
  build/macos-cross-x86_64/spinwatch build/macos-cross-arm64/spinwatch
cp README.md man/spinwatch.1 "$stage/"
cp docs/templates.md "$stage/docs/"
cp -r examples/templates "$stage/examples/"
mkdir -p "$out"
tar -czf "$out/$name.tar.gz" --owner=0 --group=0 --numeric-owner -C build/macos-universal "$name"
python3 tools/check_macos_archive.py "$out/$name.tar.gz"
