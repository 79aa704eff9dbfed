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

class OvScreenManagerWin : public OvScreenManager {
public:
    ~OvScreenManagerWin() override;
    // Rebuilds the list from the system's displays (screen/display_enumeration.cpp).
    // All or nothing when memory runs out: the list is left empty, no record
    // or EDID copy is leaked, and std::bad_alloc reaches the caller, which in
    // the library is always an interface function that answers 0 or null.
    void update() override;
};

// A new, empty manager for the current system: the X11 one where the system
// has an X server (screen/screen_x11.h), else the Windows one.
OvScreenManager* createScreenManager();

// The process-wide manager pointer; null until a screen function needs it.
OvScreenManager*& screenManagerPointer();
