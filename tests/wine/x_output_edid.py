#!/usr/bin/env python3
"""Gives every RandR output of the X display ($DISPLAY) an "EDID" property
(type INTEGER, format 8) holding the bytes of a file, as a monitor's driver
would. Wine copies it into the monitor's "EDID" registry value when its
session starts. xrandr --set cannot write binary data, hence this.

    x_output_edid.py EDID_FILE
"""
import ctypes
import sys

XA_INTEGER = 19
PROP_MODE_REPLACE = 0


class ScreenResources(ctypes.Structure):
    _fields_ = [
        ("timestamp", ctypes.c_ulong),
        ("configTimestamp", ctypes.c_ulong),
        ("ncrtc", ctypes.c_int),
        ("crtcs", ctypes.POINTER(ctypes.c_ulong)),
        ("noutput", ctypes.c_int),
        ("outputs", ctypes.POINTER(ctypes.c_ulong)),
        ("nmode", ctypes.c_int),
        ("modes", ctypes.c_void_p),
    ]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "rb") as f:
        edid = f.read()

    x11 = ctypes.CDLL("libX11.so.6")
    xrandr = ctypes.CDLL("libXrandr.so.2")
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
    xrandr.XRRFreeScreenResources.argtypes = [ctypes.POINTER(ScreenResources)]
    xrandr.XRRChangeOutputProperty.argtypes = [
        ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
        ctypes.c_char_p, ctypes.c_int]

    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("x_output_edid.py: cannot open the X display")
    resources = xrandr.XRRGetScreenResources(display, x11.XDefaultRootWindow(display))
    if not resources or resources.contents.noutput == 0:
        sys.exit("x_output_edid.py: the display has no RandR output")
    atom = x11.XInternAtom(display, b"EDID", 0)
    for i in range(resources.contents.noutput):
        xrandr.XRRChangeOutputProperty(display, resources.contents.outputs[i], atom, XA_INTEGER, 8,
                                       PROP_MODE_REPLACE, edid, len(edid))
    xrandr.XRRFreeScreenResources(resources)
    x11.XSync(display, 0)
    x11.XCloseDisplay(display)


if __name__ == "__main__":
    main()
