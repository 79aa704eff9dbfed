#!/usr/bin/env bash
# Builds both Windows architectures in release form (the mingw32 and mingw64
# presets: -O2, stripped, debug information in separate files) and writes one
# archive per architecture:
#
#   dist/liborvel2-VERSION-windows-i686.zip
#   dist/liborvel2-VERSION-windows-x86_64.zip
#
# each holding, under liborvel2-VERSION-windows-ARCH/:
#   bin/            liborvel2.dll, ovinfo.exe
#   bin/.debug/     their debug information (found through .gnu_debuglink)
#   lib/liborvel2/  libtolvane2.dll (and .debug/), the optional logging
#                   library, where liborvel2.dll does not find it by itself
#   lib/            liborvel2.dll.a (MinGW-w64), orvel2.lib (MSVC, made from
#                   the .def by llvm-dlltool), liborvel2.def
#   lib/cmake/orvel2/   the CMake package: find_package(orvel2 CONFIG) gives
#                   orvel2::orvel2 with the import library of the toolchain
#   lib/pkgconfig/orvel2.pc
#   include/        orvel2.h
#   README.md       for the archive's users (docs/package-README.md)
#   LICENSE
#   THIRD-PARTY-NOTICES.txt  what the binaries link statically, with the
#                   licence texts their terms ask for
#   SHA256SUMS      the SHA-256 of every other file of the archive
#
#   scripts/package.sh [--out DIR] [--arch i686|x86_64]...
#
# The builds are the presets' own (build/mingw32, build/mingw64), so the files
# packed are those the tests ran against. The notices are written from what
# those builds used: the licence of the Little CMS build that ovinfo.exe
# links (kept beside it by scripts/build-lcms2-mingw.sh) and the Debian
# copyright files of the packages that hold the compiler's run time.
# scripts/check-package.sh checks an archive and runs it under Wine.
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
cd "$root"

out=$root/dist
arches=()
while [ $# -gt 0 ]; do
  case $1 in
    --out) out=$(mkdir -p "$2" && cd "$2" && pwd); shift 2 ;;
    --arch) arches+=("$2"); shift 2 ;;
    -h|--help) sed -n '2,33s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "package.sh: unknown argument: $1 (see --help)" >&2; exit 2 ;;
  esac
