#!/usr/bin/env python3
"""What a linked binary is made of, from the linker map the build writes
beside it (<file>.map, GNU ld's -Map): the bytes of its loaded sections
(code, read-only and written data, unwind tables; not .bss, which takes no
room in the file, nor debug information) by input archive or object, and the
largest objects of each archive, largest first.

  scripts/link-map-sizes.py MAP [--top N]

The library's own code is in the liborvel2_*.a archives and the objects of
src/interface/ and src/runtime/;
the static run time is libstdc++.a, libgcc*.a, libmingw*.a, libmsvcrt.a,
libpthread.a (Windows builds).
"""
import argparse
import collections
import os
import re
import sys

# Sections whose bytes are in the file; debug information is stripped.
LOADED = re.compile(r"^\.(text|rdata|data|pdata|xdata|eh_frame|gcc_except_table|rodata|data\.rel\.ro|init_array"
                    r"|fini_array|ctors|dtors|tls|CRT)\b")
# " .text  0xADDRESS  0xSIZE  FILE" or, for a long section name, the name on
# a line of its own and " 0xADDRESS 0xSIZE FILE" on the next.
PIECE = re.compile(r"^ (\S+)?\s+0x[0-9a-fA-F]+\s+0x([0-9a-fA-F]+)\s+(\S.*)$")
NAME_ONLY = re.compile(r"^ (\.\S+)$")


def pieces(lines):
    in_map = False
    pending = None
    for line in lines:
        line = line.rstrip("\n")
        if not in_map:
            in_map = line.startswith("Linker script and memory map")
            continue
        m = NAME_ONLY.match(line)
        if m:
            pending = m.group(1)
            continue
        m = PIECE.match(line)
        if m:
            name = m.group(1) or pending
            pending = None
            if name and LOADED.match(name):
                yield name, int(m.group(2), 16), m.group(3).strip()
            continue
        pending = None


def split_input(source):
    """(archive or object, member or None) of an input as the map names it."""
    m = re.match(r"^(.*)\(([^()]*)\)$", source)
    if m:
        return os.path.basename(m.group(1)), m.group(2)
    return os.path.basename(source), None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("map")
    parser.add_argument("--top", type=int, default=8)
    args = parser.parse_args()
    try:
        with open(args.map, encoding="utf-8", errors="replace") as f:
            found = list(pieces(f))
    except OSError as e:
        print(f"link-map-sizes.py: {e}", file=sys.stderr)
        return 1
    if not found:
        print(f"link-map-sizes.py: {args.map} names no loaded section", file=sys.stderr)
        return 1
    by_input = collections.Counter()
    by_member = collections.defaultdict(collections.Counter)
    for _, size, source in found:
        archive, member = split_input(source)
        by_input[archive] += size
        if member:
            by_member[archive][member] += size
    total = sum(by_input.values())
    print(f"{total / 1024:9.1f} KiB in loaded sections, by input:")
    for archive, size in by_input.most_common(args.top):
        members = by_member.get(archive)
        largest = ""
        if members:
            largest = " (largest: " + ", ".join(
                f"{m} {s / 1024:.1f}" for m, s in members.most_common(3)) + ")"
        print(f"{size / 1024:9.1f} KiB  {archive}{largest}")
    rest = total - sum(size for _, size in by_input.most_common(args.top))
    if rest > 0:
        print(f"{rest / 1024:9.1f} KiB  the other {len(by_input) - args.top} inputs")
    return 0


if __name__ == "__main__":
    sys.exit(main())
