#!/usr/bin/env bash
# Builds the four packages into dist/ and checks each one:
#   spinwatch_VERSION_amd64.deb                 Debian package (CPack): program, man page, docs, library;
#                                               lintian finds no error in it
#   spinwatch-VERSION-linux-x86_64.tar.gz       the same files under bin/, share/, lib/, include/ at its
#                                               top, to unpack into a prefix
#   spinwatch-VERSION-windows-x86_64.zip        spinwatch.exe (static), README, docs and the pictures
#                                               they show, example templates
#   spinwatch-VERSION-macos-universal.tar.gz    spinwatch (x86_64 and arm64), man page, README, docs,
#                                               example templates (tools/macos.sh)
# The .exe unpacked from the zip into an empty folder then serves the test stream under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh --test
rm -rf dist && mkdir -p dist

echo "== Linux: .deb and .tar.gz =="
cmake --preset release >/dev/null
cmake --build --preset release
(cd build/release && cpack -G "DEB;TGZ" -B "$PWD/../../dist/cpack" >/dev/null)
mv dist/cpack/*.deb dist/cpack/*.tar.gz dist/
rm -rf dist/cpack
deb=$(ls dist/*.deb)
listing=$(dpkg-deb -c "$deb")
for file in ./usr/bin/spinwatch ./usr/share/man/man1/spinwatch.1.gz ./usr/share/doc/spinwatch/templates.md \
  ./usr/share/doc/spinwatch/copyright ./usr/share/doc/spinwatch/changelog.gz \
  ./usr/share/doc/spinwatch/examples/templates/overlay.html.tpl; do
  grep -q " $file\$" <<<"$listing" || { echo "package: $deb lacks $file" >&2; exit 1; }
done
# Errors fail the package; warnings and notes are shown.
lintian --fail-on error --allow-root "$deb"

# The tar.gz unpacks into a prefix: its top holds bin/, share/, lib/ and include/ alone,
# and the program runs from the prefix's bin/.
tarball=$(ls dist/*.tar.gz)
tops=$(tar -tzf "$tarball" | sed -e 's|^\./||' -e 's|/.*||' | grep -v '^$' | sort -u | tr '\n' ' ')
[ "$tops" = "bin include lib share " ] || {
  echo "package: $tarball has $tops at its top, not bin include lib share" >&2
  exit 1
}
prefix=$(mktemp -d)
tar -xzf "$tarball" -C "$prefix"
"$prefix/bin/spinwatch" --version >/dev/null || { echo "package: $tarball: bin/spinwatch does not run" >&2; exit 1; }
rm -rf "$prefix"

echo "== Windows: .zip =="
cmake --preset windows >/dev/null
cmake --build --preset windows --target spinwatch_exe
version=$(sed -n 's/^project(spinwatch VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
stage=build/windows/zip/spinwatch-$version-windows-x86_64
rm -rf build/windows/zip && mkdir -p "$stage/docs" "$stage/examples"
x86_64-w64-mingw32-strip -o "$stage/spinwatch.exe" build/windows/spinwatch.exe
cp README.md "$stage/"
cp docs/*.md docs/*.png "$stage/docs/"
cp -r examples/templates "$stage/examples/"
# Whatever the README and the guide link to within the zip is in it.
for doc in README.md docs/*.md; do
  for link in $(grep -o '](\(docs\|examples\)/[^)# ]*' "$doc" | sed 's/^](//'); do
    [ -e "$stage/$link" ] || { echo "package: the zip lacks $link, which $doc links" >&2; exit 1; }
  done
done
(cd build/windows/zip && python3 -m zipfile -c "../../../dist/spinwatch-$version-windows-x86_64.zip" \
  "spinwatch-$version-windows-x86_64")
bash tools/check_windows_exe.sh "$stage/spinwatch.exe"

# The zip as a user gets it: unpacked into an empty folder, run from there with the
# overlay example it holds.
empty=$(mktemp -d)
python3 -m zipfile -e "dist/spinwatch-$version-windows-x86_64.zip" "$empty"
python3 tools/wine_stream.py --exe "$empty/spinwatch-$version-windows-x86_64/spinwatch.exe"
rm -rf "$empty"

echo "== macOS: .tar.gz =="
bash tools/macos.sh

echo "== dist/ =="
ls -l dist
