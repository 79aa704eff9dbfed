#!/usr/bin/env bash
# Runs one X11 scenario (declared with ov_x11_scenario in tests/x11/x11.cmake):
# a fresh X server of the scenario's kind, its set-up commands, then
#   1. unless the scenario says otherwise, the comparison of
#      `ovinfo --json screens` with what xrandr --verbose, xrdb -query and
#      xdpyinfo say of the same server (tests/x11/compare_xrandr.py);
#   2. the scenario's tests, with OV_X11_SCENARIO naming the scenario,
#      OV_X11_SERVER_PID the server's process, OV_OVINFO the tool,
#      XDG_CACHE_HOME a fresh directory, and the logging library's folder
#      (OV_LOGGING_DIR) on the library path.
# A scenario marked COLORD gets colord on a private system bus
# (scripts/colord-bus.sh; OV_COLORD_PID and OV_BUS_PID name their
# processes); every other scenario a system bus address that reaches
# nothing, so that no test meets the machine's own colord.
# The server (and the Xvfb that hosts a nested Xephyr) is stopped afterwards.
#
#   scripts/x11-scenario.sh SCENARIO_FILE TEST_PROGRAM OVINFO
set -uo pipefail
scripts_dir=$(dirname "$(readlink -f "$0")")
. "$scripts_dir/wine-lib.sh"
. "$scripts_dir/colord-bus.sh"
ov_log() { printf 'x11-scenario: %s\n' "$*" >&2; }

if [ $# -ne 3 ]; then
  sed -n '2,12s/^# \{0,1\}//p' "$0" >&2
  exit 2
fi
scenario_file=$1
program=$2
ovinfo=$3
. "$scenario_file"

work=$(mktemp -d "${TMPDIR:-/tmp}/ov-x11.XXXXXX")
host_pid= x_pid=
finish() {
  trap - EXIT INT TERM HUP
  ov_stop_colord
  ov_stop_x "$x_pid"
  ov_stop_x "$host_pid"
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

unset DISPLAY
if [ "$ov_scenario_display" = xephyr ]; then
  ov_start_x xvfb "$work" || exit 1
  host_pid=$ov_x_pid
  export DISPLAY=$ov_x_display
fi
ov_scenario_x "$work" || exit 1
if [ "${ov_scenario_colord:-0}" = 1 ]; then
  ov_start_colord "$work" || exit 1
else
  export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/no-system-bus
fi

rc=0
if [ "$ov_scenario_compare" = 1 ]; then
  python3 "$ov_source_dir/tests/x11/compare_xrandr.py" "$ovinfo" || rc=1
fi

mkdir -p "$work/cache"
log=$work/tests.log
OV_X11_SCENARIO=$ov_scenario_name OV_X11_SERVER_PID=$x_pid OV_COLORD_PID=${ov_colord_pid:-} \
  OV_BUS_PID=${ov_bus_pid:-} XDG_CACHE_HOME=$work/cache OV_OVINFO=$ovinfo \
  LD_LIBRARY_PATH=${OV_LOGGING_DIR:-}${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH} \
  "$program" --gtest_filter="$ov_scenario_filter" </dev/null 2>&1 | tee "$log"
ov_scenario_result "${PIPESTATUS[0]}" "$log" || rc=1
exit "$rc"
