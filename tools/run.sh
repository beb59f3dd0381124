#!/usr/bin/env bash
# Builds an optimised spinwatch and starts it; arguments go to the program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/tools/setup.sh"
# Build in a subshell so that relative paths given to the program keep meaning the caller's folder.
(cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release >/dev/null)
exec "$root/build/release/spinwatch" "$@"
