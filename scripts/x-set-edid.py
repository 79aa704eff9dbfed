#!/usr/bin/env python3
"""Gives an X output an EDID: sets its RandR property "EDID" (INTEGER, 8-bit).

  x-set-edid.py OUTPUT FILE     e.g. x-set-edid.py DUMMY0 monitor.bin
                                OUTPUT "all" gives every output the EDID

For Wine scenarios (as an XSETUP command): Wine copies the property into the
monitor's "EDID" registry value when its session starts. xrandr --set
cannot set binary data, hence this small libXrandr client. Uses $DISPLAY.
"""

import ctypes
import ctypes.util
import sys


def load(name, fallback):
    path = ctypes.util.find_library(name) or fallback
    return ctypes.CDLL(path)


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    output_name, path = argv[1], argv[2]
    with open(path, "rb") as f:
        edid = f.read()
    if not edid or len(edid) % 128:
        print("x-set-edid: %s holds %d bytes, not whole 128-byte blocks" % (path, len(edid)),
              file=sys.stderr)
        return 1

    x11 = load("X11", "libX11.so.6")
    xrandr = load("Xrandr", "libXrandr.so.2")
    c_ulong_p = ctypes.POINTER(ctypes.c_ulong)

    class ScreenResources(ctypes.Structure):
        _fields_ = [("timestamp", ctypes.c_ulong), ("configTimestamp", ctypes.c_ulong),
                    ("ncrtc", ctypes.c_int), ("crtcs", c_ulong_p),
                    ("noutput", ctypes.c_int), ("outputs", c_ulong_p)]

    class OutputInfo(ctypes.Structure):
        _fields_ = [("timestamp", ctypes.c_ulong), ("crtc", ctypes.c_ulong),
                    ("name", ctypes.c_char_p), ("nameLen", ctypes.c_int)]

    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xrandr.XRRGetScreenResources.restype = ctypes.POINTER(ScreenResources)
    xrandr.XRRGetScreenResources.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xrandr.XRRGetOutputInfo.restype = ctypes.POINTER(OutputInfo)
    xrandr.XRRGetOutputInfo.argtypes = [ctypes.c_void_p, ctypes.POINTER(ScreenResources), ctypes.c_ulong]
    xrandr.XRRFreeOutputInfo.argtypes = [ctypes.POINTER(OutputInfo)]
    xrandr.XRRFreeScreenResources.argtypes = [ctypes.POINTER(ScreenResources)]
    xrandr.XRRChangeOutputProperty.argtypes = [
        ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
        ctypes.c_int, ctypes.c_char_p, ctypes.c_int]

    display = x11.XOpenDisplay(None)
    if not display:
        print("x-set-edid: cannot open the X display", file=sys.stderr)
        return 1
    try:
        resources = xrandr.XRRGetScreenResources(display, x11.XDefaultRootWindow(display))
        outputs = []
        for i in range(resources.contents.noutput):
            candidate = resources.contents.outputs[i]
            info = xrandr.XRRGetOutputInfo(display, resources, candidate)
            name = ctypes.string_at(info.contents.name, info.contents.nameLen).decode()
            xrandr.XRRFreeOutputInfo(info)
            if output_name in ("all", name):
                outputs.append(candidate)
        xrandr.XRRFreeScreenResources(resources)
        if not outputs:
            print("x-set-edid: the display has no output %s" % output_name, file=sys.stderr)
            return 1
        edid_atom = x11.XInternAtom(display, b"EDID", 0)
        integer_atom = x11.XInternAtom(display, b"INTEGER", 0)
        prop_mode_replace = 0
        for output in outputs:
            xrandr.XRRChangeOutputProperty(display, output, edid_atom, integer_atom, 8,
                                           prop_mode_replace, edid, len(edid))
        x11.XSync(display, 0)
    finally:
        x11.XCloseDisplay(display)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
