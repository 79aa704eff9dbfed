#!/usr/bin/env bash
# Runs a command inside a throw-away Wine session: a fresh 64-bit prefix (it
# runs the i686 and the x86_64 programs alike), one long-lived wineserver,
# Wine's services and an Xvfb display. When the command ends, everything the
# session started is stopped and the prefix is deleted.
#
#   scripts/wine-env.sh [--keep] -- COMMAND [ARGS...]
#
# Inside, WINEPREFIX, DISPLAY and OV_WINE_SESSION are set; the cross builds'
# tests (ctest) and scenarios find the session through them. Called inside a
# session already, it runs the command in that one.
set -uo pipefail
. "$(dirname "$(readlink -f "$0")")/wine-lib.sh"

usage() { sed -n '2,12s/^# \{0,1\}//p' "$0"; }

keep=0
while [ $# -gt 0 ]; do
  case $1 in
    --keep) keep=1; shift ;;
    --) shift; break ;;
    -h|--help) usage; exit 0 ;;
    *) break ;;
  esac
done
if [ $# -eq 0 ]; then usage >&2; exit 2; fi

if [ -n "${OV_WINE_SESSION:-}" ] && [ -d "$OV_WINE_SESSION" ]; then
  ov_session_up
  exec "$@"
fi

for tool in wine wineserver wineboot Xvfb; do
  if ! command -v "$tool" >/dev/null; then
    ov_log "$tool is missing: run scripts/install-deps.sh"
    exit 127
  fi
done

session=$(mktemp -d "${TMPDIR:-/tmp}/ov-wine.XXXXXX")
export OV_WINE_SESSION=$session
export WINEPREFIX=$session/prefix
export WINEARCH=win64
ov_wine_defaults
xvfb_pid=

cleanup() {
  trap - EXIT INT TERM HUP
  ov_wine_stop
  ov_stop_x "$xvfb_pid"
  if [ "$keep" = 1 ]; then
    ov_log "session kept in $session"
  else
    rm -rf "$session"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

ov_start_x xvfb "$session" || exit 1
xvfb_pid=$ov_x_pid
export DISPLAY=$ov_x_display
export OV_WINE_DEFAULT_DISPLAY=$DISPLAY

start=$SECONDS
if ! wineboot -i </dev/null >"$session/wineboot.log" 2>&1; then
  ov_log "wineboot failed:"
  tail -n 20 "$session/wineboot.log" >&2
  exit 1
fi
wineserver -w
ov_save_pristine
ov_wine_start
ov_session_mark up
ov_log "prefix ready in $((SECONDS - start)) s (display $DISPLAY)"

"$@"
