// A screen record: one active monitor as the last enumeration found it.
#pragma once

#include <string>
#include <vector>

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
    virtual std::uint32_t getMacDisplayId() const;
    virtual std::uint32_t getMacDisplayLocation() const;
    virtual const char* getX11DisplayName() const;
    virtual bool supportsProfile();
    virtual std::string getProfile();
    virtual bool setProfile(const char* profilePath);
    virtual bool supportsGraphicsCardGamma();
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

class OvScreenWin : public OvScreen {
public:
    // Takes ownership of edid (may be null), also when construction fails.
    OvScreenWin(const std::string& deviceName, const std::string& deviceId, const std::vector<std::string>& monitorIds,
                const OvRect& bounds, int colorDepth, double refreshRate, const OvScale& scale,
                const OvScale& pixelRatio, int rotation, OvEdid* edid);
    ~OvScreenWin() override;

    const OvScale& getPixelRatio() const override;
    const char* getWindowsDeviceName() const override;
    const char* getWindowsDeviceId() const override;
    bool supportsProfile() override;
    std::string getProfile() override;                              // color/profile.cpp
    bool setProfile(const char* profilePath) override;              // color/profile.cpp
    bool supportsGraphicsCardGamma() override;                      // color/gamma.cpp
    bool getGraphicsCardGamma(double* red, double* green, double* blue) override;               // color/gamma.cpp
    bool setGraphicsCardGamma(const double* red, const double* green, const double* blue) override;  // color/gamma.cpp

    std::string deviceName;
    std::string deviceId;
    std::vector<std::string> monitorIds;
    OvScale pixelRatio;
    bool gammaSupported = false;
    bool gammaChecked = false;
};
