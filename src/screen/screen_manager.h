// The ordered list of screen records and its lookups.
#pragma once

#include <string>
#include <vector>

#include "screen/screen.h"

class OvScreenManager {
public:
    OvScreenManager() = default;
    virtual ~OvScreenManager();
    OvScreenManager(const OvScreenManager&) = delete;
    OvScreenManager& operator=(const OvScreenManager&) = delete;

    virtual void update();
    virtual void clearScreens();
    virtual int getX11EventBase();

    std::vector<OvScreen*> getScreensForMonitor(const std::string& serialNumber, const std::string& productName) const;
    OvScreen* getScreenForMonitor(const std::string& serialNumber, const std::string& productName,
                                  unsigned int index) const;
    std::vector<OvScreen*> getScreensForPoint(const OvPoint& point) const;
    OvScreen* getScreenForPoint(const OvPoint& point, unsigned int index) const;

    std::vector<OvScreen*> screens;  // owned, in discovery order
};

// The last pass of every enumeration, over the whole list: screens with
// equal bounds mirror each other (sorted by bounds, each is compared with its
// neighbours only, so the pass grows as n log n); the screen the system names
// primary is primary, and where it names none (null, or not in the list),
// every screen at the desktop origin.
void markMirroringAndPrimary(const std::vector<OvScreen*>& screens, const OvScreen* primary = nullptr);

// A new, empty manager for the installed system. Each kind of binary links
// its own choice of backends (src/backends/): the DLL the Windows one, the
// Linux library the X11 one, the tests and tools whichever system they run.
OvScreenManager* createScreenManager();

// The process-wide manager pointer; null until a screen function needs it.
OvScreenManager*& screenManagerPointer();
