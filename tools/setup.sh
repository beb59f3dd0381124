#!/usr/bin/env bash
# Installs the Debian packages spinwatch needs.
#   tools/setup.sh          what building and running the program needs (tools/run.sh)
#   tools/setup.sh --test   that, and what the tests, fuzzing and benchmarks need on top
# Quick when everything is there: it asks dpkg first and runs apt-get only for what is missing.
set -euo pipefail

# Building and running.
packages=(
  g++ cmake ninja-build
  libasio-dev libcli11-dev libfmt-dev
)

# Tests, fuzzing and benchmarks, on top.
test_packages=(
  pkg-config make
  libgtest-dev libgmock-dev libbenchmark-dev
  libshout-tools vorbis-tools opus-tools flac python3 ffmpeg liquidsoap curl icecast2
  clang libclang-rt-14-dev clang-format
  libogg-dev python3-jinja2
  valgrind
  chromium
  g++-mingw-w64-x86-64-posix googletest wine64 dpkg-dev lintian
  llvm-14
)
# npm fetches Zig for the macOS build (tools/zig.sh); a Node.js from elsewhere brings its own.
command -v npm >/dev/null 2>&1 || test_packages+=(npm)

case "${1:-}" in
  "") ;;
  --test) packages+=("${test_packages[@]}") ;;
  *) echo "setup: unknown argument '$1' (none, or --test)" >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    sudo=(sudo)
  else
    echo "setup: these packages are missing and installing them needs root: ${missing[*]}" >&2
    exit 1
  fi
else
  sudo=()
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
