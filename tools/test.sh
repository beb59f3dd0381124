#!/usr/bin/env bash
# Builds spinwatch and runs every test: once in a debug build, once under
# AddressSanitizer and UndefinedBehaviorSanitizer, once as a Windows program
# under Wine (with streams of three tracks to it); then runs each fuzz target
# for a few seconds over its seeds (tools/fuzz.sh runs them for longer). The
# macOS program is cross-built and its archive checked beside the sanitizer
# build's tests (tools/macos.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh --test
bash tools/check_format.sh
# The benchmarks are built (the dev build compiles the C++ ones) but not run: their
# timings would make the tests noisy. The peers and drivers are checked to build too.
make -s -C bench/peers BUILD="$PWD/build/peers"
python3 -c "import ast, sys; [ast.parse(open(f).read(), f) for f in sys.argv[1:]]" bench/*.py bench/peers/*.py
# The macOS build runs in a process group of its own, ended if this script stops first
# (while the job is still running, so that its id cannot have been given to another).
macos=
trap '[ -z "$macos" ] || [ -z "$(jobs -rp)" ] || kill -- "-$macos" 2>/dev/null || true' EXIT
for preset in dev asan; do
  echo "== $preset =="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  if [ "$preset" = asan ]; then
    # The sanitizer tests run one at a time for about two minutes and leave most cores
    # idle: the two macOS architectures build then, three compile jobs each.
    setsid bash tools/macos.sh 3 build/macos-dist >build/macos.log 2>&1 </dev/null &
    macos=$!
  fi
  ctest --preset "$preset"
done
# The Windows program and its unit tests, cross-built and run under Wine; then the
# program serves the stream as on a DJ's machine (tools/wine_stream.py says what is checked).
echo "== windows =="
cmake --preset windows >/dev/null
cmake --build --preset windows
bash tools/check_windows_exe.sh build/windows/spinwatch.exe
ctest --preset windows </dev/null
python3 tools/wine_stream.py --exe build/windows/spinwatch.exe </dev/null
echo "== macos =="
# Compiling and linking for macOS is the test that no Linux-only call or header has
# come in; then the archive's check, and a check that the check refuses broken copies.
status=0
wait "$macos" || status=$?
macos=
cat build/macos.log
[ $status -eq 0 ] || { echo "test: the macOS build or its archive failed (above)" >&2; exit 1; }
python3 tools/check_macos_archive.py --self-test build/macos-dist/spinwatch-*-macos-universal.tar.gz
echo "== fuzz =="
bash tools/fuzz.sh 5
