#!/usr/bin/env bash
# Builds the native tool and runs ovinfo with the given arguments, e.g.
#
#   scripts/run.sh edid FILE...        decode EDID files and print their fields
#   scripts/run.sh --help              everything ovinfo does
#
# Installs the Debian packages it needs first (scripts/install-deps.sh).
# It builds what `cmake --install build/native` installs (the library, ovinfo
# and the logging library). Build output goes to a log; only ovinfo's own
# output reaches the terminal.
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)

if [ ! -f "$root/tools/ovinfo/CMakeLists.txt" ]; then
  echo "run.sh: this checkout has no ovinfo tool (tools/ovinfo) yet" >&2
  exit 1
fi

bash "$root/scripts/install-deps.sh"

log=$root/build/run-build.log
mkdir -p "$root/build"
if ! (cd "$root" && cmake --preset native >"$log" 2>&1 &&
      cmake --build --preset native -j "$(nproc)" --target orvel2 ovinfo tolvane2 >>"$log" 2>&1); then
  echo "run.sh: building ovinfo failed; the end of $log:" >&2
  tail -n 30 "$log" >&2
  exit 1
fi

tool=$(find "$root/build/native" -type f -name ovinfo -perm -u+x | head -n 1)
if [ -z "$tool" ]; then
  echo "run.sh: the build made no ovinfo program" >&2
  exit 1
fi
# Run from the caller's directory, so relative file names work.
exec "$tool" "$@"
