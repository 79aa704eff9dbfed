// A screen record: one active monitor as the last enumeration found it.
#pragma once

#include <string>

#include "edid/edid.h"
#include "orvel2.h"

class OvScreen {
public:
    OvScreen(const OvRect& bounds, int colorDepth, double refreshRate, const OvScale& scale, int rotation,
             OvEdid* edid);
    virtual ~OvScreen();
    OvScreen(const OvScreen&) = delete;
    OvScreen& operator=(const OvScreen&) = delete;

    virtual OvSize getRenderingSize() const;
    virtual const OvScale& getPixelRatio() const;
    virtual const char* getWindowsDeviceName() const;
    virtual const char* getWindowsDeviceId() const;
    virtual const char* getX11DisplayName() const;
    virtual bool supportsProfile();
    virtual std::string getProfile();
    virtual bool setProfile(const char* profilePath);
    // Which store answers the profile operations ("x11", "colord"); null
    // where the system has one store only.
    virtual const char* profileSource();
    virtual bool supportsGraphicsCardGamma();
    // Each array holds ov::kGammaRampSize entries and is never null: the
    // interface checks the caller's arrays first (interface/gamma_ramp.h).
    virtual bool getGraphicsCardGamma(double* red, double* green, double* blue);
    virtual bool setGraphicsCardGamma(const double* red, const double* green, const double* blue);

    OvRect bounds;
    int colorDepth;
    double refreshRate;
    OvScale scale;
    int rotation;
    bool primary = false;
    bool mirroring = false;
    OvEdid* edid;  // owned
};
