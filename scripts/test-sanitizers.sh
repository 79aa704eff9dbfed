#!/usr/bin/env bash
# Builds the native test suite with AddressSanitizer and
# UndefinedBehaviorSanitizer (leak checking on) in build/asan (or DIR) and
# runs it.
# Any report fails the run.
#
#   scripts/test-sanitizers.sh [-j N] [--build-dir DIR]
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

jobs=$(nproc)
dir=build/asan
while [ $# -gt 0 ]; do
  case $1 in
    -j) jobs=$2; shift 2 ;;
    -j*) jobs=${1#-j}; shift ;;
    --build-dir) dir=$2; shift 2 ;;
    *) echo "usage: $0 [-j N] [--build-dir DIR]" >&2; exit 2 ;;
  esac
done

# -O1 and line tables only: readable reports, and a quicker build than -O2 -g.
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -O1 -g1"
gen=()
command -v ninja >/dev/null && gen=(-G Ninja)

start=$(date +%s)
cmake -S . -B "$dir" "${gen[@]}" -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="report_objects=1"

cmake --build "$dir" -j "$jobs"
ctest --test-dir "$dir" --output-on-failure -j "$jobs" --no-tests=error
echo "sanitizers: clean in $(( $(date +%s) - start )) s"
