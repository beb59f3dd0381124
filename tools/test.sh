#!/usr/bin/env bash
# Builds spinwatch and runs every test: once in a debug build, once under
# AddressSanitizer and UndefinedBehaviorSanitizer; then runs each fuzz target
# for a few seconds over its seeds (tools/fuzz.sh runs them for longer).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
for preset in dev asan; do
  echo "== $preset =="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
echo "== fuzz =="
bash tools/fuzz.sh 5
