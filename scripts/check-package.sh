#!/usr/bin/env bash
# Checks release archives made by scripts/package.sh and runs what they hold
# under Wine, so that the files tested are the files shipped:
#   - the archive holds exactly its files, each with its SHA-256, and its
#     own README (docs/package-README.md);
#   - THIRD-PARTY-NOTICES.txt names each component that the binaries link
#     statically (Little CMS, the MinGW-w64 run time, the GCC run-time
#     libraries) with exactly the binaries whose symbols hold it, and carries
#     its licence text;
#   - the DLL exports exactly the interface functions kept by hand in
#     tests/interface-functions.txt, so does the .def file; the DLL imports no
#     run-time DLL of the compiler and carries its version;
#   - the DLL, ovinfo.exe and the logging library are stripped, with a
#     .gnu_debuglink to their debug files; the library's code was compiled
#     with -O2; nothing of the simulated machine is in the DLL or in
#     ovinfo.exe, nor the reading of machine files in ovinfo.exe;
#   - ovinfo.exe imports liborvel2.dll;
#   - under Wine: the C consumer (examples/c-consumer), compiled against the
#     archive's header and import library, runs beside the archive's DLLs,
#     and so does the archive's ovinfo.exe (screens, edid, dump-machine; it
#     refuses --machine, and its help offers none).
#
#   scripts/check-package.sh ARCHIVE...     (inside scripts/wine-env.sh)
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
[ $# -gt 0 ] || { sed -n '2,23s/^# \{0,1\}//p' "$0"; exit 2; }
command -v wine >/dev/null || { echo "check-package.sh: wine is needed (run inside scripts/wine-env.sh)" >&2; exit 1; }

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
machine_reading_symbols='ov::machine_file::load\|ov::machine_file::MachineFileError\|ov::machine_file::(anonymous namespace)::Loader\|kEmbeddedMachine'

# What the binaries link statically, as the notices name it: the heading's
# start, a symbol (nm) that only its code defines, and lines of its licence
# text (separated by ;).
components=(
  "Little CMS| [Tt] _?cmsCreateContext$|Copyright (c) 1998-;Permission is hereby granted, free of charge, to any person obtaining"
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

# free_of FILE KNOWN PATTERN WHAT: the symbols of bin/FILE's debug file hold
# KNOWN (so that they were read at all) and nothing that PATTERN matches.
free_of() {
  local symbols count
  symbols=$("$prefix-nm" -C "$top/bin/.debug/$1.debug" 2>/dev/null || true)
  count=$(grep -c -- "$3" <<<"$symbols" || true)
  if ! grep -q -- "$2" <<<"$symbols"; then fail "the debug file of $1 names no $2"
  elif [ "$count" != 0 ]; then
    fail "$1 holds $count symbols of $4, such as:"; grep -- "$3" <<<"$symbols" | head -n 3
  else ok "nothing of $4 is in $1"; fi
}

for archive in "$@"; do
  archive=$(readlink -f "$archive")
  base=$(basename "$archive" .zip)
  case $base in
    *-windows-i686) arch=i686 ;;
    *-windows-x86_64) arch=x86_64 ;;
    *) echo "check-package.sh: $archive is not a liborvel2 Windows archive" >&2; exit 2 ;;
  esac
  prefix=$arch-w64-mingw32
  echo "==== $base"
  dir=$work/$arch
  mkdir -p "$dir"
  (cd "$dir" && unzip -q "$archive")
  top=$dir/$base
  [ -d "$top" ] || { fail "$base: no top directory $base/"; continue; }

  want="LICENSE
README.md
SHA256SUMS
THIRD-PARTY-NOTICES.txt
bin/.debug/liborvel2.dll.debug
bin/.debug/libtolvane2.dll.debug
bin/.debug/ovinfo.exe.debug
bin/liborvel2.dll
bin/libtolvane2.dll
bin/ovinfo.exe
include/orvel2.h
lib/liborvel2.def
lib/liborvel2.dll.a"
  have=$(cd "$top" && find . -type f -printf '%P\n' | LC_ALL=C sort)
  if [ "$have" = "$want" ]; then ok "the archive holds exactly its $(echo "$want" | wc -l) files"
  else fail "the archive's files differ:"; diff <(echo "$want") <(echo "$have") || true; fi
  if (cd "$top" && sha256sum --quiet -c SHA256SUMS) && [ "$(wc -l < "$top/SHA256SUMS")" = $(($(echo "$want" | wc -l) - 1)) ]; then
    ok "SHA256SUMS covers every other file and matches"
  else fail "SHA256SUMS does not match the files"; fi

  if cmp -s "$top/README.md" "$root/docs/package-README.md"; then ok "README.md is the archive's own (docs/package-README.md)"
  else fail "README.md is not docs/package-README.md"; fi

  for file in liborvel2.dll ovinfo.exe libtolvane2.dll; do
    "$prefix-nm" "$top/bin/.debug/$file.debug" > "$work/$arch-$file.nm" 2>/dev/null || true
  done
  for component in "${components[@]}"; do
    IFS='|' read -r name marker licence <<<"$component"
    section=$(notice_of "$name" 2>/dev/null || true)
    if [ -z "$section" ]; then fail "THIRD-PARTY-NOTICES.txt has no section on $name"; continue; fi
    holders=$(for file in liborvel2.dll ovinfo.exe libtolvane2.dll; do
      if grep -qE -- "$marker" "$work/$arch-$file.nm"; then echo "bin/$file"; fi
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
    sections=$("$prefix-objdump" -h "$top/bin/$file")
    if grep -q '\.debug_' <<<"$sections"; then fail "$file carries debug sections (not stripped)"
    elif ! grep -q '\.gnu_debuglink' <<<"$sections"; then fail "$file has no .gnu_debuglink"
    elif [ -n "$("$prefix-nm" "$top/bin/$file" 2>/dev/null | head -n 1)" ]; then fail "$file keeps its symbol table"
    else ok "$file is stripped and links its debug file"; fi
  done

  producers=$("$prefix-objdump" --dwarf=info "$top/bin/.debug/liborvel2.dll.debug" | sed -n 's/.*DW_AT_producer *: *//p' | grep 'C++' || true)
  if [ -z "$producers" ]; then fail "the DLL's debug file names no compiled unit"
  elif grep -qv -- ' -O2' <<<"$producers"; then fail "units of the DLL compiled without -O2: $(grep -v -- ' -O2' <<<"$producers" | head -n 1)"
  else ok "the DLL's $(wc -l <<<"$producers") C++ units are compiled with -O2"; fi

  # The binaries are stripped: their debug files name what was linked.
  free_of liborvel2.dll OvFindScreens "$sim_symbols" "the simulated machine or the test hooks"
  # ovinfo.exe runs on the system through the DLL: it writes machine files
  # (dump-machine) but neither reads them nor carries a machine to run on.
  free_of ovinfo.exe ovinfo::run "$sim_symbols\|$machine_reading_symbols" \
    "the simulated machine or of reading machine files"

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
