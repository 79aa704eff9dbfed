// The screen list and its lookups; they work on any list of records.
#include "screen/screen_manager.h"

#include <string_view>

#include "platform/system.h"
#if !defined(_WIN32)
#include <memory>

#include "screen/screen_x11.h"
#include "wayland/screen_wayland.h"
#endif

OvScreenManager::~OvScreenManager() { OvScreenManager::clearScreens(); }

void OvScreenManager::update() {}

void OvScreenManager::clearScreens() {
    for (OvScreen* screen : screens) delete screen;
    screens.clear();
}

int OvScreenManager::getX11EventBase() { return 0; }

namespace {

// The text up to its first hyphen, or all of it.
std::string_view beforeHyphen(std::string_view text) { return text.substr(0, text.find('-')); }

template <typename List>
OvScreen* atIndex(const List& list, unsigned int index) {
    return index < list.size() ? list[index] : nullptr;
}

}  // namespace

std::vector<OvScreen*> OvScreenManager::getScreensForMonitor(const std::string& serialNumber,
                                                             const std::string& productName) const {
    std::vector<OvScreen*> matches;
    const std::string_view product = beforeHyphen(productName);
    for (OvScreen* screen : screens) {
        if (!screen || !screen->edid) continue;
        if (screen->edid->serialNumber != serialNumber) continue;
        if (beforeHyphen(screen->edid->productName) == product) matches.push_back(screen);
    }
    return matches;
}

OvScreen* OvScreenManager::getScreenForMonitor(const std::string& serialNumber, const std::string& productName,
                                               unsigned int index) const {
    return atIndex(getScreensForMonitor(serialNumber, productName), index);
}

std::vector<OvScreen*> OvScreenManager::getScreensForPoint(const OvPoint& point) const {
    std::vector<OvScreen*> matches;
    for (OvScreen* screen : screens) {
        if (screen && OvRectContainsPoint(screen->bounds, point)) matches.push_back(screen);
    }
    return matches;
}

OvScreen* OvScreenManager::getScreenForPoint(const OvPoint& point, unsigned int index) const {
    return atIndex(getScreensForPoint(point), index);
}

OvScreenManagerWin::~OvScreenManagerWin() { clearScreens(); }

OvScreenManager* createScreenManager() {
#if !defined(_WIN32)
    // A Wayland session (a compositor answers) first, else the X display.
    if (ov::platform::system().wayland) {
        auto wayland = std::make_unique<OvScreenManagerWayland>();
        if (wayland->connect()) return wayland.release();
    }
    if (ov::platform::system().x11) return new OvScreenManagerX11();
#endif
    return new OvScreenManagerWin();
}
