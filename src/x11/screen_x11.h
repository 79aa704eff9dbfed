// The screens of an X server: one record per connected RandR output that
// drives a CRTC, read through the platform's X11 area (platform/xcb/x11_api.h).
// Built for hosts other than Windows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "colord/colord_profiles.h"
#include "platform/xcb/x11_api.h"
#include "screen/screen.h"
#include "screen/screen_manager.h"

// One connection to the X server, shared by the manager and its records.
// The handle is given back when the last holder lets it go.
struct OvX11Connection {
    explicit OvX11Connection(ov::platform::X11Api& api);
    ~OvX11Connection();
    OvX11Connection(const OvX11Connection&) = delete;
    OvX11Connection& operator=(const OvX11Connection&) = delete;

    // True while the server answers: a handle without a connection error.
    bool usable() const;

    ov::platform::X11Api& api;
    ov::platform::XConnection handle = 0;
    int screenNumber = 0;
    ov::platform::XScreenSetup setup;  // of screenNumber
    ov::platform::XExtension randr;
};

class OvScreenX11 : public OvScreen {
public:
    // Takes ownership of edid (may be null), also when construction fails.
    OvScreenX11(std::shared_ptr<OvX11Connection> connection, ov::platform::XId output, ov::platform::XId crtc,
                const std::string& outputName, unsigned int index, const OvRect& bounds, int colorDepth,
                double refreshRate, const OvScale& scale, int rotation, OvEdid* edid);
    ~OvScreenX11() override;

    const char* getX11DisplayName() const override;
    bool supportsProfile() override;
    // Through colord where it holds a device for the output, else the root
    // window's property alone (x11/profile_x11.cpp).
    const char* profileSource() override;
    std::string getProfile() override;
    bool setProfile(const char* profilePath) override;
    std::string getRootWindowProfile();
    bool setRootWindowProfile(const char* profilePath);
    ov::colord::Display colordDisplay() const;
    bool supportsGraphicsCardGamma() override;                                                  // x11/gamma_x11.cpp
    bool getGraphicsCardGamma(double* red, double* green, double* blue) override;               // x11/gamma_x11.cpp
    bool setGraphicsCardGamma(const double* red, const double* green, const double* blue) override;  // x11/gamma_x11.cpp

    // The root window property that holds this screen's profile:
    // "_ICC_PROFILE" for the first screen, "_ICC_PROFILE_n" for screen n.
    std::string profileAtomName() const;

    std::shared_ptr<OvX11Connection> connection;
    ov::platform::XId output;
    ov::platform::XId crtc;
    std::string outputName;
    unsigned int index;  // in the manager's list
};

class OvScreenManagerX11 : public OvScreenManager {
public:
    OvScreenManagerX11();
    ~OvScreenManagerX11() override;

    // Rebuilds the list from the server's RandR outputs. Connects first when
    // there is no connection or the server has gone away. All or nothing: a
    // broken connection or running out of memory midway leaves the list
    // empty (std::bad_alloc reaches the interface function, which answers 0).
    void update() override;
    // The RandR extension's first event; 0 without a usable connection.
    int getX11EventBase() override;

private:
    bool connect();

    std::shared_ptr<OvX11Connection> connection_;
};

// Whether the X display that $DISPLAY names can be opened through the
// current system's X11 area (false when it has none).
bool ovX11DisplayAvailable();

// Screen rates and rotations from RandR values, shared with the tests.
double ovX11RefreshRate(const ov::platform::XRandrMode& mode);
int ovX11Rotation(std::uint16_t rotation);
// Xft.dpi from the text of a RESOURCE_MANAGER property; 0 when absent or
// not a positive number.
double ovX11XftDpi(const std::string& resources);
