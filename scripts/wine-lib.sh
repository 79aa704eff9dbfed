# Functions shared by wine-env.sh and wine-scenario.sh (sourced, not run).
#
# A session is a directory holding a throw-away Wine prefix, a pristine copy
# of what tests may change in it (registry hives, colour directories), and the
# logs of the X servers started for it.

ov_scripts_dir=$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")
ov_source_dir=$(dirname "$ov_scripts_dir")

ov_log() { printf 'wine-env: %s\n' "$*" >&2; }

ov_wine_defaults() {
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree=d;mshtml=d"
}

# The Xorg binary itself, not the wrapper that insists on a console.
ov_xorg_binary() {
  local b
  for b in /usr/lib/xorg/Xorg /usr/libexec/Xorg; do
    [ -x "$b" ] && { echo "$b"; return 0; }
  done
  command -v Xorg
}

# ov_start_x KIND DIR: starts an X server of KIND (xvfb, xorg-dummy, or
# xephyr: nested in the server that $DISPLAY names, and unlike the others
# able to rotate) on a free display; sets ov_x_pid and ov_x_display. Logs go
# to DIR.
ov_start_x() {
  local kind=$1 dir=$2 fdfile i
  fdfile=$dir/$kind.$$.display
  : >"$fdfile"
  case $kind in
    xvfb)
      Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset \
        3>"$fdfile" </dev/null >"$dir/xvfb.$$.log" 2>&1 &
      ;;
    xorg-dummy)
      "$(ov_xorg_binary)" -displayfd 3 -noreset -nolisten tcp -novtswitch -keeptty \
        -config "$ov_source_dir/cmake/xorg-dummy.conf" -logfile "$dir/xorg.$$.log" \
        3>"$fdfile" </dev/null >"$dir/xorg.$$.out" 2>&1 &
      ;;
    xephyr)
      Xephyr -displayfd 3 -screen 1920x1080x24 -nolisten tcp -noreset \
        3>"$fdfile" </dev/null >"$dir/xephyr.$$.log" 2>&1 &
      ;;
    *)
      ov_log "unknown display kind '$kind'"
      return 1
      ;;
  esac
  ov_x_pid=$!
  # Stopped by ov_stop_x, never waited for by the shell.
  disown "$ov_x_pid" 2>/dev/null
  for i in $(seq 200); do
    if grep -q '^[0-9]' "$fdfile" 2>/dev/null; then
      ov_x_display=:$(head -n1 "$fdfile")
      rm -f "$fdfile"
      return 0
    fi
    kill -0 "$ov_x_pid" 2>/dev/null || break
    sleep 0.1
  done
  ov_log "the $kind X server did not start (logs in $dir)"
  kill "$ov_x_pid" 2>/dev/null
  ov_x_pid=
  return 1
}

# ov_scenario_x DIR: a scenario's own X server (ov_start_x of its kind, logs
# in DIR) with the scenario's X set-up run against it, then a full query,
# which makes the server probe its outputs (Wine, for one, misses an output
# just turned on otherwise). Sets x_pid, exports DISPLAY.
ov_scenario_x() {
  ov_start_x "$ov_scenario_display" "$1" || return 1
  x_pid=$ov_x_pid
  export DISPLAY=$ov_x_display
  if ! ov_scenario_xsetup; then
    ov_log "scenario $ov_scenario_name: the X set-up failed"
    return 1
  fi
  xrandr -q >/dev/null 2>&1
}

# ov_scenario_result RC LOG: a scenario's exit status from its test
# program's status and output: a run in which no test passed (all skipped,
# or none matched the filter) fails too.
ov_scenario_result() {
  local rc=$1 log=$2 passed
  passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p' "$log" | tail -n1)
  if [ "$rc" -eq 0 ] && [ "${passed:-0}" -eq 0 ]; then
    ov_log "scenario $ov_scenario_name: no test matching '$ov_scenario_filter' ran (all skipped or none found)"
    rc=1
  fi
  return "$rc"
}

