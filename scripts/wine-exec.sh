#!/usr/bin/env bash
# CMake's emulator for the cross builds: runs a Windows program under Wine.
# Inside a session of wine-env.sh it only execs wine; called on its own (a
# single ctest run by hand) it opens a private session for this one program.
if [ -n "${OV_WINE_SESSION:-}" ]; then
  exec wine "$@"
fi
exec "$(dirname "$(readlink -f "$0")")/wine-env.sh" -- wine "$@"
