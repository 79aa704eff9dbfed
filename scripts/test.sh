#!/usr/bin/env bash
# Builds everything and runs every test, stopping at the first failure:
#   1. the native build (simulated machine) and its tests, warnings as errors,
#      and the size of its liborvel2.so (scripts/check-package.sh);
#   2. the sanitizer build and the fuzz smoke run;
#   3. the i686 and x86_64 Windows builds, warnings as errors;
#      and a check that each shipped binary holds only its own backend;
#   4. their tests under Wine, in one throw-away Wine session: the unit tests
#      and the Wine scenarios (labels wine-xvfb, wine-xorg-dummy);
#   5. the Windows release archives (scripts/package.sh), their export and
#      size checks, a Wine run of what they hold and of consumers built from
#      them alone through MinGW-w64, MSVC mode, CMake and pkg-config
#      (scripts/check-package.sh);
#   6. the example consumers and a benchmark smoke run.
# A stage whose script is missing fails like a failing one.
#
#   scripts/test.sh [--no-deps] [--skip-native] [--skip-wine] [--keep-going]
#
# --keep-going runs the later stages after a failure too (the exit status
# still reports it).
#
# Installs the Debian packages it needs first (scripts/install-deps.sh).
set -uo pipefail
root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
cd "$root"

deps=1 native=1 wine=1 keep_going=0 failures=0
for arg in "$@"; do
  case $arg in
    --no-deps) deps=0 ;;
    --skip-native) native=0 ;;
    --skip-wine) wine=0 ;;
    --keep-going) keep_going=1 ;;
    -h|--help) sed -n '2,21s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "unknown argument: $arg (see --help)" >&2; exit 2 ;;
  esac
done

jobs=$(nproc 2>/dev/null || echo 2)
export CTEST_PARALLEL_LEVEL=$jobs
export CTEST_OUTPUT_ON_FAILURE=1

started=$SECONDS
summary=()

finish() {
  local status=$1
  echo
  echo "==== summary"
  printf '  %s\n' "${summary[@]}"
  echo "  total $((SECONDS - started)) s"
  exit "$status"
}

# stage NAME COMMAND...: runs one stage, stops everything when it fails.
stage() {
  local name=$1 t=$SECONDS
  shift
  echo
  echo "==== $name"
  if "$@"; then
    summary+=("ok      $name ($((SECONDS - t)) s)")
  else
    summary+=("FAILED  $name ($((SECONDS - t)) s)")
    failures=$((failures + 1))
    echo
    if [ "$keep_going" = 1 ]; then
      echo "==== $name FAILED"
    else
      echo "==== $name FAILED: later stages were not run"
      finish 1
    fi
  fi
}

# required_stage NAME SCRIPT [ARGS...]: a stage run by a script of the
# repository; a missing script fails the stage, as a failing one does.
required_stage() {
  local name=$1 script=$2
  shift 2
  if [ -f "$script" ]; then
    stage "$name" bash "$script" "$@"
  else
    stage "$name" missing_script "$script"
  fi
}

missing_script() {
  echo "the stage's script $1 is missing"
  return 1
}

# The shipped .so holds no Windows logic; the DLLs no X11, Wayland or colord
# logic and none of their layers (the native build's archives say which names
# those are).
check_backend_symbols() {
  local n=build/native so
  so=$(ls "$n"/liborvel2.so.*.debug | head -n 1)
  python3 tests/check_backend_symbols.py "$so" --forbid "$n/liborvel2_windows.a" || return 1
  for arch in mingw32 mingw64; do
    python3 tests/check_backend_symbols.py "build/$arch/liborvel2.dll.debug" \
      --forbid "$n/liborvel2_x11.a" --forbid "$n/liborvel2_wayland.a" --forbid "$n/liborvel2_colord.a" \
      --forbid "$n/liborvel2_platform.a:^(x11_system|xcb_layer|wayland_client|files|libdbus_layer)" \
      --allow ov::platform::defaultSystem || return 1
  done
}

configure_and_build() {
  cmake --preset "$1" -DOV_WERROR=ON && cmake --build --preset "$1" -j "$jobs"
}

[ "$deps" = 1 ] && stage "install packages" bash scripts/install-deps.sh

if [ "$native" = 1 ]; then
  stage "native build" configure_and_build native
  stage "native tests" ctest --preset native -j "$jobs"
  required_stage "shared library size" scripts/check-package.sh build/native/liborvel2.so
  # ---- Sanitizer and fuzz stages ------------------------------------------
  required_stage "sanitizer tests" scripts/test-sanitizers.sh -j "$jobs"
  required_stage "fuzz smoke run" scripts/fuzz.sh -t 15
fi

if [ "$wine" = 1 ]; then
  stage "i686 build" configure_and_build mingw32
  stage "x86_64 build" configure_and_build mingw64
  [ "$native" = 1 ] && stage "each binary holds only its own backend" check_backend_symbols
  # One Wine session (one 64-bit prefix) runs both architectures.
  stage "i686 and x86_64 tests under Wine" scripts/wine-env.sh -- \
    bash -c 'ctest --preset mingw32 -j "$1"; a=$?; ctest --preset mingw64 -j "$1"; b=$?
             [ $a = 0 ] || echo "i686 tests failed"; [ $b = 0 ] || echo "x86_64 tests failed"
             [ $a = 0 ] && [ $b = 0 ]' _ "$jobs"
fi

# ---- Packaging, examples and benchmarks ---------------------------------------
if [ "$wine" = 1 ]; then
  # The release archives from the builds tested above, then the export checks
  # and a Wine run of what the archives hold.
  required_stage "release packages" scripts/package.sh --out build/dist
  stage "package checks and Wine smoke run" scripts/wine-env.sh -- \
    bash scripts/check-package.sh build/dist/liborvel2-*-windows-i686.zip build/dist/liborvel2-*-windows-x86_64.zip
fi
if [ "$native" = 1 ] && [ "$wine" = 1 ]; then
  stage "example consumers" scripts/wine-env.sh -- bash scripts/examples.sh
fi
[ "$native" = 1 ] && required_stage "benchmark smoke run" scripts/bench.sh --smoke
[ "$native" = 1 ] && required_stage "X11 and Wayland memory over 100,000 cycles" scripts/bench-x11.sh

finish $((failures > 0))