# ov_stop_pid PID: SIGCONT (a test may have stopped it), SIGTERM, then
# SIGKILL when it is still there after 5 s.
ov_stop_pid() {
  local pid=$1 i
  [ -n "$pid" ] || return 0
  kill -CONT "$pid" 2>/dev/null || true
  kill "$pid" 2>/dev/null || return 0
  for i in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null
  return 0
}

# ov_stop_x PID: stops an X server started by ov_start_x.
ov_stop_x() { ov_stop_pid "$1"; }

# The prefix's server: one long-lived server (every program would otherwise
# pay for starting its own), then Wine's services and its desktop, started
# here with stdio on /dev/null so that they never hold a test's output open.
# Asking for the desktop window waits until the desktop process has read the
# X display's outputs; a test started earlier could see the previous ones.
ov_wine_start() {
  wineserver -p </dev/null >/dev/null 2>&1
  wine cmd /c exit </dev/null >/dev/null 2>&1
  wine rundll32 user32.dll,GetDesktopWindow </dev/null >/dev/null 2>&1
}

# The session's state: up, scenario (a scenario's own server runs) or down.
# A scenario leaves the server down (the next scenario would stop it anyway);
# the next plain program brings it back up on the session's display.
ov_session_mark() { echo "$1" >"$OV_WINE_SESSION/state"; }

ov_session_up() {
  [ "$(cat "$OV_WINE_SESSION/state" 2>/dev/null)" = down ] || return 0
  (
    flock 9
    if [ "$(cat "$OV_WINE_SESSION/state" 2>/dev/null)" = down ]; then
      export DISPLAY=$OV_WINE_DEFAULT_DISPLAY
      ov_wine_start 9>&-
      ov_session_mark up
    fi
  ) 9>"$OV_WINE_SESSION/lock"
}

ov_wine_stop() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}

ov_color_dirs=(drive_c/windows/system32/spool/drivers/color
               drive_c/windows/syswow64/spool/drivers/color)

# Saves what scenarios may change; the server must be stopped (hives flushed).
ov_save_pristine() {
  local p=$OV_WINE_SESSION/pristine d
  rm -rf "$p"
  mkdir -p "$p"
  cp -p "$WINEPREFIX"/*.reg "$p"/
  for d in "${ov_color_dirs[@]}"; do
    if [ -d "$WINEPREFIX/$d" ]; then
      mkdir -p "$p/$d"
      cp -a "$WINEPREFIX/$d/." "$p/$d/"
    fi
  done
}

# Puts the prefix back as ov_save_pristine found it; the server must be stopped.
ov_restore_pristine() {
  local p=$OV_WINE_SESSION/pristine d
  [ -d "$p" ] || return 0
  cp -p "$p"/*.reg "$WINEPREFIX"/
  for d in "${ov_color_dirs[@]}"; do
    rm -rf "${WINEPREFIX:?}/$d"
    if [ -d "$p/$d" ]; then
      mkdir -p "$WINEPREFIX/$d"
      cp -a "$p/$d/." "$WINEPREFIX/$d/"
    fi
  done
}

# ov_wine_run ARGS...: runs wine ARGS. Under a heavy load Wine's start-up
# now and then fails before the program has run ("ShellExecuteEx failed:
# Internal error"); such a start is tried again, twice at most. Whatever the
# program itself answers is passed on as it is.
ov_wine_run() {
  local err rc attempt
  err=$(mktemp "${TMPDIR:-/tmp}/ov-wine-start.XXXXXX")
  for attempt in 1 2 3; do
    wine "$@" 2> >(tee "$err" >&2)
    rc=$?
    wait $! 2>/dev/null
    if [ "$rc" != 0 ] && [ "$attempt" != 3 ] && grep -q 'ShellExecuteEx failed' "$err"; then
      ov_log "Wine could not start $1 (attempt $attempt); starting it again"
      continue
    fi
    break
  done
  rm -f "$err"
  return "$rc"
}
