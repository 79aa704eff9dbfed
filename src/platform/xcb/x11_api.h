// The X11 area of the platform layer: the X server's core protocol and its
// RandR extension as XCB offers them. One operation per XCB request, with
// the request's own arguments; a reply arrives as a record of portable
// types. An operation answers false when the request got no reply: an X
// error, a broken connection, or no XCB on this machine. It decides nothing
// else: which outputs make screens, how a ramp is resampled, what a
// property means, all belongs to the logic above the layer.
//
// Nothing a server sends is trusted: an operation whose reply holds fewer
// bytes than its counts imply answers false and reads nothing past them.
// A server that stops answering cannot hold the caller: the operations
// after beginCall share one deadline (kXCallDeadlineSeconds); past it the
// connection is dropped (connectionHasError answers kXConnectionTimedOut)
// and every operation answers false. SIGPIPE never reaches the caller.
//
// Connections are opaque handles (0 is none); a handle from connect is
// given back to disconnect exactly once, also when it has an error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ov::platform {

using XConnection = std::uintptr_t;
using XId = std::uint32_t;  // windows, atoms, outputs, CRTCs, modes

inline constexpr XId kXNone = 0;
inline constexpr XId kXAnyPropertyType = 0;
inline constexpr XId kXAtomCardinal = 6;          // XA_CARDINAL
inline constexpr XId kXAtomInteger = 19;          // XA_INTEGER
inline constexpr XId kXAtomResourceManager = 23;  // XA_RESOURCE_MANAGER
inline constexpr XId kXAtomString = 31;           // XA_STRING
inline constexpr std::uint8_t kXPropModeReplace = 0;
inline constexpr std::uint8_t kXPropModeAppend = 2;
inline constexpr std::uint8_t kXRandrConnected = 0;       // XCB_RANDR_CONNECTION_CONNECTED
inline constexpr std::uint8_t kXRandrDisconnected = 1;    // XCB_RANDR_CONNECTION_DISCONNECTED
inline constexpr std::uint8_t kXRandrUnknownConnection = 2;  // XCB_RANDR_CONNECTION_UNKNOWN
inline constexpr std::uint32_t kXRandrModeInterlace = 0x10;   // XCB_RANDR_MODE_FLAG_INTERLACE
inline constexpr std::uint32_t kXRandrModeDoubleScan = 0x20;  // XCB_RANDR_MODE_FLAG_DOUBLE_SCAN
inline constexpr std::uint16_t kXRandrRotate0 = 1;
inline constexpr std::uint16_t kXRandrRotate90 = 2;
inline constexpr std::uint16_t kXRandrRotate180 = 4;
inline constexpr std::uint16_t kXRandrRotate270 = 8;

// How long the operations of one call (an enumeration, a profile or ramp
// read or write) may wait for the server in all.
inline constexpr int kXCallDeadlineSeconds = 5;
// connectionHasError's answer for a connection dropped at the deadline
// (XCB's own codes are 1 to 7).
inline constexpr int kXConnectionTimedOut = 100;
// XCB_CONN_ERROR: the socket failed, or the server refused the connection.
inline constexpr int kXConnectionError = 1;

// A pixmap format of the connection setup.
struct XPixmapFormat {
    std::uint8_t depth;
    std::uint8_t bitsPerPixel;
};

// What the connection setup says of one screen, with the setup's pixmap
// formats (xcb_get_setup, xcb_setup_roots_iterator, xcb_setup_pixmap_formats).
struct XScreenSetup {
    XId root = kXNone;
    XId rootVisual = kXNone;
    std::uint8_t rootDepth = 0;
    std::uint16_t widthInPixels = 0;
    std::uint16_t heightInPixels = 0;
    std::vector<XPixmapFormat> pixmapFormats;
};

// xcb_get_extension_data.
struct XExtension {
    bool present = false;
    std::uint8_t majorOpcode = 0;
    std::uint8_t firstEvent = 0;
    std::uint8_t firstError = 0;
};

// xcb_randr_mode_info_t, the fields the library reads.
struct XRandrMode {
    XId id;
    std::uint16_t width;
    std::uint16_t height;
    std::uint32_t dotClock;
    std::uint16_t htotal;
    std::uint16_t vtotal;
    std::uint32_t modeFlags;
};

// xcb_randr_get_screen_resources_current_reply_t and its lists.
struct XRandrScreenResources {
    std::uint32_t timestamp = 0;
    std::uint32_t configTimestamp = 0;
    std::vector<XId> crtcs;
    std::vector<XId> outputs;
    std::vector<XRandrMode> modes;
};

// xcb_randr_get_output_info_reply_t with its name.
struct XRandrOutputInfo {
    std::uint8_t status = 0;
    XId crtc = kXNone;
    std::uint8_t connection = 0;
    std::string name;
};

