#!/usr/bin/env bash
# Checks release archives made by scripts/package.sh and runs what they hold
# under Wine, so that the files tested are the files shipped:
#   - the archive holds exactly its files, each with its SHA-256, and its
#     own README (docs/package-README.md);
#   - THIRD-PARTY-NOTICES.txt names each component that the binaries link
#     statically (Little CMS, nlohmann/json, the MinGW-w64 run time, the GCC
#     run-time libraries) with exactly the binaries whose symbols hold it,
#     and carries its licence text;
#   - the DLL exports exactly the interface functions kept by hand in
#     tests/interface-functions.txt, so does the .def file; the DLL imports no
#     run-time DLL of the compiler and carries its version;
#   - the DLL, ovinfo.exe and the logging library are stripped, with a
#     .gnu_debuglink to their debug files; the library's code was compiled
#     with -O2; nothing of the simulated machine is in the DLL or in
#     ovinfo.exe, nor the reading of machine files in ovinfo.exe, nor the
#     C++ streams and locales in the DLLs;
#   - ovinfo.exe imports liborvel2.dll;
#   - each DLL is at most 400 KiB (stripped); when one is larger, the check
#     says what it is made of, by archive and object, from the build's linker
#     map (scripts/link-map-sizes.py);
#   - under Wine: the C consumer (examples/c-consumer), compiled against the
#     archive's header and import library, runs beside the archive's DLLs,
#     and so does the archive's ovinfo.exe (screens, edid, dump-machine; it
#     refuses --machine, and its help offers none);
#   - MSVC's route: tests/package/msvc_consumer.c, compiled by clang in MSVC
#     mode and linked by lld-link against lib/orvel2.lib alone, runs under
#     Wine and gets every value type across the interface right (the
#     commands are those of the archive's README);
#   - CMake's and pkg-config's routes: the C consumer built by CMake with
#     find_package(orvel2 CONFIG REQUIRED) and CMAKE_PREFIX_PATH at the
#     unzipped archive (MinGW-w64 toolchain) runs under Wine; the package
#     gives an MSVC toolchain lib/orvel2.lib; the consumer compiles and links
#     with the flags of lib/pkgconfig/orvel2.pc.
#
# A shared library given in place of an archive (the native build's
# liborvel2.so) is checked for its size alone: at most 300 KiB stripped, with
# what it is made of when larger.
#
#   scripts/check-package.sh ARCHIVE|SO...     (archives inside scripts/wine-env.sh)
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
[ $# -gt 0 ] || { sed -n '2,40s/^# \{0,1\}//p' "$0"; exit 2; }
for arg in "$@"; do
  case $arg in
    *.zip) command -v wine >/dev/null ||
             { echo "check-package.sh: wine is needed (run inside scripts/wine-env.sh)" >&2; exit 1; } ;;
  esac
done

# The most each stripped binary may weigh: the library's code, the run time's
# pieces it calls and nothing else.
dll_bound_kib=400
so_bound_kib=300

