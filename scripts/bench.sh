#!/usr/bin/env bash
# Builds the benchmarks natively in build/bench with the flags of the shipped
# library (the presets' build type, RelWithDebInfo: -O2 -g -DNDEBUG), runs
# them and prints each figure, each ratio and whether each goal holds; then
# the X11 enumeration's round trips and time (scripts/bench-x11-enumeration.sh).
#
#   scripts/bench.sh            full run; exit status 1 when a goal is missed
#   scripts/bench.sh --smoke    each benchmark once, briefly (for CI: proves
#                               they build and run; goals are printed, not
#                               enforced, since a loaded machine times badly)
#   scripts/bench.sh --filter REGEX   only the matching benchmarks
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

mode=full
filter=.
while [ $# -gt 0 ]; do
  case $1 in
    --smoke) mode=smoke; shift ;;
    --filter) filter=$2; shift 2 ;;
    -h|--help) sed -n '2,10s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done

gen=()
command -v ninja >/dev/null && gen=(-G Ninja)
start=$(date +%s)
cmake -S . -B build/bench "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOV_BENCH=ON -DOV_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench --target ov_bench ov_bench_edid -j "$(nproc)"

# ov_bench: everything that counts allocations (its operator new counts
# them); ov_bench_edid: the EDID figures against the floor, with the C++
# library's own operator new.
args=(--benchmark_filter="$filter" --benchmark_out_format=json)
if [ $mode = smoke ]; then
  args+=(--benchmark_min_time=0.001)
else
  args+=(--benchmark_min_time=0.5 --benchmark_repetitions=5 --benchmark_report_aggregates_only=true)
fi
outs=()
for program in ov_bench ov_bench_edid; do
  out=build/bench/results-$program.json
  rm -f "$out"
  build/bench/bench/$program "${args[@]}" --benchmark_out="$out" >/dev/null 2> >(grep -v "^Failed to match any benchmarks" >&2)
  outs+=("$out")
done

python3 - "$mode" "${outs[@]}" <<'PY'
import json, os, sys
mode, paths = sys.argv[1], sys.argv[2:]
benchmarks = []
for path in paths:
    # A program with no benchmark that matches the filter writes nothing.
    if os.path.getsize(path) > 0:
        benchmarks += json.load(open(path))["benchmarks"]
# With repetitions, the least run of each benchmark (the one least disturbed
# by the rest of the machine), else the median.
runs, rank = {}, {}
for b in benchmarks:
    kind = b.get("aggregate_name", "") if b.get("run_type") == "aggregate" else "run"
    order = {"min": 0, "median": 1, "run": 2}.get(kind)
    if order is None:
        continue
    name = b.get("run_name", b["name"])
    name = name.replace("/real_time", "").replace("/manual_time", "").replace("/iterations:1", "")
    if name.startswith("SixtyFourScreens/"):
        name = name.split("/", 1)[1]
    if name in rank and rank[name] <= order:
        continue
    runs[name], rank[name] = b, order

def ns(b):
    unit = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
    return b["real_time"] * unit

missed = []
def goal(text, ok):
    print(f"  goal {text}: {'holds' if ok else 'MISSED'}")
    if not ok:
        missed.append(text)

def have(*names):
    return all(n in runs for n in names)

