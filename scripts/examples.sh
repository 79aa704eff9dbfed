#!/usr/bin/env bash
# Installs liborvel2 into temporary prefixes and builds and runs the examples
# against the installed package, as a user would:
#   - natively: the installed ovinfo with the terms of the example EDIDs it
#     carries, the C consumer through find_package(orvel2) and through
#     pkg-config, and the Python ctypes example against liborvel2.so;
#   - for Windows (i686): the C consumer cross-built through
#     find_package(orvel2) and run under Wine beside the installed DLL.
#
#   scripts/examples.sh [--native-only]
#
# Exits non-zero when a step fails.
set -euo pipefail

root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
native_only=0
[ "${1:-}" = "--native-only" ] && native_only=1
jobs=$(nproc 2>/dev/null || echo 2)
work=$(mktemp -d "${TMPDIR:-/tmp}/ov-examples.XXXXXX")
trap 'rm -rf "$work"' EXIT

log() { printf 'examples: %s\n' "$*" >&2; }
edid=$root/examples/edid/nec-pa272w.bin

# Installs from the project's preset build (build/native, build/mingw32) when
# one is configured, building only what is installed; else from a build of
# its own without tests. OV_EXAMPLES_FRESH=1 always builds afresh.
build_and_install() { # preset prefix [cmake args...]
  local preset=$1 prefix=$2 build
  shift 2
  build=$root/build/$preset
  if [ "${OV_EXAMPLES_FRESH:-0}" = 1 ] || [ ! -f "$build/CMakeCache.txt" ]; then
    build=$work/$preset
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOV_BUILD_TESTS=OFF "$@" >"$build.log" 2>&1 ||
      { tail -n 30 "$build.log" >&2; return 1; }
  fi
  local logfile=$work/$preset-install.log
  cmake --build "$build" -j "$jobs" --target orvel2 ovinfo tolvane2 >"$logfile" 2>&1 ||
    { tail -n 30 "$logfile" >&2; return 1; }
  cmake --install "$build" --prefix "$prefix" >>"$logfile" 2>&1 || { tail -n 30 "$logfile" >&2; return 1; }
}

log "native: building and installing into a temporary prefix"
build_and_install native "$work/prefix"

# ovinfo carries its default machine's EDIDs: their terms go where it goes.
[ -s "$work/prefix/share/doc/liborvel2/EXAMPLE-EDIDS-LICENSE.md" ] && [ -x "$work/prefix/bin/ovinfo" ] ||
  { log "native: the install lacks ovinfo or the example EDIDs' terms (share/doc/liborvel2/EXAMPLE-EDIDS-LICENSE.md)"; exit 1; }

log "native: C consumer through find_package(orvel2)"
cmake -S "$root/examples/c-consumer" -B "$work/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/consumer" >/dev/null
"$work/consumer/c_consumer" "$edid"

log "native: C consumer on an X server (a screen named by its output, never (null))"
. "$root/scripts/wine-lib.sh"
ov_start_x xvfb "$work"
x_pid=$ov_x_pid
trap 'ov_stop_x "$x_pid"; rm -rf "$work"' EXIT
consumer_out=$(DISPLAY=$ov_x_display "$work/consumer/c_consumer" "$edid")
ov_stop_x "$x_pid"
if ! grep -q '^  0: screen at 0,0 1920x1080' <<<"$consumer_out" || grep -q '(null)' <<<"$consumer_out"; then
  printf '%s\n' "$consumer_out" >&2
  log "the C consumer does not name the X server's screen"
  exit 1
fi

log "native: C consumer through pkg-config"
export PKG_CONFIG_PATH=$work/prefix/lib/pkgconfig
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -pedantic -Werror "$root/examples/c-consumer/main.c" -o "$work/consumer-pc" \
  $(pkg-config --cflags --libs orvel2)
LD_LIBRARY_PATH=$work/prefix/lib "$work/consumer-pc" "$edid" >/dev/null

log "native: Python ctypes example"
python3 "$root/examples/python/orvel2_example.py" --lib "$work/prefix/lib/liborvel2.so" "$edid"

log "native: installed ovinfo"
"$work/prefix/bin/ovinfo" --machine "$root/examples/machines/two-monitors.json" screens >/dev/null

if [ "$native_only" = 1 ]; then
  log "done (native only)"
  exit 0
fi
if ! command -v wine >/dev/null || ! command -v i686-w64-mingw32-gcc-posix >/dev/null; then
  log "wine or the MinGW-w64 compilers are missing: run scripts/install-deps.sh"
  exit 1
fi

log "windows: building and installing the i686 DLL"
build_and_install mingw32 "$work/win-prefix" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-w64-mingw32.cmake"

log "windows: C consumer through find_package(orvel2)"
cmake -S "$root/examples/c-consumer" -B "$work/win-consumer" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-w64-mingw32.cmake" -DCMAKE_PREFIX_PATH="$work/win-prefix" >/dev/null
cmake --build "$work/win-consumer" >/dev/null
# A Windows program finds its DLLs beside itself.
cp "$work/win-prefix/bin/liborvel2.dll" "$work/win-consumer/"
cp "$edid" "$work/win-consumer/monitor.bin"

log "windows: running the C consumer under Wine"
(cd "$work/win-consumer" && "$root/scripts/wine-env.sh" -- wine c_consumer.exe monitor.bin)
log "done"
