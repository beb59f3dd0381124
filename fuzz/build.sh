#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UBSan) into
# build/fuzz/. Run one with, for example:
#   build/fuzz/page_reader_fuzz -max_total_time=60 fuzz/corpus-work/page_reader
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/fuzz
mkdir -p "$out"
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -Isrc -Iinclude)
sources=(src/intake/body_stream.cpp src/intake/page_reader.cpp src/intake/comment_reader.cpp
         src/intake/request_head.cpp src/text/utf8.cpp src/text/lowercase.cpp)
for target in fuzz/*_fuzz.cpp; do
  name="$(basename "$target" .cpp)"
  clang++ "${flags[@]}" "$target" "${sources[@]}" -licuuc -lfmt -o "$out/$name"
done
echo "built: $(ls "$out" | tr '\n' ' ')"