if have("BM_EdidSideBySide", "BM_ParseEdid", "BM_CreateReleaseEdid", "BM_CreateEdidAndReadAll"):
    s = runs["BM_EdidSideBySide"]
    n = s["edids"]
    floor = s["floor_ns"]
    p, cr, ra = runs["BM_ParseEdid"], runs["BM_CreateReleaseEdid"], runs["BM_CreateEdidAndReadAll"]
    print(f"EDID parsing over {int(n)} corpus EDIDs ({int(p['records'])} records); each figure the fastest of passes "
          f"run in turn with the others")
    print(f"  floor (copy into a buffer allocated once + base-block sum): {floor:.1f} ns per EDID")
    def line(text, name):
        t = s[name]
        print(f"  {text + ':':58s} {t:.1f} ns, {t / floor:.2f}x the floor")
        return t
    line("the floor with its buffer 16 bytes into a cache line", "floor_off_cache_line_ns")
    line("the floor with one malloc/free", "floor_with_allocation_ns")
    line("parseEdid + destroy", "parse_ns")
    create = line("OvCreateEdidFromBytes + OvReleaseEdid", "create_release_ns")
    every = line("the same with every reader", "read_all_ns")
    print(f"  heap allocations: {p['allocs_per_record']:.2f} per parsed record, {p['allocs_per_clone']:.2f} per clone, "
          f"{cr['allocs_per_record']:.2f} per OvCreateEdidFromBytes + OvReleaseEdid, "
          f"{ra['allocs_per_record']:.2f} with every reader")
    goal(f"OvCreateEdidFromBytes + OvReleaseEdid <= 3x floor ({create / floor:.2f}x)", create <= 3 * floor)
    goal(f"with every reader <= 4x floor ({every / floor:.2f}x)", every <= 4 * floor)
    goal(f"one heap allocation per record ({p['allocs_per_record']:.2f} parsed, {p['allocs_per_clone']:.2f} cloned, "
         f"{cr['allocs_per_record']:.2f} created)",
         p["allocs_per_record"] == 1 and p["allocs_per_clone"] == 1 and cr["allocs_per_record"] == 1
         and ra["allocs_per_record"] == 1)
    if have("BM_LongestEdidOtherBlocks", "BM_LongestEdidDisplayIdBlocks"):
        lo, ld = ns(runs["BM_LongestEdidOtherBlocks"]), ns(runs["BM_LongestEdidDisplayIdBlocks"])
        print(f"  32 KiB EDIDs, OvCreateEdidFromBytes + OvReleaseEdid, the copy 2 KiB from its source modulo 4 KiB: "
              f"255 non-DisplayID blocks {lo:.0f} ns, 255 DisplayID blocks that must be summed {ld:.0f} ns "
              f"({lo / ld:.2f}x)")
        for k in ("BM_LongestEdidOtherBlocks", "BM_LongestEdidDisplayIdBlocks"):
            if runs[k].get("misplaced_copies", 0):
                print(f"  {k}: the record's copy left its place {runs[k]['misplaced_copies']:.0f} times")
        if have("BM_LongestEdidOtherBlocksCopyAliased"):
            la = ns(runs["BM_LongestEdidOtherBlocksCopyAliased"])
            print(f"  the first with its copy 8 bytes after its source modulo 4 KiB: {la:.0f} ns ({la / lo:.1f}x)")
        goal(f"blocks that cannot matter are not summed: the first EDID at most 0.75x the second ({lo / ld:.2f}x)",
             lo <= 0.75 * ld)

if have("BM_PointerTest", "BM_PointerTestCall", "BM_LogWithoutLibrary"):
    bare = ns(runs["BM_PointerTest"])
    floor = ns(runs["BM_PointerTestCall"])
    off = runs["BM_LogWithoutLibrary"]
    print("logging")
    print(f"  pointer test, inline:            {bare:.2f} ns")
    print(f"  pointer test in a call (floor):  {floor:.2f} ns")
    print(f"  no logging library, print:       {ns(off):.2f} ns per message, {ns(off) / floor:.2f}x the floor, "
          f"{off['allocs_per_message']:.2f} allocations")
    w = runs.get("BM_LogWriteWithoutLibrary")
    if w:
        print(f"  no logging library, write:       {ns(w):.2f} ns per message, {ns(w) / floor:.2f}x the floor, "
              f"{w['allocs_per_message']:.2f} allocations")
    for name, text in (("BM_LogToDiscardingLibrary", "library that discards"),
                       ("BM_LogToSimulatedLibrary", "simulated library")):
        if name in runs:
            r = runs[name]
            print(f"  {text + ':':32s} {ns(r):.1f} ns per message, {r['allocs_per_message']:.2f} allocations")
    goal("print: no allocation without the logging library", off["allocs_per_message"] == 0)
    goal("print without the logging library within 2x a pointer test in a call", ns(off) <= 2 * floor)
    if w:
        goal("write: no allocation without the logging library", w["allocs_per_message"] == 0)

screens = {}
for k, r in runs.items():
    parts = k.split("/")
    if parts[0] == "BM_FindScreens" and len(parts) == 4:
        screens.setdefault((parts[1], parts[2]), {})[int(parts[3])] = r
