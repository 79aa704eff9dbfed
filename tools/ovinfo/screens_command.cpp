// ovinfo screens: every screen the library finds, with its monitor's EDID.
#include <algorithm>
#include <cstdio>
#include <ostream>

#include "ovinfo.h"

namespace ovinfo {

namespace {

// Rounds to the given decimals: 59.94 with 0 gives 60, 1.5 with 2 gives 1.50. snprintf bounds the
// write, so an overlong value is cut to 63 characters.
std::string number(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string text(const char* value) { return value ? value : ""; }

// " (colord)": where the profile comes from, on systems with more than one store.
std::string profileFrom(OvScreenRef screen) {
    const char* source = profileSourceOf(screen);
    return source ? std::string(" (") + source + ")" : std::string();
}

// Only ever widens: a value already at or over width comes back whole.
std::string pad(std::string value, std::size_t width) {
    if (value.size() < width) value.resize(width, ' ');
    return value;
}

// Columns of a table, each as wide as its widest cell.
void printTable(std::ostream& out, const std::vector<std::vector<std::string>>& rows, const std::string& indent) {
    // Widths must be known before the first line goes out, hence two passes over the rows.
    // Headings are ordinary rows and count towards the width.
    std::vector<std::size_t> widths;
    for (const auto& row : rows)
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (widths.size() <= i) widths.push_back(0);
            widths[i] = std::max(widths[i], row[i].size());
        }
    for (const auto& row : rows) {
        // Cells before the last are padded to their column's width plus 2, so a column whose
        // widest cell has 9 characters takes 11. The last cell gets no padding, and the trim below
        // removes the blanks left when it is empty.
        std::string line = indent;
        for (std::size_t i = 0; i < row.size(); ++i) line += i + 1 < row.size() ? pad(row[i], widths[i] + 2) : row[i];
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out << line << "\n";
    }
}

Json screenToJson(unsigned index, OvScreenRef screen) {
    OvRect bounds = OvGetScreenBounds(screen);
    OvScale scale = OvGetScreenScale(screen);
    OvScale ratio = OvGetScreenPixelRatio(screen);
    OvSize rendering = OvGetScreenRenderingSize(screen);
    OvEdidRef edid = OvGetScreenEdid(screen);
    const char* source = profileSourceOf(screen);
    return Json{
        {"index", index},
        {"bounds", {{"x", bounds.x}, {"y", bounds.y}, {"width", bounds.width}, {"height", bounds.height}}},
        {"renderingSize", {{"width", rendering.width}, {"height", rendering.height}}},
        {"colorDepth", OvGetScreenColorDepth(screen)},
        {"refreshRate", OvGetScreenRefreshRate(screen)},
        {"rotation", OvGetScreenRotation(screen)},
        {"scale", {{"x", scale.x}, {"y", scale.y}}},
        {"pixelRatio", {{"x", ratio.x}, {"y", ratio.y}}},
        {"primary", OvIsScreenPrimary(screen) == 1},
        {"mirroring", OvIsScreenMirroring(screen) == 1},
        {"adapter", text(OvGetWindowsScreenDeviceName(screen))},
        {"monitorId", text(OvGetWindowsScreenDeviceId(screen))},
        {"profileSettable", OvSupportsScreenProfile(screen) == 1},
        {"profileSource", source ? Json(source) : Json(nullptr)},
        {"rampSettable", OvSupportsScreenGraphicsCardGamma(screen) == 1},
        {"x11DisplayName", text(OvGetX11ScreenDisplayName(screen))},
        {"source", screenSource(screen)},
        {"edid", edid ? edidToJson(edid) : Json(nullptr)},
    };
}

// Each adapter with the ids of its monitors, in the order of the screens
// (X11 screens have none).
std::vector<std::pair<std::string, std::vector<std::string>>> adaptersOf(int count) {
    // A vector searched by name keeps the adapters in the order first met. Screens on DISPLAY1,
    // DISPLAY2, DISPLAY1 with ids A, B, C give DISPLAY1 with A and C, then DISPLAY2 with B.
    std::vector<std::pair<std::string, std::vector<std::string>>> adapters;
    for (unsigned i = 0; i < static_cast<unsigned>(count > 0 ? count : 0); ++i) {
        OvScreenRef s = OvGetScreenAtIndex(i);
        if (!OvGetWindowsScreenDeviceName(s)) continue;
        std::string name = text(OvGetWindowsScreenDeviceName(s));
        auto it = std::find_if(adapters.begin(), adapters.end(), [&](const auto& a) { return a.first == name; });
        // insert may move the storage and leave the old iterator dangling, so it is taken anew
        // from the return value, which points at the new entry.
        if (it == adapters.end()) it = adapters.insert(adapters.end(), {name, {}});
        it->second.push_back(text(OvGetWindowsScreenDeviceId(s)));
    }
    return adapters;
}

}  // namespace

int screensCommand(const Options& options, Streams io) {
    if (options.words.size() > 1) {
        io.err << "ovinfo screens: takes no arguments\n";
        return kExitUsage;
    }
    int count = OvFindScreens();
    // An X display that gives no screens says why, and the exit says so.
    const std::string reason = count == 0 ? noScreensReason() : std::string();
    if (!reason.empty()) io.err << "ovinfo screens: no screens: " << reason << "\n";
    const int noScreens = reason.empty() ? kExitOk : kExitNoScreen;
    if (options.json) {
        Json screens = Json::array();
        for (unsigned i = 0; i < static_cast<unsigned>(count); ++i) screens.push_back(screenToJson(i, OvGetScreenAtIndex(i)));
        Json adapters = Json::array();
        for (const auto& [name, ids] : adaptersOf(count)) adapters.push_back({{"name", name}, {"monitorIds", ids}});
        io.out << jsonText({{"version", kJsonVersion}, {"screenCount", count}, {"x11EventBase", OvGetX11ScreenEventBase()},
                            {"screens", screens}, {"adapters", adapters}})
               << "\n";
        return noScreens;
    }
    io.out << count << (count == 1 ? " screen" : " screens") << "\n";
    if (count <= 0) return noScreens;

    std::vector<std::vector<std::string>> rows = {
        {"#", "adapter", "bounds", "depth", "refresh", "rotation", "scale", "pixel ratio", "flags", "profile", "ramp", "source"}};
    std::vector<std::vector<std::string>> monitors = {{"#", "monitor id", "EDID"}};
    for (unsigned i = 0; i < static_cast<unsigned>(count); ++i) {
        OvScreenRef s = OvGetScreenAtIndex(i);
        OvRect b = OvGetScreenBounds(s);
        OvScale scale = OvGetScreenScale(s);
        OvScale ratio = OvGetScreenPixelRatio(s);
        std::string flags;
        if (OvIsScreenPrimary(s)) flags = "primary";
        if (OvIsScreenMirroring(s)) flags += flags.empty() ? "mirroring" : ", mirroring";
        // An X11 screen has no adapter name: its output's name stands there.
        const char* adapter = OvGetWindowsScreenDeviceName(s);
        rows.push_back({std::to_string(i), text(adapter ? adapter : OvGetX11ScreenDisplayName(s)),
                        std::to_string(b.x) + "," + std::to_string(b.y) + " " + std::to_string(b.width) + "x" +
                            std::to_string(b.height),
                        std::to_string(OvGetScreenColorDepth(s)) + " bpp",
                        number(OvGetScreenRefreshRate(s), 0) + " Hz", std::to_string(OvGetScreenRotation(s)),
                        number(scale.x, 2) + "x" + number(scale.y, 2), number(ratio.x, 2) + "x" + number(ratio.y, 2),
                        flags.empty() ? "-" : flags,
                        std::string(OvSupportsScreenProfile(s) ? "settable" : "fixed") + profileFrom(s),
                        OvSupportsScreenGraphicsCardGamma(s) ? "settable" : "fixed", screenSource(s)});
        monitors.push_back({std::to_string(i), text(OvGetWindowsScreenDeviceId(s)), edidSummary(OvGetScreenEdid(s))});
    }
    io.out << "\n";
    printTable(io.out, rows, "");
    io.out << "\n";
    printTable(io.out, monitors, "");
    std::vector<std::vector<std::string>> adapters = {{"adapter", "monitor ids"}};
    for (const auto& [name, ids] : adaptersOf(count)) {
        std::string list;
        for (const std::string& id : ids) list += (list.empty() ? "" : ", ") + id;
        adapters.push_back({name, list});
    }
    if (adapters.size() > 1) {
        io.out << "\n";
        printTable(io.out, adapters, "");
    }
    return kExitOk;
}

}  // namespace ovinfo
