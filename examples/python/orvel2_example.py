#!/usr/bin/env python3
"""Using liborvel2 from Python through ctypes.

    python3 orvel2_example.py [--lib PATH] [EDID_FILE ...]

Prints the library's version and screens, and decodes each EDID file named.
The library is found through --lib, then ORVEL2_LIBRARY, then the lib/
folder of an installed tree beside this script's, then the system's search
path.
"""

import argparse
import ctypes
import os
import sys


class OvSize(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int32), ("height", ctypes.c_int32)]


class OvRect(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int32), ("y", ctypes.c_int32),
                ("width", ctypes.c_int32), ("height", ctypes.c_int32)]


class OvScale(ctypes.Structure):
    _fields_ = [("x", ctypes.c_double), ("y", ctypes.c_double)]


class OvScreenSize(ctypes.Structure):
    _fields_ = [("width", ctypes.c_double), ("height", ctypes.c_double)]


class OvChromaticityEntry(ctypes.Structure):
    _fields_ = [("unused0", ctypes.c_double * 10), ("x", ctypes.c_double),
                ("y", ctypes.c_double), ("unused1", ctypes.c_double * 6)]


class OvChromaticity(ctypes.Structure):
    _fields_ = [(name, OvChromaticityEntry)
                for name in ("red", "green", "blue", "white", "reserved")]


class OvManufactureYear(ctypes.Structure):
    _fields_ = [("kind", ctypes.c_int32), ("year", ctypes.c_int32),
                ("week", ctypes.c_int32)]


assert ctypes.sizeof(OvChromaticity) == 720
assert ctypes.sizeof(OvManufactureYear) == 12

# Handles are opaque pointers; a null handle is None.
Screen = ctypes.c_void_p
Edid = ctypes.c_void_p

SIGNATURES = {
    "OvLibraryVersion": (ctypes.c_int, []),
    "OvFindScreens": (ctypes.c_int, []),
    "OvGetScreenAtIndex": (Screen, [ctypes.c_uint]),
    "OvReleaseScreens": (None, []),
    "OvGetScreenBounds": (OvRect, [Screen]),
    "OvGetScreenScale": (OvScale, [Screen]),
    "OvGetScreenRefreshRate": (ctypes.c_double, [Screen]),
    "OvIsScreenPrimary": (ctypes.c_int, [Screen]),
    "OvGetWindowsScreenDeviceName": (ctypes.c_char_p, [Screen]),
    "OvGetScreenEdid": (Edid, [Screen]),
    "OvCreateEdidFromBytes": (Edid, [ctypes.c_void_p, ctypes.c_int]),
    "OvReleaseEdid": (None, [Edid]),
    "OvGetEdidManufacturer": (ctypes.c_char_p, [Edid]),
    "OvGetEdidProductId": (ctypes.c_int, [Edid]),
    "OvGetEdidProductName": (ctypes.c_char_p, [Edid]),
    "OvGetEdidSerialNumber": (ctypes.c_char_p, [Edid]),
    "OvGetEdidPreferredResolution": (OvSize, [Edid]),
    "OvGetEdidScreenSize": (OvScreenSize, [Edid]),
    "OvGetEdidManufactureYear": (OvManufactureYear, [Edid]),
    "OvGetEdidChromaticity": (OvChromaticity, [Edid]),
    "OvGetEdidByteSize": (ctypes.c_int, [Edid]),
}


def find_library(explicit):
    candidates = []
    if explicit:
        candidates.append(explicit)
    if os.environ.get("ORVEL2_LIBRARY"):
        candidates.append(os.environ["ORVEL2_LIBRARY"])
    here = os.path.dirname(os.path.abspath(__file__))
    name = "liborvel2.dll" if sys.platform == "win32" else "liborvel2.so"
    candidates.append(os.path.join(here, "..", "..", "lib", name))
    candidates.append(name)
    for path in candidates:
        try:
            return ctypes.CDLL(path)
        except OSError:
            continue
    sys.exit("liborvel2 not found; name it with --lib PATH or ORVEL2_LIBRARY")


def load(path=None):
    lib = find_library(path)
    for name, (restype, argtypes) in SIGNATURES.items():
        function = getattr(lib, name)
        function.restype = restype
        function.argtypes = argtypes
    return lib


def text(value):
    # EDID texts are bytes as the monitor sent them; ASCII in practice.
    return value.decode("latin-1") if value is not None else ""


def describe_edid(lib, edid):
    resolution = lib.OvGetEdidPreferredResolution(edid)
    size = lib.OvGetEdidScreenSize(edid)
    made = lib.OvGetEdidManufactureYear(edid)
    white = lib.OvGetEdidChromaticity(edid).white
    line = "%s %04x \"%s\" serial \"%s\", %dx%d, %.0f x %.0f mm, white %.4f %.4f" % (
        text(lib.OvGetEdidManufacturer(edid)), lib.OvGetEdidProductId(edid),
        text(lib.OvGetEdidProductName(edid)), text(lib.OvGetEdidSerialNumber(edid)),
        resolution.width, resolution.height, size.width, size.height, white.x, white.y)
    if made.kind == 1:
        line += ", week %d of %d" % (made.week, made.year)
    elif made.kind == 2:
        line += ", model year %d" % made.year
    return line


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--lib", help="path of liborvel2.so or liborvel2.dll")
    parser.add_argument("edid", nargs="*", help="EDID files (binary) to decode")
    args = parser.parse_args()

    lib = load(args.lib)
    v = lib.OvLibraryVersion()
    print("liborvel2 %d.%d.%d.%d" % (v >> 24 & 0xFF, v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF))

    count = lib.OvFindScreens()
    print("%d screen(s)" % count)
    for i in range(count):
        screen = lib.OvGetScreenAtIndex(i)
        b = lib.OvGetScreenBounds(screen)
        scale = lib.OvGetScreenScale(screen)
        print("  %d: %s at %d,%d %dx%d, scale %.2f%s" % (
            i, text(lib.OvGetWindowsScreenDeviceName(screen)), b.x, b.y, b.width, b.height,
            scale.x, ", primary" if lib.OvIsScreenPrimary(screen) else ""))
        edid = lib.OvGetScreenEdid(screen)
        if edid:
            # The screen owns this record: no OvReleaseEdid.
            print("     " + describe_edid(lib, edid))
    lib.OvReleaseScreens()

    ok = True
    for path in args.edid:
        with open(path, "rb") as f:
            data = f.read()
        buffer = ctypes.create_string_buffer(data, len(data))
        edid = lib.OvCreateEdidFromBytes(buffer, len(data))
        if not edid:
            print("%s: not a valid EDID" % path, file=sys.stderr)
            ok = False
            continue
        try:
            print("%s: %d bytes, %s" % (path, lib.OvGetEdidByteSize(edid), describe_edid(lib, edid)))
        finally:
            lib.OvReleaseEdid(edid)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
