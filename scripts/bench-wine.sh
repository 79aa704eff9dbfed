#!/usr/bin/env bash
# Cross-builds the Wine benchmark (x86_64 by default) in build/bench-wine-ARCH
# and runs it in a throw-away Wine session: OvFindScreens against the same
# Win32 calls made directly, and their ratio. Not part of the CI tests.
#
#   scripts/bench-wine.sh [--arch i686|x86_64] [ROUNDS]
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

arch=x86_64
while [ $# -gt 0 ]; do
  case $1 in
    --arch) arch=$2; shift 2 ;;
    -h|--help) sed -n '2,6s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) break ;;
  esac
done
rounds=${1:-200}

gen=()
command -v ninja >/dev/null && gen=(-G Ninja)
dir=build/bench-wine-$arch
cmake -S . -B "$dir" "${gen[@]}" -DCMAKE_TOOLCHAIN_FILE="cmake/toolchain-$arch-w64-mingw32.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOV_BENCH=ON -DOV_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" --target ov_bench_wine -j "$(nproc)"
scripts/wine-env.sh -- wine "$dir/bench/ov_bench_wine.exe" "$rounds"
