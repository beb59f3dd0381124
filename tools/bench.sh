#!/usr/bin/env bash
# Builds the optimised benchmarks and their peers, then runs the benchmarks that set
# spinwatch's performance goals. Each measures spinwatch and its peer side by side in one
# run and prints their ratio; the command exits non-zero when any ratio misses its goal.
#   tools/bench.sh [parse] [loopback] [latency] [template] [titles] [from] [overlay]    (default: all seven)
# See bench/README.md for what each one measures.
set -uo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh --test || exit 1
cmake --preset bench >/dev/null && cmake --build --preset bench || exit 1
build=build/bench
make -s -C bench/peers BUILD="$PWD/$build/peers" || exit 1

echo "machine: $(nproc) cores, $(lscpu | sed -n 's/^Model name: *//p' | head -n 1)"
selected=("$@")
[ ${#selected[@]} -eq 0 ] && selected=(parse loopback latency template titles from overlay)
status=0
for name in "${selected[@]}"; do
  echo "== $name =="
  case "$name" in
    parse) "$build/page_reader_bench" ;;
    loopback) bench/intake_loopback.py --spinwatch "$build/spinwatch" --peers "$build/peers" ;;
    latency) bench/track_latency.py --spinwatch "$build/spinwatch" --peers "$build/peers" ;;
    template) bench/template_loop.py --program "$build/template_loop_bench" ;;
    titles) bench/title_requests.py --spinwatch "$build/spinwatch" --peers "$build/peers" ;;
    from) bench/from_url.py --spinwatch "$build/spinwatch" ;;
    overlay) bench/overlay_browser.py --spinwatch "$build/spinwatch" ;;
    *) echo "bench: unknown benchmark '$name' (parse, loopback, latency, template, titles, from, overlay)" >&2; false ;;
  esac || status=1
done
exit $status
