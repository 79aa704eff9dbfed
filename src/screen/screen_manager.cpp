// The screen list and its lookups; they work on any list of records.
#include "screen/screen_manager.h"

#include <algorithm>
#include <string_view>
#include <tuple>


// The qualified call names the version that runs: by now a derived part is already destroyed, so
// an override of clearScreens is not reached from here.
OvScreenManager::~OvScreenManager() { OvScreenManager::clearScreens(); }

void OvScreenManager::update() {}

// Pointers handed out by the lookups dangle after this call.
void OvScreenManager::clearScreens() {
    for (OvScreen* screen : screens) delete screen;
    screens.clear();
}

int OvScreenManager::getX11EventBase() { return 0; }

namespace {

// The text up to its first hyphen, or all of it.
std::string_view beforeHyphen(std::string_view text) { return text.substr(0, text.find('-')); }

// An index past the end, or any index into an empty list, gives null.
template <typename List>
OvScreen* atIndex(const List& list, unsigned int index) {
    return index < list.size() ? list[index] : nullptr;
}

}  // namespace

std::vector<OvScreen*> OvScreenManager::getScreensForMonitor(const std::string& serialNumber,
                                                             const std::string& productName) const {
    std::vector<OvScreen*> matches;
    // With names "AB12-X" and "AB12-Y" both sides compare as "AB12"; a name without a hyphen is
    // compared whole.
    const std::string_view product = beforeHyphen(productName);
    for (OvScreen* screen : screens) {
        if (!screen || !screen->edid) continue;
        // The serial number must match in full, and two empty ones count as equal.
        if (screen->edid->serialNumber != serialNumber) continue;
        if (beforeHyphen(screen->edid->productName) == product) matches.push_back(screen);
    }
    return matches;
}

OvScreen* OvScreenManager::getScreenForMonitor(const std::string& serialNumber, const std::string& productName,
                                               unsigned int index) const {
    // The index counts matches, not positions in screens.
    return atIndex(getScreensForMonitor(serialNumber, productName), index);
}

std::vector<OvScreen*> OvScreenManager::getScreensForPoint(const OvPoint& point) const {
    std::vector<OvScreen*> matches;
    for (OvScreen* screen : screens) {
        // Mirroring screens share their bounds, so one point can match several records.
        if (screen && OvRectContainsPoint(screen->bounds, point)) matches.push_back(screen);
    }
    return matches;
}

OvScreen* OvScreenManager::getScreenForPoint(const OvPoint& point, unsigned int index) const {
    return atIndex(getScreensForPoint(point), index);
}

// Flags are only set here, never cleared, so the records must arrive with both false. Unlike in
// the lookups, a null entry is not tolerated.
void markMirroringAndPrimary(const std::vector<OvScreen*>& screens, const OvScreen* primary) {
    const auto key = [](const OvScreen* s) { return std::tie(s->bounds.x, s->bounds.y, s->bounds.width, s->bounds.height); };
    // Sorting a copy keeps the caller's discovery order.
    std::vector<OvScreen*> byBounds(screens);
    std::sort(byBounds.begin(), byBounds.end(), [&](const OvScreen* a, const OvScreen* b) { return key(a) < key(b); });
    // Sorting puts equal bounds side by side: with three equal records, pairs (0,1) and (1,2) mark
    // all three.
    for (std::size_t i = 1; i < byBounds.size(); ++i) {
        if (OvRectEqual(byBounds[i - 1]->bounds, byBounds[i]->bounds)) {
            byBounds[i - 1]->mirroring = true;
            byBounds[i]->mirroring = true;
        }
    }
    if (primary && std::find(screens.begin(), screens.end(), primary) != screens.end()) {
        for (OvScreen* screen : screens)
            if (screen == primary) screen->primary = true;
        return;
    }
    // Mirrors at the origin all become primary together.
    for (OvScreen* screen : screens)
        if (screen->bounds.x == 0 && screen->bounds.y == 0) screen->primary = true;
}
