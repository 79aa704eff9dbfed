#!/usr/bin/env bash
# CMake's emulator for the cross builds: runs a Windows program under Wine.
# Inside a session of wine-env.sh it only execs wine. Called on its own (a
# test run by hand with plain ctest) it opens a private session for this one
# program, one at a time: that works, but costs a new prefix per program, so
# run ctest inside scripts/wine-env.sh instead.
if [ -n "${OV_WINE_SESSION:-}" ] && [ -d "$OV_WINE_SESSION" ]; then
  . "$(dirname "$(readlink -f "$0")")/wine-lib.sh"
  ov_session_up
  ov_wine_run "$@"
  exit $?
fi
echo "wine-exec: no Wine session; opening one for this program (use scripts/wine-env.sh -- ctest ...)" >&2
exec flock "${TMPDIR:-/tmp}/ov-wine-exec.lock" \
  "$(dirname "$(readlink -f "$0")")/wine-env.sh" -- wine "$@"
