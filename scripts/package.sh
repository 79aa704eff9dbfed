#!/usr/bin/env bash
# Builds both Windows architectures in release form (the mingw32 and mingw64
# presets: -O2, stripped, debug information in separate files) and writes one
# archive per architecture:
#
#   dist/liborvel2-VERSION-windows-i686.zip
#   dist/liborvel2-VERSION-windows-x86_64.zip
#
# each holding, under liborvel2-VERSION-windows-ARCH/:
#   bin/            liborvel2.dll, ovinfo.exe, libtolvane2.dll
#   bin/.debug/     their debug information (found through .gnu_debuglink)
#   lib/            liborvel2.dll.a, liborvel2.def
#   include/        orvel2.h
#   README.md       for the archive's users (docs/package-README.md)
#   LICENSE
#   SHA256SUMS      the SHA-256 of every other file of the archive
#
#   scripts/package.sh [--out DIR] [--arch i686|x86_64]...
#
# The builds are the presets' own (build/mingw32, build/mingw64), so the files
# packed are those the tests ran against. scripts/check-package.sh checks an
# archive and runs it under Wine.
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
cd "$root"

out=$root/dist
arches=()
while [ $# -gt 0 ]; do
  case $1 in
    --out) out=$(mkdir -p "$2" && cd "$2" && pwd); shift 2 ;;
    --arch) arches+=("$2"); shift 2 ;;
    -h|--help) sed -n '2,22s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "package.sh: unknown argument: $1 (see --help)" >&2; exit 2 ;;
  esac
done
[ ${#arches[@]} -gt 0 ] || arches=(i686 x86_64)

version=$(sed -n 's/^project(liborvel2 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "package.sh: no version in CMakeLists.txt" >&2; exit 1; }
jobs=$(nproc 2>/dev/null || echo 2)
mkdir -p "$out"

for arch in "${arches[@]}"; do
  case $arch in
    i686) preset=mingw32 ;;
    x86_64) preset=mingw64 ;;
    *) echo "package.sh: unknown architecture $arch" >&2; exit 2 ;;
  esac
  build=$root/build/$preset
  echo "package: $arch: building (preset $preset)"
  cmake --preset "$preset" >/dev/null
  if [ "$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt")" != RelWithDebInfo ]; then
    echo "package.sh: $build is not a release build (CMAKE_BUILD_TYPE must be RelWithDebInfo)" >&2
    exit 1
  fi
  cmake --build --preset "$preset" -j "$jobs" --target orvel2 ovinfo tolvane2 >/dev/null

  name=liborvel2-$version-windows-$arch
  stage=$(mktemp -d)
  trap 'rm -rf "$stage"' EXIT
  top=$stage/$name
  mkdir -p "$top/bin/.debug" "$top/lib" "$top/include"
  logging=$(find "$build" -name libtolvane2.dll -not -path "*/.debug/*" | head -n 1)
  for file in "$build/liborvel2.dll" "$build/ovinfo.exe" "$logging"; do
    [ -f "$file" ] && [ -f "$file.debug" ] || { echo "package.sh: $file or its .debug file is missing" >&2; exit 1; }
    cp "$file" "$top/bin/"
    cp "$file.debug" "$top/bin/.debug/"
  done
  cp "$build/liborvel2.dll.a" "$build/liborvel2.def" "$top/lib/"
  cp include/orvel2.h "$top/include/"
  cp docs/package-README.md "$top/README.md"
  cp LICENSE "$top/"
  (cd "$top" && find . -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort | xargs sha256sum > SHA256SUMS)

  archive=$out/$name.zip
  rm -f "$archive"
  # Fixed times and order: the same build gives the same archive.
  (cd "$stage" && find "$name" -exec touch -h -d @0 {} + &&
     find "$name" | LC_ALL=C sort | zip -q -X -D "$archive" -@)
  rm -rf "$stage"
  trap - EXIT
  echo "package: $archive"
done