checks=$root/tests/check_exports.py
functions=$root/tests/interface-functions.txt
edid=$root/examples/edid/nec-pa272w.bin
version=$(sed -n 's/^project(liborvel2 VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
work=$(mktemp -d "${TMPDIR:-/tmp}/ov-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

# Symbols of the simulated machine and the test hooks; of reading machine
# files and of the bundled example machine.
sim_symbols='ov::sim::\|ov::testing::\|installSystem'
# Symbols of the C++ library's streams and locales.
stream_symbols='std::basic_ostream\|std::basic_istream\|std::ios_base\|std::locale::'
machine_reading_symbols='ov::machine_file::load\|ov::machine_file::MachineFileError\|ov::machine_file::(anonymous namespace)::Loader\|kEmbeddedMachine'

# What the binaries link statically, as the notices name it: the heading's
# start, a symbol (nm) that only its code defines, and lines of its licence
# text (separated by ;).
components=(
  "Little CMS| [Tt] _?cmsCreateContext$|Copyright (c) 1998-;Permission is hereby granted, free of charge, to any person obtaining"
  "nlohmann/json| [Tt] _?_ZNK?8nlohmann|Niels Lohmann;Permission is hereby granted, free of charge, to any person obtaining"
  "MinGW-w64 run time| [Tt] _?pthread_mutex_lock$|Files: mingw-w64-libraries/winpthreads/*;License: expat;License: ZPL-2.1"
  "GCC run-time libraries| [Tt] _?__cxa_throw$|GCC RUNTIME LIBRARY EXCEPTION;1. Grant of Additional Permission."
)

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }

# notice_of NAME: the section of THIRD-PARTY-NOTICES.txt whose heading (the
# line after a rule, followed by an "In:" line) starts with NAME, up to the
# rule before the next heading.
notice_of() {
  awk -v name="$1" '{ line[NR] = $0 }
    END {
      for (i = 2; i < NR; i++) if (line[i - 1] ~ /^=+$/ && line[i + 1] ~ /^In: /) head[++n] = i
      for (k = 1; k <= n; k++) if (index(line[head[k]], name " ") == 1) {
        last = k < n ? head[k + 1] - 2 : NR
        for (j = head[k]; j <= last; j++) print line[j]
        exit
      }
    }' "$top/THIRD-PARTY-NOTICES.txt"
}

# place FILE: the archive's folder of a binary: bin/, or lib/liborvel2/ for
# the logging library, which the DLL must not find beside itself.
place() {
  case $1 in libtolvane2.dll) echo lib/liborvel2 ;; *) echo bin ;; esac
}

# free_of FILE KNOWN PATTERN WHAT: the symbols of FILE's debug file hold
# KNOWN (so that they were read at all) and nothing that PATTERN matches.
free_of() {
  local symbols count
  symbols=$("$prefix-nm" -C "$top/$(place "$1")/.debug/$1.debug" 2>/dev/null || true)
  count=$(grep -c -- "$3" <<<"$symbols" || true)
  if ! grep -q -- "$2" <<<"$symbols"; then fail "the debug file of $1 names no $2"
  elif [ "$count" != 0 ]; then
    fail "$1 holds $count symbols of $4, such as:"; grep -- "$3" <<<"$symbols" | head -n 3 || true
  else ok "nothing of $4 is in $1"; fi
}

# size_within FILE BOUND_KIB MAP: FILE is at most BOUND_KIB KiB; when it is
# larger, what MAP, the linker map of the build's copy of FILE (MAP without
# .map), says it is made of, largest first.
size_within() {
  local file=$1 bound=$2 map=$3 size
  size=$(stat -c %s "$file")
  if [ "$size" -le $((bound * 1024)) ]; then
    ok "$(basename "$file") is $(((size + 1023) / 1024)) KiB, within its bound of $bound KiB"
  else
    fail "$(basename "$file") is $(((size + 1023) / 1024)) KiB, above its bound of $bound KiB; what it is made of:"
    if [ ! -f "$map" ]; then echo "    (no linker map at $map to say more)"
    elif ! cmp -s "$file" "${map%.map}"; then
      echo "    (the linker map $map is of another build of $(basename "$file"): package and check again to see more)"
    else python3 "$root/scripts/link-map-sizes.py" "$map" | sed 's/^/    /'; fi
  fi
}