// xcb_randr_get_crtc_info_reply_t with its outputs.
struct XRandrCrtcInfo {
    std::uint8_t status = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    XId mode = kXNone;
    std::uint16_t rotation = 0;
    std::uint16_t rotations = 0;
    std::vector<XId> outputs;
};

// A window or output property as xcb_get_property / xcb_randr_get_output_property
// answer it; value holds the property's bytes (items of format/8 bytes each).
struct XProperty {
    XId type = kXNone;
    std::uint8_t format = 0;
    std::uint32_t bytesAfter = 0;
    std::vector<std::uint8_t> value;
};

// xcb_randr_monitor_info_t with its outputs (RandR 1.5).
struct XRandrMonitor {
    XId name = kXNone;
    bool primary = false;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::vector<XId> outputs;
};

// xcb_xinerama_screen_info_t.
struct XXineramaScreen {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
};

// xcb_randr_get_crtc_gamma_reply_t: three lists of equal size.
struct XRandrGamma {
    std::vector<std::uint16_t> red;
    std::vector<std::uint16_t> green;
    std::vector<std::uint16_t> blue;
};

// Requests sent together and answered in one round trip (exchange). Each
// holds its arguments; once exchanged, `answered` says whether a reply came
// and the reply fields hold it. The RandR version request goes out first,
// then the others in the order of the fields below.
struct XBatch {
    struct Version {
        Version(std::uint32_t major_, std::uint32_t minor_) : major(major_), minor(minor_) {}
        std::uint32_t major = 0, minor = 0;
        bool answered = false;
        std::uint32_t serverMajor = 0, serverMinor = 0;
    };
    struct Resources {
        explicit Resources(XId window_) : window(window_) {}
        XId window = kXNone;
        bool answered = false;
        XRandrScreenResources reply;
    };
    struct Primary {
        explicit Primary(XId window_) : window(window_) {}
        XId window = kXNone;
        bool answered = false;
        XId output = kXNone;
    };
    struct Monitors {
        explicit Monitors(XId window_) : window(window_) {}
        XId window = kXNone;
        bool answered = false;
        std::vector<XRandrMonitor> monitors;
    };
    struct Atom {
        Atom(std::string name_, bool onlyIfExists_) : name(std::move(name_)), onlyIfExists(onlyIfExists_) {}
        std::string name;
        bool onlyIfExists = true;
        bool answered = false;
        XId atom = kXNone;
    };
    // A window property, or with `output` set, an output's property.
    struct Property {
        XId window = kXNone;
        XId output = kXNone;
        XId property = kXNone;
        XId type = kXAnyPropertyType;
        std::uint32_t longOffset = 0;
        std::uint32_t longLength = 0;
        bool answered = false;
        XProperty reply;
    };
    struct OutputInfo {
        OutputInfo(XId output_, std::uint32_t configTimestamp_) : output(output_), configTimestamp(configTimestamp_) {}
        XId output = kXNone;
        std::uint32_t configTimestamp = 0;
        bool answered = false;
        XRandrOutputInfo reply;
    };
    struct CrtcInfo {
        CrtcInfo(XId crtc_, std::uint32_t configTimestamp_) : crtc(crtc_), configTimestamp(configTimestamp_) {}
        XId crtc = kXNone;
        std::uint32_t configTimestamp = 0;
        bool answered = false;
        XRandrCrtcInfo reply;
    };

    std::optional<Version> version;
    std::optional<Resources> resources;
    std::optional<Primary> primary;
    std::optional<Monitors> monitors;
    std::vector<Atom> atoms;
    std::vector<Property> properties;
    std::vector<OutputInfo> outputInfos;
    std::vector<CrtcInfo> crtcInfos;
};

class X11Api {
public:
    virtual ~X11Api() = default;

    // xcb_connect; screen receives the display's default screen. 0 only when
    // XCB itself is missing; a failed connection is a handle with an error.
    virtual XConnection connect(const char* displayName, int* screen) = 0;
    virtual int connectionHasError(XConnection c) = 0;  // xcb_connection_has_error
    virtual void disconnect(XConnection c) = 0;         // xcb_disconnect
    // Starts the deadline that the operations up to the next beginCall share.
    virtual void beginCall(XConnection) {}
    // The connection setup's screen number `screen`; false when there is none.
    virtual bool setupScreen(XConnection c, int screen, XScreenSetup& result) = 0;
    // xcb_get_maximum_request_length, in 4-byte units.
    virtual std::uint32_t maximumRequestLength(XConnection c) = 0;

