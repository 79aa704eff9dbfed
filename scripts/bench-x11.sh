#!/usr/bin/env bash
# Runs OvFindScreens / OvReleaseScreens cycles of liborvel2.so (the shipped
# build, RelWithDebInfo, in build/bench) without a display, against a fresh
# Xvfb and against a fresh Weston headless, and fails when the heap in use or
# the open descriptors grow between the end of a warm-up and the end of the
# run.
#
#   scripts/bench-x11.sh [CYCLES]      (default 100000)
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
. scripts/wine-lib.sh
cycles=${1:-100000}

gen=()
command -v ninja >/dev/null && gen=(-G Ninja)
cmake -S . -B build/bench "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOV_BENCH=ON -DOV_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench --target ov_bench_x11_cycles -j "$(nproc)"
program=build/bench/bench/ov_bench_x11_cycles

echo "== without a display"
env -u DISPLAY -u WAYLAND_DISPLAY "$program" "$cycles"

work=$(mktemp -d "${TMPDIR:-/tmp}/ov-bench-x11.XXXXXX")
x_pid=
weston_pid=
stop_weston() {
  [ -n "$weston_pid" ] || return 0
  kill "$weston_pid" 2>/dev/null || true
  wait "$weston_pid" 2>/dev/null || true
}
trap 'ov_stop_x "$x_pid"; stop_weston; rm -rf "$work"' EXIT
ov_start_x xvfb "$work"
x_pid=$ov_x_pid
echo "== against Xvfb $ov_x_display"
WAYLAND_DISPLAY= DISPLAY=$ov_x_display "$program" "$cycles"

# A compositor of its own (no shell or keyboard clients), in a private
# runtime folder; each cycle connects anew.
mkdir -m 700 "$work/runtime"
printf '[core]\nshell=fullscreen-shell.so\n[input-method]\npath=\n' >"$work/weston.ini"
XDG_RUNTIME_DIR=$work/runtime weston --backend=headless-backend.so --socket=wl-bench --width=1920 --height=1080 \
  --config="$work/weston.ini" --log="$work/weston.log" >/dev/null 2>&1 &
weston_pid=$!
for _ in $(seq 100); do [ -S "$work/runtime/wl-bench" ] && break; sleep 0.1; done
[ -S "$work/runtime/wl-bench" ] || { echo "Weston did not start"; cat "$work/weston.log"; exit 1; }
echo "== against Weston headless"
env -u DISPLAY XDG_RUNTIME_DIR="$work/runtime" WAYLAND_DISPLAY=wl-bench "$program" "$cycles"