# msvc_consumer ARCH TOP DIR: builds tests/package/msvc_consumer.c as the
# archive's README says, in DIR, against TOP's header and lib/orvel2.lib,
# beside a copy of TOP's DLL: clang in MSVC mode, lld-link, no C run time.
# kernel32.lib, the import library of the three system functions the
# program calls, is made from their names as a Windows SDK would hold it.
msvc_consumer() {
  local arch=$1 top=$2 dir=$3 target machine kill_at=()
  case $arch in
    i686) target=i686-pc-windows-msvc machine=i386
          printf 'LIBRARY kernel32.dll\nEXPORTS\n  GetStdHandle@4\n  WriteFile@20\n  ExitProcess@4\n' > "$dir/kernel32.def"
          kill_at=(-k) ;;
    *) target=x86_64-pc-windows-msvc machine=i386:x86-64
       printf 'LIBRARY kernel32.dll\nEXPORTS\n  GetStdHandle\n  WriteFile\n  ExitProcess\n' > "$dir/kernel32.def" ;;
  esac
  (cd "$dir" &&
    llvm-dlltool -m "$machine" "${kill_at[@]}" -d kernel32.def -l kernel32.lib &&
    set -x &&
    clang --target="$target" -ffreestanding -O2 -Wall -Wextra -Werror -I"$top/include" \
      -c "$root/tests/package/msvc_consumer.c" -o msvc_consumer.obj &&
    lld-link /nologo /subsystem:console /entry:start /nodefaultlib /out:msvc_consumer.exe \
      msvc_consumer.obj "$top/lib/orvel2.lib" kernel32.lib &&
    cp "$top/bin/liborvel2.dll" .)
}

for archive in "$@"; do
  archive=$(readlink -f "$archive")
  case $archive in
    *.so|*.so.*)
      echo "==== $(basename "$archive")"
      size_within "$archive" "$so_bound_kib" "$archive.map"
      continue ;;
  esac
  base=$(basename "$archive" .zip)
  case $base in
    *-windows-i686) arch=i686 ;;
    *-windows-x86_64) arch=x86_64 ;;
    *) echo "check-package.sh: $archive is not a liborvel2 Windows archive" >&2; exit 2 ;;
  esac
  prefix=$arch-w64-mingw32
  echo "==== $base"
  dir=$work/$arch
  rm -rf "$dir" "$work/$arch"-* && mkdir -p "$dir"
  (cd "$dir" && unzip -q "$archive")
  top=$dir/$base
  [ -d "$top" ] || { fail "$base: no top directory $base/"; continue; }

  want="LICENSE
