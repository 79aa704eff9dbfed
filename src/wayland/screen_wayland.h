// The screens of a Wayland compositor: one record per wl_output, read
// through the platform's Wayland area (platform/wayland/wayland_api.h), with
// each output's EDID from the kernel's DRM connector of the same name.
// Built for hosts other than Windows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/files_api.h"
#include "platform/wayland/wayland_api.h"
#include "screen/screen.h"
#include "screen/screen_manager.h"

// What one wl_output (and its xdg-output) has announced.
struct OvWaylandOutput {
    std::uint32_t global = 0;  // the registry's name
    ov::platform::WlObject output = 0;
    ov::platform::WlObject xdgOutput = 0;

    std::int32_t x = 0, y = 0;  // wl_output.geometry
    std::int32_t transform = 0;
    bool hasMode = false;  // the current mode
    std::int32_t modeWidth = 0, modeHeight = 0;
    std::int32_t refreshMillihertz = 0;
    std::int32_t scaleFactor = 1;  // wl_output.scale
    std::string name;              // wl_output.name (version 4)
    bool hasLogicalPosition = false, hasLogicalSize = false;
    std::int32_t logicalX = 0, logicalY = 0, logicalWidth = 0, logicalHeight = 0;
    std::string xdgName;  // zxdg_output_v1.name

    bool removed = false;  // its global has gone

    // The gamma control this process holds, once it has set a ramp.
    ov::platform::WlObject gammaControl = 0;
    std::uint32_t gammaSize = 0;
    std::vector<std::uint16_t> ramp;  // the last ramp set: red, green, blue words
};

// One connection to the compositor with the globals the library binds,
// shared by the manager and its records.
class OvWaylandSession final : public ov::platform::WaylandListener {
public:
    explicit OvWaylandSession(ov::platform::WaylandApi& api);
    ~OvWaylandSession() override;
    OvWaylandSession(const OvWaylandSession&) = delete;
    OvWaylandSession& operator=(const OvWaylandSession&) = delete;

    // Connects and reads the globals; false when no compositor answers in
    // time.
    bool open();
    // True while the compositor answers.
    bool usable() const;
    // Sees outputs added and removed since the last call, binds the new ones
    // and reads what every output announces. False when the compositor has
    // gone away or did not answer in time.
    bool refresh();
    // Sends what is queued and waits, at most kDeadlineMilliseconds, until the
    // compositor has answered all of it. A compositor that breaks the
    // connection or does not answer in time leaves the session unusable.
    bool roundtrip();
    // Sends what is queued without waiting for an answer.
    void flush();

    // The outputs in the order the compositor announced them.
    const std::vector<std::shared_ptr<OvWaylandOutput>>& outputs() const { return outputs_; }
    bool hasGammaControl() const { return gammaManager_ != 0; }

    // A new gamma control of the output, answered (false: the compositor
    // refused it, or did not answer); size receives gamma_size.
    bool makeGammaControl(OvWaylandOutput& output, ov::platform::WlObject& control, std::uint32_t& size);
    void destroyObject(ov::platform::WlObject& object);

    ov::platform::WaylandApi& api;
    // The most any round trip waits for the compositor.
    static constexpr int kDeadlineMilliseconds = 2000;

private:
    struct Global {
        std::uint32_t name;
        std::string interface;
        std::uint32_t version;
    };
    OvWaylandOutput* outputOf(ov::platform::WlObject object, bool xdg) const;
    void bindNew();

    void global(ov::platform::WlObject registry, std::uint32_t name, const char* interfaceName,
                std::uint32_t version) override;
    void globalRemove(ov::platform::WlObject registry, std::uint32_t name) override;
    void callbackDone(ov::platform::WlObject callback, std::uint32_t data) override;
    void outputGeometry(ov::platform::WlObject output, std::int32_t x, std::int32_t y, std::int32_t physicalWidth,
                        std::int32_t physicalHeight, std::int32_t subpixel, const char* make, const char* model,
                        std::int32_t transform) override;
    void outputMode(ov::platform::WlObject output, std::uint32_t flags, std::int32_t width, std::int32_t height,
                    std::int32_t refresh) override;
    void outputDone(ov::platform::WlObject output) override;
    void outputScale(ov::platform::WlObject output, std::int32_t factor) override;
    void outputName(ov::platform::WlObject output, const char* name) override;
    void outputDescription(ov::platform::WlObject output, const char* description) override;
    void xdgOutputLogicalPosition(ov::platform::WlObject xdgOutput, std::int32_t x, std::int32_t y) override;
    void xdgOutputLogicalSize(ov::platform::WlObject xdgOutput, std::int32_t width, std::int32_t height) override;
    void xdgOutputDone(ov::platform::WlObject xdgOutput) override;
    void xdgOutputName(ov::platform::WlObject xdgOutput, const char* name) override;
    void xdgOutputDescription(ov::platform::WlObject xdgOutput, const char* description) override;
    void gammaControlGammaSize(ov::platform::WlObject control, std::uint32_t size) override;
    void gammaControlFailed(ov::platform::WlObject control) override;

