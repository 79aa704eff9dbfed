#!/usr/bin/env python3
"""Checks that a shipped binary holds only its own backend.

    check_backend_symbols.py BINARY.debug --forbid ARCHIVE[:MEMBER-REGEX] ... [--allow NAME ...]

Every function or variable that an archive of another backend defines (its
strong text and data symbols, by qualified name without the parameter list,
so that one name matches across the Linux and Windows builds) must be
absent from the binary's debug file. With :MEMBER-REGEX only the archive's
members whose names match count (the X server's layer inside the platform
archive, say). --allow names what every platform layer defines for itself
(ov::platform::defaultSystem). Exits 1 and names each symbol found, 2 when a file cannot be
read or an archive gives no names (a check that would pass on anything).
"""
import argparse
import re
import subprocess
import sys


def nm(path, *flags, tool="nm"):
    result = subprocess.run([tool, "-C", *flags, path], capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"check_backend_symbols: {tool} could not read {path}: {result.stderr.strip()}")
    return result.stdout.splitlines()


def bare_name(demangled):
    """The qualified name without its parameters, ABI tags or const."""
    name = demangled.replace("[abi:cxx11]", "")
    depth = 0
    for i, ch in enumerate(name):
        if ch == "<":
            depth += 1
        elif ch == ">":
            depth -= 1
        elif ch == "(" and depth == 0:
            return name[:i].strip()
    return name.strip()


LINE = re.compile(r"^(?:[0-9a-fA-F]+\s+)?([A-Za-z])\s+(.*)$")


def defined_names(lines, kinds):
    names = set()
    for line in lines:
        m = LINE.match(line)
        if m and m.group(1) in kinds:
            names.add(bare_name(m.group(2)))
    return names


def archive_names(spec, tool):
    path, _, member_regex = spec.partition(":")
    member = re.compile(member_regex) if member_regex else None
    names, current, keep = set(), None, member is None
    chunk = []
    for line in nm(path, "--defined-only", tool=tool) + [""]:
        if line.endswith(":") and not line.startswith(" "):
            if keep:
                names |= defined_names(chunk, "TDBR")
            current, chunk = line[:-1], []
            keep = member is None or bool(member.search(current))
            continue
        chunk.append(line)
    if keep:
        names |= defined_names(chunk, "TDBR")
    # The standard library's and the compiler's own are everybody's.
    names = {n for n in names if n and not n.startswith(("std::", "__gnu_cxx::", "operator", "typeinfo", "vtable"))}
    if not names:
        sys.exit(f"check_backend_symbols: {spec} defines no symbol to look for")
    return names


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--forbid", action="append", required=True, metavar="ARCHIVE[:MEMBER-REGEX]")
    parser.add_argument("--allow", action="append", default=[], metavar="NAME")
    parser.add_argument("--nm", default="nm", help="nm for the archives (the host's)")
    parser.add_argument("--binary-nm", default="nm", help="nm for the binary")
    args = parser.parse_args()

    forbidden = set()
    for spec in args.forbid:
        forbidden |= archive_names(spec, args.nm)
    present = defined_names(nm(args.binary, tool=args.binary_nm), "TtDdBbRr")
    forbidden -= set(args.allow)
    found = sorted(forbidden & present)
    if found:
        print(f"{args.binary} holds {len(found)} symbol(s) of another backend:")
        for name in found:
            print(f"  {name}")
        return 1
    print(f"{args.binary}: none of the {len(forbidden)} symbols of the other backend")
    return 0


if __name__ == "__main__":
    sys.exit(main())