done
[ ${#arches[@]} -gt 0 ] || arches=(i686 x86_64)

# notices BUILD ARCH: THIRD-PARTY-NOTICES.txt of the build in BUILD, on
# standard output. Each component names the binaries that hold it;
# scripts/check-package.sh compares those with the binaries' symbols.
notices() {
  local build=$1 arch=$2 cxx lcms2 runtime runtime_version gcc gcc_version exception rule json json_version
  rule=$(printf '=%.0s' $(seq 78))
  cxx=$(sed -n 's/^set(CMAKE_CXX_COMPILER "\(.*\)")$/\1/p' "$build"/CMakeFiles/*/CMakeCXXCompiler.cmake | head -n 1)
  [ -x "$cxx" ] || { echo "package.sh: no compiler recorded in $build" >&2; return 1; }
  lcms2=$(sed -n 's/^OV_LCMS2_LINKED_ROOT:INTERNAL=//p' "$build/CMakeCache.txt")/share/doc/lcms2
  [ -s "$lcms2/COPYING" ] && [ -s "$lcms2/VERSION" ] ||
    { echo "package.sh: no licence of the Little CMS build that ovinfo links ($lcms2/COPYING, VERSION)" >&2; return 1; }
  runtime=$(runtime_package "$cxx" libwinpthread.a) || return 1
  gcc=$(runtime_package "$cxx" libstdc++.a) || return 1
  runtime_version=$(dpkg-query -W -f='${Version}' "$runtime")
  gcc_version=$(dpkg-query -W -f='${Version}' "$gcc")
  json=nlohmann-json3-dev
  json_version=$(dpkg-query -W -f='${Version}' "$json" 2>/dev/null) && [ -s "/usr/share/doc/$json/copyright" ] ||
    { echo "package.sh: no Debian package $json with a copyright file (the JSON library ovinfo compiles in)" >&2; return 1; }
  exception=$(sed -n '/^GCC RUNTIME LIBRARY EXCEPTION$/,/^requirements of the license of GCC\.$/p' "/usr/share/doc/$gcc/copyright")
  [ -n "$exception" ] || { echo "package.sh: no GCC Runtime Library Exception in /usr/share/doc/$gcc/copyright" >&2; return 1; }
  cat <<EOF
Third-party notices: liborvel2 $version for Windows, $arch

liborvel2's own code is under the MIT licence, in LICENSE. The binaries of
this archive also hold code of the components below, linked statically when
they were built. Each section names a component, the version built, the
binaries that hold it and its licence, with the licence text that its terms
ask to accompany the binaries.

$rule
Little CMS $(sed 's/-[^-]*$//' "$lcms2/VERSION") (Debian source package lcms2, version $(cat "$lcms2/VERSION"))
In: bin/ovinfo.exe
Licence: MIT. The licence file of the source built (COPYING) follows.
$rule
$(cat "$lcms2/COPYING")

$rule
nlohmann/json ${json_version%%-*} (Debian package $json, version $json_version)
In: bin/ovinfo.exe
Licence: MIT (Expat). Its copyright holders and licence text, from the
package's copyright file, follow.
$rule
$(json_licence "/usr/share/doc/$json/copyright")

$rule
MinGW-w64 run time ${runtime_version%%-*} (Debian package $runtime, version $runtime_version)
In: bin/liborvel2.dll, bin/ovinfo.exe, lib/liborvel2/libtolvane2.dll
Parts: the start-up code and C run-time support (crt2.o, dllcrt2.o,
libmingw32, libmingwex: formatted output, number conversion, mathematics)
and the POSIX threads library winpthreads (libwinpthread).
Licence: winpthreads is under the MIT (expat) licence, its pthread.h under
a BSD licence of Lockless Inc.; the start-up code is in the public domain;
other files are under the Zope Public License 2.1 or the permissive notices
of their authors (Lucent Technologies, David M. Gay, Sun Microsystems, Keith
Marshall). The package's copyright file, which names the licence of each of
its files, follows in full. The files it lists under the GPL or the LGPL
(headers, such as those of the DirectX and media interfaces, the profiling
start-up code, tools, tests and the packaging) are not part of these
binaries.
$rule
$(cat "/usr/share/doc/$runtime/copyright")

$rule
GCC run-time libraries ${gcc_version%%-*}: libgcc and libstdc++ (Debian package $gcc, version $gcc_version)
In: bin/liborvel2.dll, bin/ovinfo.exe, lib/liborvel2/libtolvane2.dll
Licence: the GNU General Public License, version 3 or later, with the GCC
Runtime Library Exception, version 3.1. The Exception lets programs that
GCC compiled combine these libraries with their own code and be conveyed
under terms of their own choice; it asks for no notice. Its text follows
for reference.
$rule
$exception
EOF
}

# json_licence COPYRIGHT: the copyright lines of the files that make the
# library (every stanza under the Expat licence but the packaging's) and the
# Expat licence text, from a Debian copyright file.
json_licence() {
  awk '
    /^$/ { files = ""; inholders = 0; text = 0; next }
    /^Files: / { files = substr($0, 8); holders = ""; inholders = 0; next }
    /^Copyright: / { holders = substr($0, 12); inholders = 1; next }
    /^License: Expat$/ && files != "" {
      if (files !~ /^debian\//) print "Copyright (c) " holders
      files = ""; inholders = 0; next
    }
    /^License: Expat$/ { text = 1; print ""; next }
    text && /^ / { line = substr($0, 2); print (line == "." ? "" : line); next }
    text { text = 0 }
    inholders && /^ / { holders = holders ", " substr($0, 3); next }
    { inholders = 0 }
  ' "$1"
}

# runtime_package CXX FILE: the Debian package that holds FILE of CXX's run
# time, which has a copyright file.
runtime_package() {
  local file pkg
  file=$(readlink -f "$("$1" -print-file-name="$2")")
  pkg=$(dpkg-query -S "$file" 2>/dev/null | head -n 1 | cut -d: -f1)
  [ -n "$pkg" ] && [ -s "/usr/share/doc/$pkg/copyright" ] ||
    { echo "package.sh: no Debian package with a copyright file holds $file" >&2; return 1; }
  echo "$pkg"
}

version=$(sed -n 's/^project(liborvel2 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "package.sh: no version in CMakeLists.txt" >&2; exit 1; }
jobs=$(nproc 2>/dev/null || echo 2)
command -v llvm-dlltool >/dev/null || { echo "package.sh: llvm-dlltool is needed (Debian's llvm; scripts/install-deps.sh)" >&2; exit 1; }
mkdir -p "$out"

for arch in "${arches[@]}"; do
  case $arch in
    i686) preset=mingw32 machine=i386 ;;
    x86_64) preset=mingw64 machine=i386:x86-64 ;;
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
  mkdir -p "$top/bin/.debug" "$top/lib/liborvel2/.debug" "$top/lib/cmake/orvel2" "$top/lib/pkgconfig" "$top/include"
  logging=$(find "$build" -name libtolvane2.dll -not -path "*/.debug/*" | head -n 1)
  # The logging library goes where the DLL does not look by itself (beside
  # the program, beside liborvel2.dll, the system folder): a program that
  # wants its messages loads it or ships it beside itself.
  for entry in "$build/liborvel2.dll:bin" "$build/ovinfo.exe:bin" "$logging:lib/liborvel2"; do
    file=${entry%:*} dest=$top/${entry##*:}
    [ -f "$file" ] && [ -f "$file.debug" ] || { echo "package.sh: $file or its .debug file is missing" >&2; exit 1; }
    cp "$file" "$dest/"
    cp "$file.debug" "$dest/.debug/"
  done
  cp "$build/liborvel2.dll.a" "$build/liborvel2.def" "$top/lib/"
  # The import library for MSVC's linker: short imports of every name of
  # the .def (lib /def in a Visual C++ prompt makes the same).
  llvm-dlltool -m "$machine" -d "$build/liborvel2.def" -l "$top/lib/orvel2.lib"
  cp "$build/archive/orvel2Config.cmake" "$build/archive/orvel2ConfigVersion.cmake" "$top/lib/cmake/orvel2/"
  cp "$build/orvel2.pc" "$top/lib/pkgconfig/"
  cp include/orvel2.h "$top/include/"
  cp docs/package-README.md "$top/README.md"
  cp LICENSE "$top/"
  notices "$build" "$arch" > "$top/THIRD-PARTY-NOTICES.txt"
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