if screens:
    print("OvFindScreens on simulated machines (per monitor; the library's share is the call without the time")
    print("spent inside the simulated machine; ratios against the 16-monitor figure of the same series)")
    for (topology, source), series in sorted(screens.items()):
        shape = "n adapters of one monitor" if topology == "adapters" else "one adapter of n monitors"
        print(f"  {shape}, EDIDs from {'the management service' if source == 'wmi' else 'the device registry'}:")
        print(f"    {'n':>5} {'call us':>10} {'machine us':>11} {'library us/mon':>15} {'ratio':>6} "
              f"{'peak B/mon':>11} {'ratio':>6} {'allocs/mon':>10}")
        base = series.get(16)
        for n in sorted(series):
            r = series[n]
            lib, mem = r["library_ns"] / n, r["peak_bytes"] / n
            tr = lib / (base["library_ns"] / 16) if base else float("nan")
            mr = mem / (base["peak_bytes"] / 16) if base else float("nan")
            print(f"    {n:5d} {ns(r) / 1e3:10.1f} {r['machine_ns'] / 1e3:11.1f} {lib / 1e3:15.2f} {tr:6.2f} "
                  f"{mem:11.0f} {mr:6.2f} {r['allocs_per_call'] / n:10.1f}")
        if base:
            larger = [n for n in series if n > 16]
            if larger:
                worst_t = max((series[n]["library_ns"] / n) / (base["library_ns"] / 16) for n in larger)
                worst_m = max((series[n]["peak_bytes"] / n) / (base["peak_bytes"] / 16) for n in larger)
                goal(f"{topology}/{source}: library time per monitor up to {max(larger)} monitors within 1.5x "
                     f"of 16 ({worst_t:.2f}x)", worst_t <= 1.5)
                goal(f"{topology}/{source}: library peak memory per monitor up to {max(larger)} monitors within "
                     f"1.5x of 16 ({worst_m:.2f}x)", worst_m <= 1.5)

if "BM_AllocationsPerCall" in runs:
    r = runs["BM_AllocationsPerCall"]
    calls = {k: r[k] for k in r if k.startswith("Ov")}
    some = {k: v for k, v in calls.items() if v > 0}
    print(f"heap allocations of the library in one call (four screens with EDIDs; the machine's left out)")
    for k in sorted(some, key=lambda k: (-some[k], k)):
        print(f"  {k + ':':44s} {some[k]:.0f}")
    print(f"  no allocation: the other {len(calls) - len(some)} functions")

lookups = [k for k in runs if k.startswith("BM_Lookup")]
if lookups:
    print("lookups over 64 screens")
    for k in sorted(lookups):
        print(f"  {k[len('BM_Lookup'):]:28s} {ns(runs[k]):8.1f} ns per call")

shown = {"BM_EdidSideBySide", "BM_ParseEdid", "BM_CreateReleaseEdid",
         "BM_CreateEdidAndReadAll", "BM_LongestEdidOtherBlocks", "BM_LongestEdidDisplayIdBlocks",
         "BM_LongestEdidOtherBlocksCopyAliased", "BM_PointerTest", "BM_PointerTestCall",
         "BM_LogWithoutLibrary", "BM_LogWriteWithoutLibrary", "BM_LogToDiscardingLibrary", "BM_LogToSimulatedLibrary"}
shown.add("BM_AllocationsPerCall")
others = [k for k in runs if k not in shown and not k.startswith("BM_FindScreens/") and not k.startswith("BM_Lookup")]
if others:
    print("other benchmarks")
    for k in sorted(others):
        r = runs[k]
        counters = ", ".join(f"{c} {r[c]:.2f}" for c in ("allocs_per_call", "allocs_per_message", "allocs_per_record") if c in r)
        print(f"  {k:44s} {ns(r):10.1f} ns per call" + (f", {counters}" if counters else ""))

if mode == "smoke":
    print(f"bench: smoke run of {len(runs)} benchmarks done" + (f"; goals not enforced: {len(missed)} missed" if missed else ""))
    sys.exit(0)
print(f"bench: {len(missed)} goal(s) missed" if missed else "bench: every goal holds")
sys.exit(1 if missed else 0)
PY
status=$?

# The X11 enumeration against Xorg with the dummy driver: round trips,
# requests and time beside a pipelined XCB client (needs no filter match).
if [ "$filter" = . ]; then
  echo "X11 enumeration (scripts/bench-x11-enumeration.sh)"
  if [ $mode = smoke ]; then
    scripts/bench-x11-enumeration.sh --smoke || status=1
  else
    scripts/bench-x11-enumeration.sh || status=1
  fi
fi
echo "bench: ${mode} run in $(( $(date +%s) - start )) s"
exit $status
