// OvScreenManagerX11: the X server's RandR outputs become the screen list.
//
// Answers, all from the server: one screen per connected output that drives
// a CRTC, in the order of the screen resources; bounds and rotation from the
// CRTC; the refresh rate from the CRTC mode's dot clock and totals; the
// colour depth as the bits per pixel of the root visual's depth; the scale
// from Xft.dpi in the resource database; the EDID from the output's "EDID"
// property; primary from RandR's primary output, else the screens at (0, 0);
// mirroring as on Windows, for screens with equal bounds.
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/system.h"
#include "x11/screen_x11.h"
#include "support/logger.h"

namespace {

using ov::platform::X11Api;
using ov::platform::XConnection;
using ov::platform::XId;
using ov::platform::XProperty;

constexpr int kLogLevel = 2;
// RandR 1.3 brought the current screen resources and the primary output.
constexpr std::uint32_t kRandrMajor = 1;
constexpr std::uint32_t kRandrMinor = 3;
// Property reads go in pieces of this many 4-byte units.
constexpr std::uint32_t kPropertyChunk = 16384;
// An EDID has at most 256 blocks of 128 bytes.
constexpr std::size_t kMaxEdidBytes = 256 * 128;
constexpr double kDefaultDpi = 96.0;

// Thrown inside update when the server stops answering.
struct ConnectionLost {};

// The whole of a property, read in pieces; false when a piece got no reply.
template <typename Read>
bool readWhole(Read read, XProperty& whole, std::size_t limit) {
    whole = XProperty{};
    std::uint32_t offset = 0;
    for (;;) {
        XProperty piece;
        if (!read(offset, piece)) return false;
        if (piece.type == ov::platform::kXNone) return true;  // no such property
        whole.type = piece.type;
        whole.format = piece.format;
        whole.value.insert(whole.value.end(), piece.value.begin(), piece.value.end());
        if (piece.bytesAfter == 0 || whole.value.size() > limit) return true;
        if (piece.value.empty() || piece.value.size() % 4 != 0) return false;  // cannot go on in units of 4
        offset += static_cast<std::uint32_t>(piece.value.size() / 4);
    }
}

int bitsPerPixel(const ov::platform::XScreenSetup& setup) {
    for (const auto& format : setup.pixmapFormats)
        if (format.depth == setup.rootDepth) return format.bitsPerPixel;
    return setup.rootDepth;
}

}  // namespace

double ovX11RefreshRate(const ov::platform::XRandrMode& mode) {
    double vtotal = mode.vtotal;
    if (mode.modeFlags & ov::platform::kXRandrModeDoubleScan) vtotal *= 2.0;
    if (mode.modeFlags & ov::platform::kXRandrModeInterlace) vtotal /= 2.0;
    const double pixels = static_cast<double>(mode.htotal) * vtotal;
    return pixels > 0.0 ? static_cast<double>(mode.dotClock) / pixels : 0.0;
}

int ovX11Rotation(std::uint16_t rotation) {
    // The reflection bits (16, 32) do not change the angle.
    switch (rotation & 0x0F) {
        case ov::platform::kXRandrRotate90: return 90;
        case ov::platform::kXRandrRotate180: return 180;
        case ov::platform::kXRandrRotate270: return 270;
        default: return 0;
    }
}

double ovX11XftDpi(const std::string& resources) {
    // Lines "name:\tvalue"; the last Xft.dpi line counts, as in a resource
    // database where a later entry replaces an earlier one.
    static const std::string key = "Xft.dpi";
    double dpi = 0.0;
    std::size_t start = 0;
    while (start < resources.size()) {
        std::size_t end = resources.find('\n', start);
        if (end == std::string::npos) end = resources.size();
        std::string line = resources.substr(start, end - start);
        start = end + 1;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
        std::size_t first = 0;
        while (first < name.size() && (name[first] == ' ' || name[first] == '\t')) ++first;
        if (name.compare(first, std::string::npos, key) != 0) continue;
        const char* value = line.c_str() + colon + 1;
        char* rest = nullptr;
        const double parsed = std::strtod(value, &rest);
        while (rest && (*rest == ' ' || *rest == '\t' || *rest == '\r')) ++rest;
        if (rest != value && rest && *rest == '\0' && std::isfinite(parsed) && parsed > 0.0) dpi = parsed;
        else dpi = 0.0;
    }
    return dpi;
}

OvX11Connection::OvX11Connection(X11Api& api_) : api(api_) {}

OvX11Connection::~OvX11Connection() {
    if (handle) api.disconnect(handle);
}

bool OvX11Connection::usable() const { return handle != 0 && api.connectionHasError(handle) == 0; }

bool ovX11DisplayAvailable() {
    X11Api* api = ov::platform::system().x11;
    if (!api) return false;
    OvX11Connection probe(*api);
    probe.handle = api->connect(nullptr, &probe.screenNumber);
    return probe.usable();
}

OvScreenManagerX11::OvScreenManagerX11() = default;

OvScreenManagerX11::~OvScreenManagerX11() = default;

