#!/usr/bin/env python3
"""Checks of the built library's binary interface, run by CTest.

  check_exports.py dll-exports  OBJDUMP DLL FUNCTIONS
  check_exports.py so-exports   NM SO FUNCTIONS
  check_exports.py header       HEADER FUNCTIONS
  check_exports.py def          DEF FUNCTIONS
  check_exports.py contracts    HEADER
  check_exports.py dll-imports  OBJDUMP DLL
  check_exports.py dll-version  DLL VERSION
  check_exports.py so-version   READELF SO_LINK SONAME FILE_NAME

FUNCTIONS is the list of interface functions kept by hand in the tests
(tests/interface-functions.txt: one name a line, # starts a comment). Each
check compares what it reads with exactly that list.
Exit status 0 when the check holds, 1 (with the differences) when not.
"""

import os
import re
import struct
import subprocess
import sys

VERSION_NODE = "ORVEL2_2"
# Loaded at run time only; never through the import table.
FORBIDDEN_IMPORTS = ("shcore.dll", "libtolvane2.dll")


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def run(*command):
    try:
        return subprocess.run(command, check=True, capture_output=True, text=True).stdout
    except (OSError, subprocess.CalledProcessError) as error:
        fail("cannot run %s: %s" % (" ".join(command), error))


def read_list(path):
    names = set()
    try:
        with open(path, encoding="utf-8") as f:
            for line in f:
                line = line.split("#", 1)[0].strip()
                if line:
                    names.add(line)
    except OSError as error:
        fail("cannot read the list %s: %s" % (path, error))
    if not names:
        fail("the list %s names no function" % path)
    return names


def compare(kind, found, expected):
    missing = sorted(expected - found)
    extra = sorted(found - expected)
    if missing or extra:
        lines = ["%s: not exactly the interface functions" % kind]
        lines += ["  missing: " + name for name in missing]
        lines += ["  unexpected: " + name for name in extra]
        fail("\n".join(lines))
    print("OK: %s: exactly the %d interface functions" % (kind, len(found)))


def dll_export_names(objdump_output):
    """Names of the export name pointer table of `objdump -p`."""
    names = []
    in_table = False
    for line in objdump_output.splitlines():
        if "[Ordinal/Name Pointer] Table" in line:
            in_table = True
            continue
        if in_table:
            m = re.match(r"^\s*\[\s*\d+\]\s+(\S+)\s*$", line)
            if not m:
                if names:
                    break
                continue
            names.append(m.group(1))
    return names


def check_dll_exports(objdump, dll, functions):
    names = dll_export_names(run(objdump, "-p", dll))
    decorated = [n for n in names if "@" in n or n.startswith("_")]
    if decorated:
        fail("decorated export names: " + ", ".join(decorated))
    if len(names) != len(set(names)):
        fail("an export name appears twice")
    compare("the DLL's export table", set(names), read_list(functions))


def check_so_exports(nm, so, functions):
    names = set()
    for line in run(nm, "-D", "--defined-only", so).splitlines():
        fields = line.split()
        if len(fields) < 3:
            continue
        kind, name = fields[1], fields[2]
        name = name.split("@")[0]
        if name == VERSION_NODE and kind == "A":
            continue
        names.add(name)
    compare("the .so's dynamic symbols", names, read_list(functions))


def header_functions(header):
    with open(header, encoding="utf-8") as f:
        text = f.read()
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)
    return set(re.findall(r"\bOV_API\b[^;(]*?\bOV_CALL\s+(\w+)\s*\(", text))


def check_header(header, functions):
    declared = header_functions(header)
    if not declared:
        fail("no OV_API declaration found in " + header)
    compare("the header's declarations", declared, read_list(functions))


def def_exports(path):
    """Names of the EXPORTS section of a module-definition file."""
    names = []
    in_exports = False
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split(";", 1)[0].strip()
            if not line:
                continue
            word = line.split()[0]
            if word.upper() == "EXPORTS":
                in_exports = True
                continue
            if word.upper() in ("LIBRARY", "NAME", "DESCRIPTION", "STACKSIZE", "HEAPSIZE", "SECTIONS", "VERSION"):
                in_exports = False
                continue
            if in_exports:
                names.append(word)
    return names


