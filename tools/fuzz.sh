#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and UBSan; preset
# "fuzz") and runs each for SECONDS (default 60), one after another, starting
# from seeds made from the test fixtures.
#   tools/fuzz.sh [SECONDS] [TARGET...]     e.g. tools/fuzz.sh 600 template_fuzz
# Corpora grow in build/fuzz/corpus/<target>; the whole output goes to
# build/fuzz/<target>.log; a crashing input is saved as
# build/fuzz/findings/<target>/crash-* and the script fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh --test
seconds="${1:-60}"
shift || true
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/*_fuzz.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi
python3 fuzz/make_seeds.py . build/fuzz/seeds
for target in "${targets[@]}"; do
  corpus="build/fuzz/corpus/$target"
  findings="build/fuzz/findings/$target"
  mkdir -p "$corpus" "$findings" "build/fuzz/seeds/$target"
  echo "== $target: ${seconds}s =="
  status=0
  "build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "build/fuzz/seeds/$target" \
    >"build/fuzz/$target.log" 2>&1 || status=$?
  grep -E '^(INFO: seed|stat::number_of_executed_units|==[0-9]+==|SUMMARY|.*(crash|leak|timeout|oom)-)' \
    "build/fuzz/$target.log" || true
  [ "$status" -eq 0 ] || { echo "fuzz: $target failed (see build/fuzz/$target.log and $findings)" >&2; exit 1; }
done
