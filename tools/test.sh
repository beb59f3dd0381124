#!/usr/bin/env bash
# Builds spinwatch and runs every test: once in a debug build, once under
# AddressSanitizer and UndefinedBehaviorSanitizer, once as a Windows program
# under Wine (with streams of three tracks to it); then runs each fuzz target
# for a few seconds over its seeds (tools/fuzz.sh runs them for longer). The
# macOS program is cross-built and its archive checked (tools/macos.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh --test
bash tools/check_format.sh
# The benchmarks are built (the dev build compiles the C++ ones) but not run: their
# timings would make the tests noisy. The peers and drivers are checked to build too.
make -s -C bench/peers BUILD="$PWD/build/peers"
python3 -c "import ast, sys; [ast.parse(open(f).read(), f) for f in sys.argv[1:]]" bench/*.py bench/peers/*.py
for preset in dev asan; do
  echo "== $preset =="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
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
# It runs after the tests, never beside them: the timed ones keep the machine to themselves.
bash tools/macos.sh "$(( $(nproc) > 1 ? $(nproc) / 2 : 1 ))" build/macos-dist
python3 tools/check_macos_archive.py --self-test build/macos-dist/spinwatch-*-macos-universal.tar.gz
echo "== fuzz =="
bash tools/fuzz.sh 5