bool OvScreenManagerX11::connect() {
    if (connection_ && connection_->usable()) return true;
    connection_.reset();
    X11Api* api = ov::platform::system().x11;
    if (!api) return false;
    auto fresh = std::make_shared<OvX11Connection>(*api);
    fresh->handle = api->connect(nullptr, &fresh->screenNumber);
    if (!fresh->usable()) return false;
    if (!api->setupScreen(fresh->handle, fresh->screenNumber, fresh->setup)) return false;
    // Without RandR there are no outputs to read; the connection stays for
    // the event base, which is then 0.
    if (api->randrExtension(fresh->handle, fresh->randr) && fresh->randr.present) {
        std::uint32_t major = 0, minor = 0;
        if (!api->randrQueryVersion(fresh->handle, kRandrMajor, kRandrMinor, &major, &minor) ||
            major < kRandrMajor || (major == kRandrMajor && minor < kRandrMinor))
            fresh->randr.present = false;
    } else {
        fresh->randr = ov::platform::XExtension{};
    }
    connection_ = std::move(fresh);
    return true;
}

int OvScreenManagerX11::getX11EventBase() {
    if (!connect()) return 0;
    return connection_->randr.present ? connection_->randr.firstEvent : 0;
}

void OvScreenManagerX11::update() {
    clearScreens();
    OvLogger& log = OvLogger::get();
    log.write(kLogLevel, "Screen update start (X11)");
    try {
        if (!connect() || !connection_->randr.present) {
            log.write(kLogLevel, "Screen update end, no X display with RandR 1.3");
            return;
        }
        X11Api& x = connection_->api;
        const XConnection c = connection_->handle;
        const XId root = connection_->setup.root;

        ov::platform::XRandrScreenResources resources;
        if (!x.randrGetScreenResourcesCurrent(c, root, resources)) {
            log.write(kLogLevel, "Screen update end, the screen resources cannot be read");
            return;
        }
        XId primary = ov::platform::kXNone;
        if (!x.randrGetOutputPrimary(c, root, &primary)) primary = ov::platform::kXNone;

        // The resource database lives on the first screen's root window.
        double dpi = 0.0;
        ov::platform::XScreenSetup first;
        if (x.setupScreen(c, 0, first)) {
            XProperty property;
            const bool read = readWhole(
                [&](std::uint32_t offset, XProperty& piece) {
                    return x.getProperty(c, false, first.root, ov::platform::kXAtomResourceManager,
                                         ov::platform::kXAtomString, offset, kPropertyChunk, piece);
                },
                property, std::size_t{1} << 24);
            if (read && property.format == 8)
                dpi = ovX11XftDpi(std::string(property.value.begin(), property.value.end()));
        }
        const double factor = dpi > 0.0 ? dpi / kDefaultDpi : 1.0;
        const OvScale scale{factor, factor};
        const int colorDepth = bitsPerPixel(connection_->setup);

        XId edidAtom = ov::platform::kXNone;
        if (!x.internAtom(c, true, "EDID", &edidAtom)) edidAtom = ov::platform::kXNone;

        std::vector<XId> outputs;
        for (const XId output : resources.outputs) {
            ov::platform::XRandrOutputInfo info;
            // An output that went away since the resources were read has no
            // answer; it is left out. A broken connection ends the update.
            if (!x.randrGetOutputInfo(c, output, resources.configTimestamp, info)) {
                if (!connection_->usable()) throw ConnectionLost{};
                continue;
            }
            if (info.connection != ov::platform::kXRandrConnected || info.crtc == ov::platform::kXNone) continue;
            ov::platform::XRandrCrtcInfo crtc;
            if (!x.randrGetCrtcInfo(c, info.crtc, resources.configTimestamp, crtc)) {
                if (!connection_->usable()) throw ConnectionLost{};
                continue;
            }
            if (crtc.mode == ov::platform::kXNone) continue;

            double refreshRate = 0.0;
            for (const auto& mode : resources.modes)
                if (mode.id == crtc.mode) refreshRate = ovX11RefreshRate(mode);

            std::unique_ptr<OvEdid> edid;
            if (edidAtom != ov::platform::kXNone) {
                XProperty property;
                const bool read = readWhole(
                    [&](std::uint32_t offset, XProperty& piece) {
                        return x.randrGetOutputProperty(c, output, edidAtom, ov::platform::kXAnyPropertyType, offset,
                                                        kPropertyChunk, false, false, piece);
                    },
                    property, kMaxEdidBytes);
                if (read && property.format == 8 && !property.value.empty())
                    edid.reset(parseEdid(property.value));
            }

            const OvRect bounds{crtc.x, crtc.y, crtc.width, crtc.height};
            log.print(kLogLevel, "Screen %s (%d, %d) %d x %d", info.name.c_str(), bounds.x, bounds.y, bounds.width,
                      bounds.height);
            if (screens.size() == screens.capacity()) screens.reserve(2 * screens.size() + 4);
            outputs.reserve(screens.capacity());
            std::unique_ptr<OvScreen> screen(new OvScreenX11(connection_, output, info.crtc, info.name,
                                                             static_cast<unsigned int>(screens.size()), bounds,
                                                             colorDepth, refreshRate, scale,
                                                             ovX11Rotation(crtc.rotation), edid.release()));
            screens.push_back(screen.release());
            outputs.push_back(output);
        }

        // Answers read from a server that has gone away meanwhile may be cut short.
        if (!connection_->usable()) throw ConnectionLost{};

        const OvScreen* primaryScreen = nullptr;
        for (std::size_t i = 0; i < screens.size(); ++i)
            if (primary != ov::platform::kXNone && outputs[i] == primary) primaryScreen = screens[i];
        markMirroringAndPrimary(screens, primaryScreen);
        log.print(kLogLevel, "Screen update end, %d screen(s) detected", static_cast<int>(screens.size()));
    } catch (const ConnectionLost&) {
        clearScreens();
        log.write(kLogLevel, "Screen update end, the X server has gone away");
    } catch (...) {
        clearScreens();
        throw;
    }
}
