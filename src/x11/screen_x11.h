// The screens of an X server: one record per RandR output that drives a
// CRTC with a mode and is not "disconnected", read through the platform's X11 area (platform/xcb/x11_api.h).
// Built for hosts other than Windows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
    // usable(), and then starts the deadline of a call (X11Api::beginCall).
    bool begin();
    // RandR's version as the server answered it.
    void noteVersion(std::uint32_t major, std::uint32_t minor);
    bool randrUsable() const;        // present, 1.3 or later
    bool randrHasMonitors() const;   // 1.5 or later

    ov::platform::X11Api& api;
    ov::platform::XConnection handle = 0;
    int screenNumber = 0;
    ov::platform::XScreenSetup setup;  // of screenNumber
    ov::platform::XExtension randr;
    bool versionKnown = false;
    std::uint32_t randrMajor = 0;
    std::uint32_t randrMinor = 0;
    bool timeoutLogged = false;
};

// One call of a screen to the server: starts the call's deadline; when the
// call ends with the connection dropped at the deadline, logs so (once per
// connection).
class OvX11Call {
public:
    explicit OvX11Call(OvX11Connection* connection);
    ~OvX11Call();
    OvX11Call(const OvX11Call&) = delete;
    OvX11Call& operator=(const OvX11Call&) = delete;
    bool ok() const { return ok_; }

private:
    OvX11Connection* connection_;
    bool ok_;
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
    // "_ICC_PROFILE" for profile number 0, "_ICC_PROFILE_n" for number n.
    std::string profileAtomName() const;

    std::shared_ptr<OvX11Connection> connection;
    ov::platform::XId output;
    ov::platform::XId crtc;
    std::string outputName;
    unsigned int index;  // in the manager's list
    // The number other programs give this screen's monitor: the index of
    // the RandR 1.5 monitor that holds the output (below 1.5, Xinerama's
    // screen with these bounds; else the index in the list).
    unsigned int profileNumber = 0;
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
    // Why the last update found no screens; empty when it found some.
    const std::string& noScreensReason() const { return reason_; }
    // Opens the connection unless one is open and usable; false (with a
    // reason) when the display cannot be opened. A connection refused at
    // first is tried once more.
    bool connect();

private:
    void numberProfiles(const std::vector<ov::platform::XRandrMonitor>* monitors,
                        const std::vector<ov::platform::XId>& outputs);

    std::shared_ptr<OvX11Connection> connection_;
    std::string reason_;
};

// Whether the current system has an X11 area and $DISPLAY names a display
// (opens no connection: the screen functions open the one they use).
bool ovX11DisplayAvailable();
// Why the process-wide manager's last enumeration found no X11 screens;
// empty when it found some or is no X11 manager.
std::string ovX11NoScreensReason();

// Screen rates and rotations from RandR values, shared with the tests.
double ovX11RefreshRate(const ov::platform::XRandrMode& mode);
int ovX11Rotation(std::uint16_t rotation);
// Xft.dpi from the text of a RESOURCE_MANAGER property, looked up as Xft
// does (name "Xft.dpi", class "Xft.Dpi", the most specific entry winning)
// and read as its leading number whatever the locale; 0 when absent or not
// a finite number in 0 < dpi <= kOvX11MaximumDpi.
inline constexpr double kOvX11MaximumDpi = 1536.0;  // a scale of 16
double ovX11XftDpi(const std::string& resources);