def check_def(path, functions):
    names = def_exports(path)
    if len(names) != len(set(names)):
        fail("a name appears twice in " + path)
    compare("the .def file", set(names), read_list(functions))


def check_contracts(header):
    """Every declared function has its contract: a comment right above it."""
    with open(header, encoding="utf-8") as f:
        text = f.read()
    declarations = list(re.finditer(r"^OV_API\b[^;(]*?\bOV_CALL\s+(\w+)\s*\(", text, flags=re.M))
    bare = [m.group(1) for m in declarations if not text[:m.start()].rstrip().endswith("*/")]
    if not declarations:
        fail("no function declarations found in " + header)
    if bare:
        fail("declared without a contract comment above: " + ", ".join(bare))
    print("OK: the %d declared functions have their contracts" % len(declarations))


def check_dll_imports(objdump, dll):
    imported = re.findall(r"DLL Name:\s*(\S+)", run(objdump, "-p", dll))
    bad = [name for name in imported if name.lower() in FORBIDDEN_IMPORTS]
    if bad:
        fail("the DLL imports " + ", ".join(bad) + " (must be loaded at run time)")
    # The compiler's run-time DLLs (libgcc_s_*, libstdc++-6, libwinpthread-1)
    # are linked in statically: a DLL beside ours would be needed to load.
    runtime = [name for name in imported if name.lower().startswith("lib")]
    if runtime:
        fail("the DLL needs the run-time DLLs " + ", ".join(runtime))
    print("OK: imports " + ", ".join(sorted(imported, key=str.lower)))


def check_dll_version(dll, version):
    want = [int(part) for part in version.split(".")]
    want_ms = (want[0] << 16) | want[1]
    want_ls = (want[2] << 16) | want[3]
    with open(dll, "rb") as f:
        data = f.read()
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    if at < 0:
        fail("no version resource (VS_FIXEDFILEINFO) in " + dll)
    fields = struct.unpack_from("<6I", data, at)
    file_ms, file_ls, product_ms, product_ls = fields[2:6]

    def show(ms, ls):
        return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)

    problems = []
    if (file_ms, file_ls) != (want_ms, want_ls):
        problems.append("file version " + show(file_ms, file_ls))
    if (product_ms, product_ls) != (want_ms, want_ls):
        problems.append("product version " + show(product_ms, product_ls))
    if problems:
        fail(", ".join(problems) + ", expected " + version)
    print("OK: file and product version " + version)


def check_so_version(readelf, so_link, soname, file_name):
    real = os.path.realpath(so_link)
    if os.path.basename(real) != file_name:
        fail("%s leads to %s, expected %s" % (so_link, os.path.basename(real), file_name))
    found = re.findall(r"\(SONAME\)\s+Library soname: \[([^\]]+)\]", run(readelf, "-d", real))
    if found != [soname]:
        fail("SONAME %s, expected %s" % (found or "missing", soname))
    soname_link = os.path.join(os.path.dirname(real), soname)
    if os.path.realpath(soname_link) != real:
        fail("%s does not lead to %s" % (soname, file_name))
    print("OK: %s with SONAME %s" % (file_name, soname))


def main(argv):
    checks = {
        "dll-exports": (check_dll_exports, 3),
        "so-exports": (check_so_exports, 3),
        "header": (check_header, 2),
        "contracts": (check_contracts, 1),
        "def": (check_def, 2),
        "dll-imports": (check_dll_imports, 2),
        "dll-version": (check_dll_version, 2),
        "so-version": (check_so_version, 4),
    }
    if len(argv) < 2 or argv[1] not in checks or len(argv) - 2 != checks[argv[1]][1]:
        print(__doc__)
        return 2
    checks[argv[1]][0](*argv[2:])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