    ov::platform::WlConnection connection_ = 0;
    bool broken_ = false;
    ov::platform::WlObject registry_ = 0;
    ov::platform::WlObject xdgManager_ = 0;
    std::uint32_t xdgManagerGlobal_ = 0;
    ov::platform::WlObject gammaManager_ = 0;
    std::uint32_t gammaManagerGlobal_ = 0;
    std::vector<Global> globals_;  // announced, not yet bound
    std::vector<std::shared_ptr<OvWaylandOutput>> outputs_;

    ov::platform::WlObject sync_ = 0;
    bool synced_ = false;
    // The answer to the control being made.
    ov::platform::WlObject pendingControl_ = 0;
    bool controlAnswered_ = false, controlFailed_ = false;
    std::uint32_t controlSize_ = 0;
};

class OvScreenWayland : public OvScreen {
public:
    // Takes ownership of edid (may be null), also when construction fails.
    OvScreenWayland(std::shared_ptr<OvWaylandSession> session, std::shared_ptr<OvWaylandOutput> output,
                    const std::string& connectorName, const OvRect& bounds, const OvSize& renderingSize,
                    double refreshRate, const OvScale& scale, int rotation, OvEdid* edid);
    ~OvScreenWayland() override;

    OvSize getRenderingSize() const override;
    // The output's connector name (DP-1, HDMI-A-1); null when it announced none.
    const char* getX11DisplayName() const override;
    bool supportsGraphicsCardGamma() override;                                                  // wayland/gamma_wayland.cpp
    bool getGraphicsCardGamma(double* red, double* green, double* blue) override;               // wayland/gamma_wayland.cpp
    bool setGraphicsCardGamma(const double* red, const double* green, const double* blue) override;  // wayland/gamma_wayland.cpp
    // Through colord alone, where it holds a device for the output: no
    // Wayland protocol carries profiles (wayland/profile_wayland.cpp).
    bool supportsProfile() override;
    const char* profileSource() override;
    std::string getProfile() override;
    bool setProfile(const char* profilePath) override;

    std::shared_ptr<OvWaylandSession> session;
    std::shared_ptr<OvWaylandOutput> output;
    std::string connectorName;
    OvSize renderingSize;
};

class OvScreenManagerWayland : public OvScreenManager {
public:
    OvScreenManagerWayland();
    ~OvScreenManagerWayland() override;

    // Connects to the session's compositor; false when none answers.
    bool connect();
    // Rebuilds the list from the compositor's outputs, reconnecting when it
    // has gone away. A compositor that goes away or stalls midway leaves the
    // list empty.
    void update() override;

private:
    std::shared_ptr<OvWaylandSession> session_;
};

// The process's connection to the compositor of the session (WAYLAND_DISPLAY,
// else wayland-0 in XDG_RUNTIME_DIR), made anew when there is none or the
// compositor has gone away; null when none answers.
std::shared_ptr<OvWaylandSession> ovWaylandSession();
// Keeps the session, and with it every gamma control it holds, for the rest
// of the process (a ramp lasts only while its control does).
void ovWaylandKeepSession(const std::shared_ptr<OvWaylandSession>& session);

// The answers of one output, shared with the tests.
struct OvWaylandAnswers {
    OvRect bounds;
    OvSize renderingSize;
    OvScale scale;
    int rotation;
    double refreshRate;
};
// False for an output that has not announced its current mode.
bool ovWaylandAnswers(const OvWaylandOutput& output, OvWaylandAnswers& answers);

// The EDID of the DRM connector of that name (/sys/class/drm/cardN-NAME/edid);
// null when there is no such connector, its file is empty, unreadable or
// larger than any EDID, or its bytes are no EDID.
OvEdid* ovDrmConnectorEdid(ov::platform::FileApi& files, const std::string& connectorName);
