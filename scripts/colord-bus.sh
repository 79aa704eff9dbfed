# Functions (sourced) that start colord on a private system bus for a test:
#   ov_start_colord DIR   a dbus-daemon of the system kind with its own
#                         configuration and socket in DIR, exported as
#                         DBUS_SYSTEM_BUS_ADDRESS, and /usr/libexec/colord on
#                         it, in a mount namespace of its own where
#                         /var/lib/colord is a fresh folder of DIR (so the
#                         machine's colord state is never read or written);
#                         waits until colord answers. Sets ov_bus_pid and
#                         ov_colord_pid.
#   ov_stop_colord        stops both (either may be gone already), with
#                         ov_stop_pid of scripts/wine-lib.sh, sourced first.
# colord answers root without asking polkit, so the tests run as root.

ov_colord_binary=/usr/libexec/colord

ov_start_colord() {
  local dir=$1 i
  mkdir -p "$dir/colord-state"
  chown colord: "$dir/colord-state" 2>/dev/null || true
  cat >"$dir/bus.conf" <<CONF
<busconfig>
  <type>system</type>
  <listen>unix:path=$dir/bus.sock</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*"/><allow receive_sender="*"/><allow own="*"/><allow user="*"/>
  </policy>
</busconfig>
CONF
  dbus-daemon --config-file="$dir/bus.conf" --nofork </dev/null >"$dir/bus.log" 2>&1 &
  ov_bus_pid=$!
  disown "$ov_bus_pid" 2>/dev/null
  for i in $(seq 100); do
    [ -S "$dir/bus.sock" ] && break
    sleep 0.05
  done
  if [ ! -S "$dir/bus.sock" ]; then
    printf 'colord-bus: the private bus did not start (%s)\n' "$dir/bus.log" >&2
    return 1
  fi
  export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$dir/bus.sock

  # exec all the way down: the pid is colord's own.
  unshare --mount sh -c 'mount --bind "$1" /var/lib/colord && exec "$2"' _ \
    "$dir/colord-state" "$ov_colord_binary" </dev/null >"$dir/colord.log" 2>&1 &
  ov_colord_pid=$!
  disown "$ov_colord_pid" 2>/dev/null
  for i in $(seq 200); do
    if gdbus call --system --timeout 2 --dest org.freedesktop.ColorManager \
        --object-path /org/freedesktop/ColorManager \
        --method org.freedesktop.ColorManager.GetDevices >/dev/null 2>&1; then
      return 0
    fi
    kill -0 "$ov_colord_pid" 2>/dev/null || break
    sleep 0.05
  done
  printf 'colord-bus: colord did not come up on the private bus (%s)\n' "$dir/colord.log" >&2
  ov_stop_colord
  return 1
}

ov_stop_colord() {
  ov_stop_pid "$ov_colord_pid"
  ov_stop_pid "$ov_bus_pid"
  ov_colord_pid= ov_bus_pid=
}
