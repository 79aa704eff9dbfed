#!/usr/bin/env bash
# Runs one Wine scenario (declared with ov_wine_scenario) in the current Wine
# session: the test program meets a fresh X server of the scenario's kind and
# a prefix as it was when the session began, plus what the scenario's set-up
# changes. Afterwards its X server is stopped and the prefix put back, so
# scenarios cannot affect one another or the plain tests; the session's own
# server restarts on the session's display when the next program needs it.
#
#   scripts/wine-scenario.sh SCENARIO_FILE TEST_PROGRAM
set -uo pipefail
scripts_dir=$(dirname "$(readlink -f "$0")")
. "$scripts_dir/wine-lib.sh"

if [ $# -ne 2 ]; then
  sed -n '2,8s/^# \{0,1\}//p' "$0" >&2
  exit 2
fi
scenario_file=$1
program=$2

if [ -z "${OV_WINE_SESSION:-}" ] || [ ! -d "$OV_WINE_SESSION" ]; then
  exec "$scripts_dir/wine-env.sh" -- "$0" "$@"
fi

. "$scenario_file"

x_pid=
restored=0
put_back() {
  trap - EXIT INT TERM HUP
  [ "$restored" = 1 ] && return
  restored=1
  ov_wine_stop
  ov_stop_x "$x_pid"
  ov_restore_pristine
  ov_session_mark down
}
trap put_back EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

ov_session_mark down
ov_wine_stop
ov_restore_pristine
# The X set-up comes first: Wine reads the display configuration when its
# session starts.
ov_scenario_x "$OV_WINE_SESSION" || exit 1
ov_wine_start
ov_session_mark scenario
if ! ov_scenario_setup; then
  ov_log "scenario $ov_scenario_name: the set-up failed"
  exit 1
fi

log=$OV_WINE_SESSION/scenario.$$.log
OV_WINE_SCENARIO=$ov_scenario_name ov_wine_run "$program" --gtest_filter="$ov_scenario_filter" \
  </dev/null 2>&1 | tee "$log"
ov_scenario_result "${PIPESTATUS[0]}" "$log"
rc=$?
rm -f "$log"
exit "$rc"
