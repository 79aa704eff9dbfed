#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour
# sanitizers on the whole library) in build/fuzz and runs each for a bounded
# time, seeded from the EDID corpus of the tests (tests/data/edid-corpus). A crash, a leak
# or a broken invariant fails the run; its input is kept in
# build/fuzz/artifacts/.
#
#   scripts/fuzz.sh [-t SECONDS_PER_TARGET] [TARGET...]
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

seconds=60
while [ $# -gt 0 ]; do
  case $1 in
    -t) seconds=$2; shift 2 ;;
    -h|--help) sed -n '2,9s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) break ;;
  esac
done

seeds=tests/data/edid-corpus
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g"
gen=()
command -v ninja >/dev/null && gen=(-G Ninja)

start=$(date +%s)
CC=clang CXX=clang++ cmake -S . -B build/fuzz "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOV_FUZZ=ON -DOV_BUILD_TESTS=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=($(sed -n 's/^ *ov_fuzz_target(\([a-z_0-9]*\).*/\1/p' fuzz/CMakeLists.txt))
fi
cmake --build build/fuzz --target "${targets[@]}" -j "$(nproc)"

mkdir -p build/fuzz/artifacts
status=0
for t in "${targets[@]}"; do
  corpus=build/fuzz/corpus/$t
  mkdir -p "$corpus"
  seed_dirs=()
  case $t in
    fuzz_edid|fuzz_edid_decode) for d in "$seeds/bin" "$seeds/bad"; do [ -d "$d" ] && seed_dirs+=("$d"); done ;;
    fuzz_machine_file) seed_dirs+=(examples/machines) ;;
    fuzz_hex_dump) seed_dirs+=(fuzz/hex_dump_seeds) ;;
  esac
  extra=()
  [ -f "fuzz/${t#fuzz_}.dict" ] && extra+=(-dict="fuzz/${t#fuzz_}.dict")
  log=build/fuzz/$t.log
  echo "fuzz: $t for ${seconds} s"
  if ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1" \
     "build/fuzz/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="build/fuzz/artifacts/$t-" "${extra[@]}" \
       "$corpus" "${seed_dirs[@]}" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    echo "fuzz: $t clean, ${runs:-?} executions"
  else
    status=1
    echo "fuzz: $t FAILED (log: $log)"
    tail -40 "$log"
  fi
done
echo "fuzz: done in $(( $(date +%s) - start )) s"
exit $status
