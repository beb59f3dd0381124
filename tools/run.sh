#!/usr/bin/env bash
# Builds an optimised spinwatch and starts it; arguments go to the program.
# The set-up and the build report on standard error, so standard output carries only the
# program's own lines.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/tools/setup.sh" >&2
program="$root/build/release/spinwatch"
# Build in a subshell so that relative paths given to the program keep meaning the caller's folder.
echo "run: building $program (the first build takes a few minutes)" >&2
if ! (cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release >&2); then
  echo "run: the build failed (its errors are above)" >&2
  exit 1
fi
echo "run: starting $program (README.md, \"Installing\", puts it on the PATH)" >&2
exec "$program" "$@"
