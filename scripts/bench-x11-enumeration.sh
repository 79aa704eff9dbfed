#!/usr/bin/env bash
# The X11 enumeration of the shipped liborvel2.so (RelWithDebInfo, in
# build/bench) on Xorg with the dummy driver, with 1, 4 and 16 outputs lit:
#   - requests and round trips per enumeration, counted by a proxy
#     (tests/x11/hostile_proxy.py), on a new connection and on an open one;
#   - the time of an enumeration on an open connection beside a raw XCB
#     client that pipelines every request (bench/x11/bench_x11_enumeration.cpp),
#     on the local socket and through the proxy adding 1 ms each way.
# Goals: 4 round trips on a new connection, 3 on an open one, at every
# output count; time at most 1.3 x the pipelined client. Exit status 1 when
# a goal is missed (not with --smoke: one output, a few rounds, printed only).
#
#   scripts/bench-x11-enumeration.sh [--smoke] [ROUNDS]   (default 40)
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
. scripts/wine-lib.sh
smoke=0
[ "${1:-}" = --smoke ] && { smoke=1; shift; }
rounds=${1:-40}
[ $smoke = 1 ] && rounds=3

gen=()
command -v ninja >/dev/null && gen=(-G Ninja)
cmake -S . -B build/bench "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOV_BENCH=ON -DOV_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench --target ov_bench_x11_enumeration tolvane2 -j "$(nproc)" >/dev/null
program=build/bench/bench/ov_bench_x11_enumeration
proxy=tests/x11/hostile_proxy.py

work=$(mktemp -d "${TMPDIR:-/tmp}/ov-bench-x11e.XXXXXX")
x_pid= proxy_pid=
finish() {
  [ -n "$proxy_pid" ] && kill "$proxy_pid" 2>/dev/null
  ov_stop_x "$x_pid"
  rm -rf "$work"
}
trap finish EXIT
ov_start_x xorg-dummy "$work"
x_pid=$ov_x_pid
export DISPLAY=$ov_x_display

# start_proxy DELAY_MS: a counting proxy to the server; sets proxy_display.
start_proxy() {
  : >"$work/stats"
  python3 "$proxy" --upstream "$ov_x_display" --delay-ms "$1" --stats "$work/stats" >"$work/proxy.out" &
  proxy_pid=$!
  for _ in $(seq 100); do
    grep -q '^display ' "$work/proxy.out" 2>/dev/null && break
    sleep 0.05
  done
  proxy_display=$(sed -n 's/^display //p' "$work/proxy.out")
}
stop_proxy() { kill "$proxy_pid" 2>/dev/null; wait "$proxy_pid" 2>/dev/null || true; proxy_pid=; }

# light N: outputs DUMMY0 .. DUMMY(N-1) on, mirroring DUMMY0.
light() {
  local i
  for i in $(seq 1 $(($1 - 1))); do
    xrandr --addmode "DUMMY$i" 1920x1080 2>/dev/null || true
    xrandr --output "DUMMY$i" --mode 1920x1080 --same-as DUMMY0
  done
  xrandr -q >/dev/null
}

counts=(1 4 16)
[ $smoke = 1 ] && counts=(1)
results=$work/results
: >"$results"
for n in "${counts[@]}"; do
  light "$n"
  # Round trips and requests: one enumeration on a new connection, then
  # two on one (the second on the open connection).
  counted() {
    start_proxy 0
    DISPLAY=$proxy_display "$program" "$1" >/dev/null
    stop_proxy
    awk '$1 == "turn" { t++ } { r += $2 } END { print t + 0, r + 0 }' "$work/stats"
  }
  read -r cold_trips cold_requests < <(counted once)
  read -r both_trips both_requests < <(counted twice)
  warm_trips=$((both_trips - cold_trips)) warm_requests=$((both_requests - cold_requests))
  for path in local 1ms; do
    if [ $path = local ]; then
      lib=$("$program" library "$rounds" 2>/dev/null)
      raw=$("$program" floor "$rounds" 2>/dev/null)
    else
      start_proxy 1
      lib=$(DISPLAY=$proxy_display "$program" library "$rounds" 2>/dev/null)
      raw=$(DISPLAY=$proxy_display "$program" floor "$rounds" 2>/dev/null)
      stop_proxy
    fi
    echo "$n $path $cold_trips $cold_requests $warm_trips $warm_requests $lib $raw" >>"$results"
  done
done

python3 - "$smoke" "$results" <<'PY'
import sys
smoke, path = sys.argv[1] == "1", sys.argv[2]
ok = True
print("| outputs | path | round trips new / open | requests new / open | library us (min, median) | pipelined client us (min, median) | ratio of mins | goals |")
print("|---|---|---|---|---|---|---|---|")
for line in open(path):
    n, where, ct, cr, wt, wr, lmin, lmed, rmin, rmed = line.split()
    ratio = float(lmin) / float(rmin)
    good = int(ct) == 4 and int(wt) == 3 and ratio <= 1.3
    ok = ok and good
    print("| %s | %s | %s / %s | %s / %s | %s, %s | %s, %s | %.2f | %s |" % (
        n, "local socket" if where == "local" else "+1 ms each way", ct, wt, cr, wr, lmin, lmed, rmin, rmed, ratio,
        "met" if good else "MISSED"))
if not ok and not smoke:
    sys.exit(1)
PY