    virtual bool internAtom(XConnection c, bool onlyIfExists, const char* name, XId* atom) = 0;
    virtual bool getProperty(XConnection c, bool deleteProperty, XId window, XId property, XId type,
                             std::uint32_t longOffset, std::uint32_t longLength, XProperty& result) = 0;
    // xcb_change_property_checked, xcb_delete_property_checked: true when the
    // server took the request.
    virtual bool changeProperty(XConnection c, std::uint8_t mode, XId window, XId property, XId type,
                                std::uint8_t format, std::uint32_t dataLength, const void* data) = 0;
    virtual bool deleteProperty(XConnection c, XId window, XId property) = 0;

    // The RandR extension.
    virtual bool randrExtension(XConnection c, XExtension& result) = 0;  // xcb_get_extension_data
    virtual bool randrQueryVersion(XConnection c, std::uint32_t major, std::uint32_t minor,
                                   std::uint32_t* serverMajor, std::uint32_t* serverMinor) = 0;
    virtual bool randrGetScreenResourcesCurrent(XConnection c, XId window, XRandrScreenResources& result) = 0;
    virtual bool randrGetOutputPrimary(XConnection c, XId window, XId* output) = 0;
    virtual bool randrGetOutputInfo(XConnection c, XId output, std::uint32_t configTimestamp,
                                    XRandrOutputInfo& result) = 0;
    virtual bool randrGetCrtcInfo(XConnection c, XId crtc, std::uint32_t configTimestamp,
                                  XRandrCrtcInfo& result) = 0;
    virtual bool randrGetOutputProperty(XConnection c, XId output, XId property, XId type, std::uint32_t longOffset,
                                        std::uint32_t longLength, bool deleteProperty, bool pending,
                                        XProperty& result) = 0;
    // xcb_randr_change_output_property_checked, xcb_randr_delete_output_property_checked.
    virtual bool randrChangeOutputProperty(XConnection, XId /*output*/, XId /*property*/, XId /*type*/,
                                           std::uint8_t /*format*/, std::uint8_t /*mode*/, std::uint32_t /*items*/,
                                           const void* /*data*/) {
        return false;
    }
    virtual bool randrDeleteOutputProperty(XConnection, XId /*output*/, XId /*property*/) { return false; }
    virtual bool randrGetCrtcGammaSize(XConnection c, XId crtc, std::uint16_t* size) = 0;
    virtual bool randrGetCrtcGamma(XConnection c, XId crtc, XRandrGamma& result) = 0;
    // xcb_randr_set_crtc_gamma_checked.
    virtual bool randrSetCrtcGamma(XConnection c, XId crtc, std::uint16_t size, const std::uint16_t* red,
                                   const std::uint16_t* green, const std::uint16_t* blue) = 0;
    // RandR 1.5's monitor list (xcb_randr_get_monitors, active monitors only).
    virtual bool randrGetMonitors(XConnection, XId /*window*/, std::vector<XRandrMonitor>& /*result*/) {
        return false;
    }
    // Xinerama's screens (xcb_xinerama_query_screens); false without the
    // extension or when it is not active.
    virtual bool xineramaQueryScreens(XConnection, std::vector<XXineramaScreen>& /*result*/) { return false; }

    // Every request of the batch; by default one after another through the
    // operations above (an implementation over a real connection sends them
    // all before it waits for the first reply).
    virtual void exchange(XConnection c, XBatch& batch) {
        if (batch.version)
            batch.version->answered = randrQueryVersion(c, batch.version->major, batch.version->minor,
                                                        &batch.version->serverMajor, &batch.version->serverMinor);
        if (batch.resources)
            batch.resources->answered = randrGetScreenResourcesCurrent(c, batch.resources->window, batch.resources->reply);
        if (batch.primary)
            batch.primary->answered = randrGetOutputPrimary(c, batch.primary->window, &batch.primary->output);
        if (batch.monitors)
            batch.monitors->answered = randrGetMonitors(c, batch.monitors->window, batch.monitors->monitors);
        for (auto& a : batch.atoms) a.answered = internAtom(c, a.onlyIfExists, a.name.c_str(), &a.atom);
        for (auto& p : batch.properties)
            p.answered = p.output != kXNone
                             ? randrGetOutputProperty(c, p.output, p.property, p.type, p.longOffset, p.longLength,
                                                      false, false, p.reply)
                             : getProperty(c, false, p.window, p.property, p.type, p.longOffset, p.longLength, p.reply);
        for (auto& o : batch.outputInfos) o.answered = randrGetOutputInfo(c, o.output, o.configTimestamp, o.reply);
        for (auto& k : batch.crtcInfos) k.answered = randrGetCrtcInfo(c, k.crtc, k.configTimestamp, k.reply);
    }
};

}  // namespace ov::platform
