#!/usr/bin/env python3
"""Compares `ovinfo --json screens` with what the X server's own tools say.

  compare_xrandr.py OVINFO      (uses $DISPLAY)

Field by field, for every screen: the output's name, bounds, rotation and
refresh rate (of its current mode) from `xrandr --verbose`, primary (the
output xrandr marks primary, else the screens at +0+0), mirroring (equal
bounds), the EDID bytes (the output's EDID property as xrandr prints it);
the scale and pixel ratio from Xft.dpi in `xrdb -query`; the colour depth
(bits per pixel of the root window's depth) and RandR's first event from
`xdpyinfo -queryExtensions`. Exit status 1 with every difference listed.
"""

import json
import re
import subprocess
import sys

ROTATIONS = {"normal": 0, "left": 90, "inverted": 180, "right": 270}
HEADER = re.compile(
    r"^(?P<name>\S+) (?P<connection>connected|disconnected|unknown connection)"
    r"(?P<primary> primary)?"
    r"(?: (?P<w>\d+)x(?P<h>\d+)\+(?P<x>-?\d+)\+(?P<y>-?\d+))?"
    r"(?: \(0x[0-9a-f]+\))?"
    r"(?: (?P<rotation>normal|left|inverted|right))?")
CURRENT_MODE = re.compile(r"^  \S+ \(0x[0-9a-f]+\) .*\*current")
V_CLOCK = re.compile(r"^\s+v: .*clock\s+(?P<rate>[0-9.]+)Hz")


def command(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def xrandr_screens():
    """The outputs that drive a CRTC, in xrandr's (RandR's) order."""
    screens = []
    current = None
    in_edid = False
    mode_is_current = False
    for line in command("xrandr", "--verbose").splitlines():
        header = HEADER.match(line)
        if header and not line.startswith((" ", "\t")):
            current = None
            in_edid = False
            if header["connection"] == "connected" and header["w"] is not None:
                current = {
                    "name": header["name"],
                    "bounds": {"x": int(header["x"]), "y": int(header["y"]),
                               "width": int(header["w"]), "height": int(header["h"])},
                    "rotation": ROTATIONS[header["rotation"] or "normal"],
                    "primaryNamed": header["primary"] is not None,
                    "edid": "",
                    "refresh": None,
                }
                screens.append(current)
            continue
        if current is None:
            continue
        if line.startswith("\tEDID:"):
            in_edid = True
            continue
        if in_edid:
            if line.startswith("\t\t") and re.fullmatch(r"[0-9a-f]+", line.strip()):
                current["edid"] += line.strip()
                continue
            in_edid = False
        if line.startswith("  ") and not line.startswith("   "):
            mode_is_current = CURRENT_MODE.match(line) is not None
            continue
        clock = V_CLOCK.match(line)
        if clock and mode_is_current:
            current["refresh"] = clock["rate"]
            mode_is_current = False
    return screens


def xft_scale():
    for line in command("xrdb", "-query").splitlines():
        name, _, value = line.partition(":")
        if name.strip() == "Xft.dpi":
            return float(value.strip()) / 96.0
    return 1.0


def xdpyinfo_facts():
    text = command("xdpyinfo", "-queryExtensions")
    depth = int(re.search(r"depth of root window:\s+(\d+) planes", text).group(1))
    formats = dict((int(d), int(b)) for d, b in re.findall(r"depth (\d+), bits_per_pixel (\d+)", text))
    randr = re.search(r"RANDR\s+\(opcode: \d+, base event: (\d+)", text)
    return formats.get(depth, depth), int(randr.group(1)) if randr else 0


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    ovinfo = subprocess.run([argv[1], "--json", "screens"], check=True, capture_output=True, text=True)
    ours = json.loads(ovinfo.stdout)
    theirs = xrandr_screens()
    scale = xft_scale()
    bpp, event_base = xdpyinfo_facts()

    differences = []

    def compare(what, got, want):
        if got != want:
            differences.append("%s: ovinfo %r, the server %r" % (what, got, want))

    if "bundled example machine" in ovinfo.stderr:
        differences.append("ovinfo showed its bundled machine, not the X display")
    compare("screenCount", ours["screenCount"], len(theirs))
    compare("x11EventBase", ours.get("x11EventBase"), event_base)
    named = [s for s in theirs if s["primaryNamed"]]
    for i, (mine, xs) in enumerate(zip(ours["screens"], theirs)):
        tag = "screen %d (%s)" % (i, xs["name"])
        primary = xs["primaryNamed"] if named else (xs["bounds"]["x"] == 0 and xs["bounds"]["y"] == 0)
        mirroring = any(o is not xs and o["bounds"] == xs["bounds"] for o in theirs)
        compare(tag + " x11DisplayName", mine["x11DisplayName"], xs["name"])
        compare(tag + " bounds", mine["bounds"], xs["bounds"])
        compare(tag + " renderingSize", mine["renderingSize"],
                {"width": xs["bounds"]["width"], "height": xs["bounds"]["height"]})
        compare(tag + " rotation", mine["rotation"], xs["rotation"])
        compare(tag + " refreshRate", "%.2f" % mine["refreshRate"], xs["refresh"])
        compare(tag + " primary", mine["primary"], primary)
        compare(tag + " mirroring", mine["mirroring"], mirroring)
        compare(tag + " colorDepth", mine["colorDepth"], bpp)
        compare(tag + " scale", mine["scale"], {"x": scale, "y": scale})
        compare(tag + " pixelRatio", mine["pixelRatio"], {"x": scale, "y": scale})
        compare(tag + " edid", mine["edid"]["bytes"].lower() if mine["edid"] else "", xs["edid"])
        compare(tag + " adapter", mine["adapter"], "")
        compare(tag + " monitorId", mine["monitorId"], "")

    for d in differences:
        print("compare_xrandr: " + d, file=sys.stderr)
    if not differences:
        print("compare_xrandr: %d screen(s), every field as the server says" % len(theirs))
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
