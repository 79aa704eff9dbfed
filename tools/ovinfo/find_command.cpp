// ovinfo find: the library's lookups of screens by desktop point and by
// monitor (EDID serial number and product name).
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ostream>

#include "ovinfo.h"

namespace ovinfo {

namespace {

// Finds the screens that contain a desktop point or belong to a given monitor, and prints them as
// text lines or one JSON document. The command parses its argument, calls OvFindScreens before any
// lookup, and gathers the matches in one list that both output forms share. Malformed input
// returns the usage exit code before the library is asked anything, while an empty result has an
// exit code of its own.
bool parseInt(const std::string& text, int& value) {
    // Empty text would otherwise leave end at the terminator and parse as 0, turning "5," into the
    // point 5,0.
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long long n = std::strtoll(text.c_str(), &end, 10);
    // Leftover characters, as in "12px", and values outside the 32-bit range are refused, leaving
    // value untouched.
    if (*end || errno == ERANGE || n < -2147483648ll || n > 2147483647ll) return false;
    value = static_cast<int>(n);
    return true;
}

std::string text(const char* value) { return value ? value : ""; }

Json screenEntry(OvScreenRef screen) {
    return {{"index", screenIndex(screen)},
            {"adapter", text(OvGetWindowsScreenDeviceName(screen))},
            {"monitorId", text(OvGetWindowsScreenDeviceId(screen))}};
}

}  // namespace

int findCommand(const Options& options, Streams io) {
    // Equal has_value() results mean that both options or neither were given; exactly one is
    // required.
    if (options.words.size() != 1 || options.point.has_value() == options.monitor.has_value()) {
        io.err << "ovinfo find: use find --point X,Y or find --monitor SERIAL[,NAME] (ovinfo find --help)\n";
        return kExitUsage;
    }
    std::vector<OvScreenRef> found;
    Json query;
    if (options.point) {
        const std::string& p = *options.point;
        std::size_t comma = p.find(',');
        OvPoint point{};
        // The split is at the first comma, so "10,20,30" leaves "20,30" for y, which parseInt
        // rejects at the second comma.
        if (comma == std::string::npos || !parseInt(p.substr(0, comma), point.x) ||
            !parseInt(p.substr(comma + 1), point.y)) {
            io.err << "ovinfo find: --point needs X,Y, two whole numbers, not \"" << p << "\"\n";
            return kExitUsage;
        }
        OvFindScreens();
        const int count = OvGetScreenCountForPoint(point);
        // A negative count is clamped before the cast, which would otherwise turn it into a huge
        // unsigned bound.
        for (unsigned i = 0; i < static_cast<unsigned>(std::max(count, 0)); ++i)
            found.push_back(OvGetScreenForPointAtIndex(point, i));
        query = {{"point", {{"x", point.x}, {"y", point.y}}}};
    } else {
        const std::string& m = *options.monitor;
        std::size_t comma = m.find(',');
        const std::string serial = m.substr(0, comma);
        OvFindScreens();
        // Without a name, every product name the screens' EDIDs carry is
        // asked for, so the serial number alone finds its monitor.
        std::vector<std::string> names;
        // A trailing comma, as in "A1,", still counts as a name: a single lookup with an empty
        // one.
        if (comma != std::string::npos) {
            names.push_back(m.substr(comma + 1));
        } else {
            for (unsigned i = 0; OvScreenRef s = OvGetScreenAtIndex(i); ++i)
                if (OvEdidRef e = OvGetScreenEdid(s)) {
                    std::string name = text(OvGetEdidProductName(e));
                    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
                }
        }
        for (const std::string& name : names) {
            const int count = OvGetScreenCountForMonitor(serial.c_str(), name.c_str());
            for (unsigned i = 0; i < static_cast<unsigned>(std::max(count, 0)); ++i) {
                OvScreenRef s = OvGetScreenForMonitorAtIndex(serial.c_str(), name.c_str(), i);
                // Lookups under different names may return the same screen, so it is kept once.
                if (std::find(found.begin(), found.end(), s) == found.end()) found.push_back(s);
            }
        }
        // Matches arrive grouped by name; sorting puts them in screen index order.
        std::sort(found.begin(), found.end(), [](OvScreenRef a, OvScreenRef b) { return screenIndex(a) < screenIndex(b); });
        query = {{"serialNumber", serial}, {"productName", comma == std::string::npos ? Json(nullptr) : Json(m.substr(comma + 1))}};
    }
    if (options.json) {
        Json screens = Json::array();
        for (OvScreenRef s : found) screens.push_back(screenEntry(s));
        Json doc = {{"version", kJsonVersion}};
        // The query's keys are merged into the top level, beside version and screens.
        doc.update(query);
        doc["screens"] = screens;
        io.out << jsonText(doc) << "\n";
    } else {
        for (OvScreenRef s : found)
            io.out << screenIndex(s) << "  " << text(OvGetWindowsScreenDeviceName(s)) << "  "
                   << text(OvGetWindowsScreenDeviceId(s)) << "\n";
        // JSON output shows no match as an empty screens array instead.
        if (found.empty()) io.err << "ovinfo find: no screen matches\n";
    }
    return found.empty() ? kExitNoScreen : kExitOk;
}

}  // namespace ovinfo
