#!/usr/bin/env bash
# Runs OvFindScreens / OvReleaseScreens cycles of liborvel2.so (the shipped
# build, RelWithDebInfo, in build/bench) without a display and against a
# fresh Xvfb, and fails when the heap in use or the open descriptors grow
# between the end of a warm-up and the end of the run.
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
trap 'ov_stop_x "$x_pid"; rm -rf "$work"' EXIT
ov_start_x xvfb "$work"
x_pid=$ov_x_pid
echo "== against Xvfb $ov_x_display"
WAYLAND_DISPLAY= DISPLAY=$ov_x_display "$program" "$cycles"
