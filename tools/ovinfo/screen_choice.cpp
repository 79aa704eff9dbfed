// Which screen a command works on: --screen by index, adapter name or
// monitor id, as users know their screens.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ostream>

#include "ovinfo.h"
#if !defined(_WIN32)
#include "x11/screen_x11.h"
#endif

namespace ovinfo {

namespace {

bool sameText(std::string_view a, std::string_view b) {
    // Equal lengths are what make b[i] valid for each i below a.size() in the loop.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// An adapter is named as the system names it (\\.\DISPLAY2) or without its
// prefix (DISPLAY2); case does not matter, as on Windows.
bool namesAdapter(std::string_view given, const char* adapter) {
    // A screen without an adapter name matches nothing, and no string_view is built from a null
    // pointer.
    if (!adapter || !*adapter) return false;
    std::string_view name(adapter);
    if (sameText(given, name)) return true;
    constexpr std::string_view prefix = "\\\\.\\";
    // substr cuts its count to what is left, so a name shorter than the four-character prefix just
    // compares unequal. With \\.\DISPLAY2 the comparison is against DISPLAY2.
    return name.substr(0, prefix.size()) == prefix && sameText(given, name.substr(prefix.size()));
}

std::optional<unsigned> indexOf(const std::string& text) {
    // Ten digits are enough for 4294967295 and far too few to overflow strtoull. Longer text,
    // leading zeros included, is no index and is tried as a name.
    if (text.empty() || text.size() > 10) return std::nullopt;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    unsigned long long n = std::strtoull(text.c_str(), nullptr, 10);
    // Ten digits can still exceed 32 bits: 4294967296 stops here rather than wrapping to screen 0
    // in the cast.
    if (n > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<unsigned>(n);
}

std::string screensFound(int count) {
    std::string text = std::to_string(count) + (count == 1 ? " screen" : " screens") + " found";
    // The reason describes the last OvFindScreens, so it is asked for only when that call found
    // nothing.
    const std::string reason = count == 0 ? noScreensReason() : std::string();
    return reason.empty() ? text : text + ": " + reason;
}

}  // namespace

std::string noScreensReason() {
#if defined(_WIN32)
    return std::string();
#else
    return ovX11NoScreensReason();
#endif
}

int refuseWithoutDisplay(Streams io, const std::string& command) {
    const char* display = std::getenv("DISPLAY");
    io.err << "ovinfo " << command << ": no display can be opened ("
           << (display && *display ? std::string("$DISPLAY is ") + display : std::string("$DISPLAY is not set"))
           << "), so there is no screen to change; --machine FILE tries the command on a machine file\n";
    return kExitFailed;
}

// Walks the list until the screen or its end. A screen that is not in the list gets the list's
// length, so 2 when there are screens 0 and 1.
unsigned screenIndex(OvScreenRef screen) {
    for (unsigned i = 0;; ++i) {
        OvScreenRef s = OvGetScreenAtIndex(i);
        if (!s || s == screen) return i;
    }
}

std::string screenLabel(OvScreenRef screen) {
    const char* adapter = OvGetWindowsScreenDeviceName(screen);
    return "screen " + std::to_string(screenIndex(screen)) + (adapter && *adapter ? std::string(" (") + adapter + ")" : "");
}

OvScreenRef chosenScreen(const Options& options, Streams io, const char* command, int& exit) {
    // Set ahead of the lookups and left so on success too; exit means something only when null is
    // returned.
    exit = kExitNoScreen;
    const std::string given = options.screen.value_or("0");
    const int count = OvFindScreens();
    // Text that reads as an index is never tried as a name, even when no screen has that index.
    if (std::optional<unsigned> index = indexOf(given)) {
        OvScreenRef screen = OvGetScreenAtIndex(*index);
        if (!screen) io.err << "ovinfo " << command << ": no screen " << *index << " (" << screensFound(count) << ")\n";
        return screen;
    }
    std::vector<unsigned> matches;
    // A count below zero would turn into a huge unsigned bound, hence the clamp before the cast.
    for (unsigned i = 0; i < static_cast<unsigned>(count > 0 ? count : 0); ++i) {
        OvScreenRef s = OvGetScreenAtIndex(i);
        const char* id = OvGetWindowsScreenDeviceId(s);
        if (namesAdapter(given, OvGetWindowsScreenDeviceName(s)) || (id && *id && sameText(given, id)))
            matches.push_back(i);
    }
    if (matches.empty()) {
        io.err << "ovinfo " << command << ": no screen is named \"" << given
               << "\" (an index, adapter name or monitor id as ovinfo screens lists them; " << screensFound(count)
               << ")\n";
        return nullptr;
    }
    // Several screens can share a name, and picking the first could act on the wrong one. This
    // counts as a usage error, not as a missing screen.
    if (matches.size() > 1) {
        io.err << "ovinfo " << command << ": \"" << given << "\" names screens";
        for (unsigned i : matches) io.err << " " << i;
        io.err << "; give the index or the monitor id\n";
        exit = kExitUsage;
        return nullptr;
    }
    return OvGetScreenAtIndex(matches.front());
}

bool screenEdidBytes(const Options& options, Streams io, std::string& name, std::vector<std::uint8_t>& bytes, int& exit) {
    OvScreenRef screen = chosenScreen(options, io, "edid", exit);
    if (!screen) return false;
    name = screenLabel(screen);
    OvEdidRef edid = OvGetScreenEdid(screen);
    const int size = OvGetEdidByteSize(edid);
    if (!edid || size <= 0) {
        io.err << "ovinfo edid: " << name << " has no EDID (the system gave none for its monitor)\n";
        exit = kExitFailed;
        return false;
    }
    bytes.resize(static_cast<std::size_t>(size));
    // The argument is evaluated first, so the data is written into the full buffer and then cut to
    // the returned count. A negative return becomes 0 and leaves bytes empty.
    bytes.resize(static_cast<std::size_t>(std::max(0, OvGetEdidByteData(edid, bytes.data(), static_cast<unsigned>(size)))));
    return true;
}

}  // namespace ovinfo