README.md
SHA256SUMS
THIRD-PARTY-NOTICES.txt
bin/.debug/liborvel2.dll.debug
bin/.debug/ovinfo.exe.debug
bin/liborvel2.dll
bin/ovinfo.exe
include/orvel2.h
lib/cmake/orvel2/orvel2Config.cmake
lib/cmake/orvel2/orvel2ConfigVersion.cmake
lib/liborvel2.def
lib/liborvel2.dll.a
lib/liborvel2/.debug/libtolvane2.dll.debug
lib/liborvel2/libtolvane2.dll
lib/orvel2.lib
lib/pkgconfig/orvel2.pc"
  have=$(cd "$top" && find . -type f -printf '%P\n' | LC_ALL=C sort)
  if [ "$have" = "$want" ]; then ok "the archive holds exactly its $(echo "$want" | wc -l) files"
  else fail "the archive's files differ:"; diff <(echo "$want") <(echo "$have") || true; fi
  if (cd "$top" && sha256sum --quiet -c SHA256SUMS) && [ "$(wc -l < "$top/SHA256SUMS")" = $(($(echo "$want" | wc -l) - 1)) ]; then
    ok "SHA256SUMS covers every other file and matches"
  else fail "SHA256SUMS does not match the files"; fi

  if cmp -s "$top/README.md" "$root/docs/package-README.md"; then ok "README.md is the archive's own (docs/package-README.md)"
  else fail "README.md is not docs/package-README.md"; fi

  for file in liborvel2.dll ovinfo.exe libtolvane2.dll; do
    "$prefix-nm" "$top/$(place "$file")/.debug/$file.debug" > "$work/$arch-$file.nm" 2>/dev/null || true
  done
  for component in "${components[@]}"; do
    IFS='|' read -r name marker licence <<<"$component"
    section=$(notice_of "$name" 2>/dev/null || true)
    if [ -z "$section" ]; then fail "THIRD-PARTY-NOTICES.txt has no section on $name"; continue; fi
    holders=$(for file in liborvel2.dll ovinfo.exe libtolvane2.dll; do
      if grep -qE -- "$marker" "$work/$arch-$file.nm"; then echo "$(place "$file")/$file"; fi
    done | LC_ALL=C sort)
    named=$(sed -n '2s/^In: //p' <<<"$section" | tr -d ' ' | tr ',' '\n' | LC_ALL=C sort)
    if [ -z "$holders" ]; then fail "no binary holds $name (no symbol matches '$marker')"
    elif [ "$named" != "$holders" ]; then
      fail "the notices say $name is in $(echo $named), the symbols say in $(echo $holders)"
    else
      missing=$(tr ';' '\n' <<<"$licence" | while IFS= read -r text; do
        grep -qF -- "$text" <<<"$section" || echo "$text"; done)
      if [ -n "$missing" ]; then fail "the notice of $name lacks its licence text: $(head -n 1 <<<"$missing")"
      else ok "the notices name $name, in $(echo $named), with its licence"; fi
    fi
  done

  dll=$top/bin/liborvel2.dll
  python3 "$checks" dll-exports "$prefix-objdump" "$dll" "$functions" || failures=$((failures + 1))
  python3 "$checks" def "$top/lib/liborvel2.def" "$functions" || failures=$((failures + 1))
  python3 "$checks" dll-imports "$prefix-objdump" "$dll" || failures=$((failures + 1))
  python3 "$checks" dll-version "$dll" "$version" || failures=$((failures + 1))

  for file in liborvel2.dll ovinfo.exe libtolvane2.dll; do
    sections=$("$prefix-objdump" -h "$top/$(place "$file")/$file")
    if grep -q '\.debug_' <<<"$sections"; then fail "$file carries debug sections (not stripped)"
    elif ! grep -q '\.gnu_debuglink' <<<"$sections"; then fail "$file has no .gnu_debuglink"
    elif [ -n "$("$prefix-nm" "$top/$(place "$file")/$file" 2>/dev/null | head -n 1)" ]; then fail "$file keeps its symbol table"
    else ok "$file is stripped and links its debug file"; fi
  done

  producers=$("$prefix-objdump" --dwarf=info "$top/bin/.debug/liborvel2.dll.debug" | sed -n 's/.*DW_AT_producer *: *//p' | grep 'C++' || true)
  if [ -z "$producers" ]; then fail "the DLL's debug file names no compiled unit"
  elif grep -qv -- ' -O2' <<<"$producers"; then fail "units of the DLL compiled without -O2: $(grep -v -- ' -O2' <<<"$producers" | head -n 1)"
  else ok "the DLL's $(wc -l <<<"$producers") C++ units are compiled with -O2"; fi

  # The binaries are stripped: their debug files name what was linked.
  free_of liborvel2.dll OvFindScreens "$sim_symbols" "the simulated machine or the test hooks"
  # No path of the library prints to a stream: with the static run time, one
  # stream operator brings iostreams and every locale facet in.
  free_of liborvel2.dll OvFindScreens "$stream_symbols" "the C++ streams or locales"
  free_of libtolvane2.dll tolvane_log "$stream_symbols" "the C++ streams or locales"
  # ovinfo.exe runs on the system through the DLL: it writes machine files
  # (dump-machine) but neither reads them nor carries a machine to run on.
  free_of ovinfo.exe ovinfo::run "$sim_symbols\|$machine_reading_symbols" \
    "the simulated machine or of reading machine files"

  # The maps of the build the archive was made from (scripts/package.sh).
  case $arch in i686) build=$root/build/mingw32 ;; *) build=$root/build/mingw64 ;; esac
  size_within "$top/bin/liborvel2.dll" "$dll_bound_kib" "$build/liborvel2.dll.map"
  size_within "$top/lib/liborvel2/libtolvane2.dll" "$dll_bound_kib" \
    "$(find "$build" -name libtolvane2.dll.map 2>/dev/null | head -n 1)"

  imports=$("$prefix-objdump" -p "$top/bin/ovinfo.exe")
  if grep -qi 'DLL Name: liborvel2.dll' <<<"$imports"; then ok "ovinfo.exe imports liborvel2.dll"
  else fail "ovinfo.exe does not import liborvel2.dll"; fi

  # Wine smoke run, from the archive's bin/ as a user runs it.
  "$prefix-gcc-posix" -std=c99 -Wall -Wextra -pedantic -Werror "$root/examples/c-consumer/main.c" \
    -I"$top/include" -L"$top/lib" -lorvel2 -static-libgcc -o "$top/bin/c_consumer.exe"
  cp "$edid" "$top/bin/monitor.bin"
  if (cd "$top/bin" && wine c_consumer.exe monitor.bin > "$work/$arch-consumer.out" 2>&1); then
    ok "the C consumer runs under Wine against the archive's DLL"
  else fail "the C consumer failed under Wine:"; cat "$work/$arch-consumer.out"; fi
  # The logging library is the user's choice: a program beside the archive's
  # DLL logs nothing unasked, and ovinfo --verbose finds it in lib/liborvel2/.
  if grep -q '\[liborvel2\]' "$work/$arch-consumer.out"; then
    fail "the C consumer logs without asking: the DLL found the logging library by itself"
  else ok "a program beside the archive's DLL logs nothing unasked"; fi
  if (cd "$top/bin" && wine ovinfo.exe --verbose screens > /dev/null 2> "$work/$arch-verbose.err") &&
     grep -q '\[liborvel2\] Screen update begin' "$work/$arch-verbose.err"; then
    ok "ovinfo.exe --verbose loads the logging library from lib/liborvel2/"
  else fail "ovinfo.exe --verbose logged nothing:"; cat "$work/$arch-verbose.err"; fi
  if (cd "$top/bin" && wine ovinfo.exe > "$work/$arch-ovinfo.out" 2>&1 &&
      wine ovinfo.exe --json screens > "$work/$arch-ovinfo.json" 2>/dev/null &&
      python3 -c 'import json, sys; json.load(open(sys.argv[1]))' "$work/$arch-ovinfo.json" &&
      wine ovinfo.exe edid monitor.bin >> "$work/$arch-ovinfo.out" 2>&1); then
    ok "ovinfo.exe lists the screens (text and JSON) and decodes an EDID under Wine"
  else fail "ovinfo.exe failed under Wine:"; cat "$work/$arch-ovinfo.out"; fi
  if (cd "$top/bin" && wine ovinfo.exe dump-machine - > "$work/$arch-machine.json" 2>"$work/$arch-machine.err" &&
      python3 -c 'import json, sys; assert json.load(open(sys.argv[1]))["format"] == "orvel2-machine"' "$work/$arch-machine.json"); then
    ok "ovinfo.exe writes a machine file of the system under Wine"
  else fail "ovinfo.exe dump-machine failed under Wine:"; cat "$work/$arch-machine.err"; fi
  if (cd "$top/bin" && wine ovinfo.exe --help > "$work/$arch-help.out" 2>&1) &&
     grep -q '^options:' "$work/$arch-help.out" && ! grep -q -- '--machine' "$work/$arch-help.out"; then
    ok "ovinfo.exe's help offers no --machine"
  else fail "ovinfo.exe --help failed or offers --machine:"; cat "$work/$arch-help.out"; fi

  # MSVC's route, exactly as the README gives it.
  msvc=$work/$arch-msvc
  mkdir -p "$msvc"
  if msvc_consumer "$arch" "$top" "$msvc" > "$msvc/build.log" 2>&1 &&
     (cd "$msvc" && wine msvc_consumer.exe > run.out 2>&1); then
    ok "the MSVC-mode consumer, linked against lib/orvel2.lib alone, gets every value type right under Wine"
  else fail "the MSVC-mode consumer failed:"; cat "$msvc/build.log" "$msvc/run.out" 2>/dev/null | grep -v ':fixme:' | tail -n 30 || true; fi

  # CMake's route: the archive as a prefix, with the MinGW-w64 toolchain.
  consumer=$work/$arch-cmake
  if cmake -S "$root/examples/c-consumer" -B "$consumer" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$prefix.cmake" -DCMAKE_PREFIX_PATH="$top" > "$consumer.log" 2>&1 &&
     cmake --build "$consumer" >> "$consumer.log" 2>&1 && cp "$edid" "$consumer/monitor.bin" &&
     cmp -s "$consumer/liborvel2.dll" "$top/bin/liborvel2.dll" &&
     (cd "$consumer" && wine c_consumer.exe monitor.bin > run.out 2>&1); then
    ok "find_package(orvel2 CONFIG REQUIRED) builds the C consumer from the archive; it runs under Wine beside the DLL of bin/"
  else fail "the CMake consumer failed:"; cat "$consumer.log" "$consumer/run.out" 2>/dev/null | tail -n 30 || true; fi
  for as_msvc in OFF ON; do
    if [ $as_msvc = ON ]; then want_implib=$top/lib/orvel2.lib; else want_implib=$top/lib/liborvel2.dll.a; fi
    said=$(cmake -S "$root/tests/package/implib-choice" -B "$work/$arch-choice-$as_msvc" -DOV_AS_MSVC=$as_msvc \
             -DCMAKE_PREFIX_PATH="$top" -DCMAKE_SIZEOF_VOID_P=$([ $arch = i686 ] && echo 4 || echo 8) 2>&1 || true)
    if grep -qxF -- "-- implib: $want_implib" <<<"$said" && grep -qxF -- "-- dll: $top/bin/liborvel2.dll" <<<"$said"; then
      ok "the CMake package gives $([ $as_msvc = ON ] && echo MSVC || echo MinGW-w64) lib/$(basename "$want_implib") and bin/liborvel2.dll"
    else fail "the CMake package's choice of import library (MSVC $as_msvc):"; echo "$said" | tail -n 5; fi
  done

  # pkg-config's route: the consumer compiles and links with the .pc's flags.
  if flags=$(PKG_CONFIG_LIBDIR="$top/lib/pkgconfig" pkg-config --cflags --libs orvel2) &&
     # shellcheck disable=SC2086
     "$prefix-gcc-posix" -std=c99 -Wall -Wextra -pedantic -Werror "$root/examples/c-consumer/main.c" $flags \
       -static-libgcc -o "$work/$arch-pc-consumer.exe" &&
     grep -qi 'DLL Name: liborvel2.dll' <<<"$("$prefix-objdump" -p "$work/$arch-pc-consumer.exe")"; then
    ok "the C consumer builds with the flags of lib/pkgconfig/orvel2.pc ($flags)"
  else fail "the C consumer does not build with lib/pkgconfig/orvel2.pc"; fi

  status=0
  (cd "$top/bin" && wine ovinfo.exe --machine=- screens < /dev/null > "$work/$arch-refused.out" 2>&1) || status=$?
  if [ "$status" = 2 ] && grep -q -- '--machine is not available in the Windows ovinfo' "$work/$arch-refused.out"; then
    ok "ovinfo.exe refuses --machine (exit code 2) with its message"
  else fail "ovinfo.exe --machine: exit code $status, not 2 with its message:"; cat "$work/$arch-refused.out"; fi
done

if [ "$failures" != 0 ]; then
  echo "check-package.sh: $failures check(s) failed"
  exit 1
fi
echo "check-package.sh: every check holds"
