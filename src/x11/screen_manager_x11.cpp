// OvScreenManagerX11: the X server's RandR outputs become the screen list.
//
// Answers, all from the server: one screen per output that drives a CRTC
// with a mode and does not report "disconnected" (as the server's own
// monitor list counts them), in the order of the screen resources; bounds
// and rotation from the CRTC; the refresh rate from the CRTC mode's dot
// clock and totals; the colour depth as the bits per pixel of the root
// visual's depth; the scale from Xft.dpi in the resource database, looked
// up as Xft looks it up; the EDID from the output's "EDID" property;
// primary from RandR's primary output, else the screens at (0, 0);
// mirroring as on Windows, for screens with equal bounds. A screen's
// profile number is the index of the RandR 1.5 monitor that holds its
// output (below 1.5, of the Xinerama screen with its bounds; else its
// index in the list), the number other programs give the same monitor.
//
// An enumeration takes three round trips on an open connection: the screen
// resources, the primary output, the monitors, the resource database and
// the EDID atom together; then every output's information; then every
// CRTC and every EDID. A new connection adds the RandR extension query
// (the version request goes out with the first stage).
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "platform/system.h"
#include "x11/property_reader_x11.h"
#include "x11/screen_x11.h"
#include "support/logger.h"

namespace {

using ov::platform::X11Api;
using ov::platform::XBatch;
using ov::platform::XConnection;
using ov::platform::XId;
using ov::platform::XProperty;

constexpr int kLogLevel = 2;
// RandR 1.3 brought the current screen resources and the primary output,
// 1.5 the monitor list.
constexpr std::uint32_t kRandrMajor = 1;
constexpr std::uint32_t kRandrMinor = 3;
constexpr std::uint32_t kRandrMonitorsMinor = 5;
// An EDID has at most 256 blocks of 128 bytes; it is read in one piece.
constexpr std::size_t kMaxEdidBytes = 256 * 128;
// The resource database: its first piece comes with the first stage.
constexpr std::size_t kMaxResourceBytes = std::size_t{1} << 20;
constexpr std::uint32_t kResourcePieceUnits = 16384;
constexpr double kDefaultDpi = 96.0;
// A refused connection (a server resetting after its last client left) is
// tried once more after this pause.
constexpr auto kReconnectPause = std::chrono::milliseconds(100);

// Thrown inside update when the server stops answering.
struct ConnectionLost {};

int bitsPerPixel(const ov::platform::XScreenSetup& setup) {
    for (const auto& format : setup.pixmapFormats)
        if (format.depth == setup.rootDepth) return format.bitsPerPixel;
    return setup.rootDepth;
}

// ---- The resource database, as Xrm matches a query against it --------------

struct Component {
    bool loose;  // preceded by '*'
    std::string word;
};

// How well an entry's component meets one level of the query, compared
// level by level from the first: a component that meets the level beats
// one that skips it, a name beats a class beats '?', and a tight binding
// beats a loose one.
struct LevelScore {
    int met = 0, kind = 0, tight = 0;
    bool operator<(const LevelScore& o) const {
        if (met != o.met) return met < o.met;
        if (kind != o.kind) return kind < o.kind;
        return tight < o.tight;
    }
};
using Score = std::vector<LevelScore>;

bool lexicographicLess(const Score& a, const Score& b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] < b[i]) return true;
        if (b[i] < a[i]) return false;
    }
    return a.size() < b.size();
}

// The best way the entry's components from `e` on meet the query's levels
// from `l` on; false when they cannot.
bool bestMatch(const std::vector<Component>& entry, std::size_t e, const char* const* names,
               const char* const* classes, std::size_t levels, std::size_t l, Score& best) {
    if (e == entry.size()) {
        best.clear();
        return l == levels;
    }
    if (l == levels) return false;
    bool found = false;
    const Component& c = entry[e];
    int kind = c.word == names[l] ? 3 : c.word == classes[l] ? 2 : c.word == "?" ? 1 : 0;
    if (kind) {
        Score rest;
        if (bestMatch(entry, e + 1, names, classes, levels, l + 1, rest)) {
            best.assign(1, LevelScore{1, kind, c.loose ? 0 : 1});
            best.insert(best.end(), rest.begin(), rest.end());
            found = true;
        }
    }
    if (c.loose) {
        Score rest;
        if (bestMatch(entry, e, names, classes, levels, l + 1, rest)) {
            Score skipped(1, LevelScore{});
            skipped.insert(skipped.end(), rest.begin(), rest.end());
            if (!found || lexicographicLess(best, skipped)) best = std::move(skipped);
            found = true;
        }
    }
    return found;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The value of the entry that best matches the query, as Xrm answers
// XrmGetResource; false when none matches. Of two entries that match
// equally well, the later one counts, as in a database where it replaced
// the earlier.
bool lookUp(const std::string& resources, const char* const* names, const char* const* classes, std::size_t levels,
            std::string& value) {
    bool found = false;
    Score best;
    std::size_t start = 0;
    while (start < resources.size()) {
        std::size_t end = resources.find('\n', start);
        if (end == std::string::npos) end = resources.size();
        std::size_t i = start;
        const std::size_t lineEnd = end;
        start = end + 1;
        while (i < lineEnd && isBlank(resources[i])) ++i;
        if (i == lineEnd || resources[i] == '!' || resources[i] == '#') continue;  // comments, directives
        const std::size_t colon = resources.find(':', i);
        if (colon == std::string::npos || colon >= lineEnd) continue;
        std::vector<Component> entry;
        bool loose = false;  // a '*' since the last component
        std::string word;
        bool valid = true;
        std::size_t nameEnd = colon;
        while (nameEnd > i && isBlank(resources[nameEnd - 1])) --nameEnd;
        for (std::size_t k = i; k < nameEnd; ++k) {
            const char ch = resources[k];
            if (ch == '.' || ch == '*') {
                if (!word.empty()) {
                    entry.push_back(Component{loose, word});
                    word.clear();
                    loose = false;
                }
                if (ch == '*') loose = true;
            } else if (isBlank(ch)) {
                valid = false;
            } else {
                word.push_back(ch);
            }
        }
        if (!valid || word.empty()) continue;  // a name ends with a component
        entry.push_back(Component{loose, word});
        Score score;
        if (!bestMatch(entry, 0, names, classes, levels, 0, score)) continue;
        if (!found || !lexicographicLess(score, best)) {
            best = score;
            std::size_t v = colon + 1;
            while (v < lineEnd && isBlank(resources[v])) ++v;
            value = resources.substr(v, lineEnd - v);
            found = true;
        }
    }
    return found;
}

// The leading decimal number of a text, whatever the caller's locale.
bool leadingNumber(const std::string& text, double& number) {
    const char* p = text.c_str();
    const char* end = p + text.size();
    while (p < end && isBlank(*p)) ++p;
    if (p < end && *p == '+') ++p;
    // Only digits, a point, an exponent: no "inf", "nan" or hexadecimal.
    if (p == end || !(std::isdigit(static_cast<unsigned char>(*p)) || *p == '.')) return false;
    const auto result = std::from_chars(p, end, number, std::chars_format::general);
    return result.ec == std::errc() && result.ptr != p;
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
    static const char* const names[] = {"Xft", "dpi"};
    static const char* const classes[] = {"Xft", "Dpi"};
    std::string value;
    double dpi = 0.0;
    if (!lookUp(resources, names, classes, 2, value) || !leadingNumber(value, dpi)) return 0.0;
    if (!std::isfinite(dpi) || dpi <= 0.0 || dpi > kOvX11MaximumDpi) return 0.0;
    return dpi;
}

OvX11Connection::OvX11Connection(X11Api& api_) : api(api_) {}

OvX11Connection::~OvX11Connection() {
    if (handle) api.disconnect(handle);
}

bool OvX11Connection::usable() const { return handle != 0 && api.connectionHasError(handle) == 0; }

bool OvX11Connection::begin() {
    if (!usable()) return false;
    api.beginCall(handle);
    return true;
}

OvX11Call::OvX11Call(OvX11Connection* connection)
    : connection_(connection), ok_(connection && connection->begin()) {}

OvX11Call::~OvX11Call() {
    if (!connection_ || connection_->timeoutLogged || !connection_->handle ||
        connection_->api.connectionHasError(connection_->handle) != ov::platform::kXConnectionTimedOut)
        return;
    connection_->timeoutLogged = true;
    OvLogger::get().print(kLogLevel, "The X server did not answer within %d s; the connection is dropped",
                          ov::platform::kXCallDeadlineSeconds);
}

bool ovX11DisplayAvailable() {
    const char* display = std::getenv("DISPLAY");
    return ov::platform::system().x11 && display && *display;
}

std::string ovX11NoScreensReason() {
    auto* manager = dynamic_cast<OvScreenManagerX11*>(screenManagerPointer());
    return manager ? manager->noScreensReason() : std::string();
}

OvScreenManagerX11::OvScreenManagerX11() = default;

OvScreenManagerX11::~OvScreenManagerX11() = default;

bool OvScreenManagerX11::connect() {
    if (connection_ && connection_->usable()) return true;
    connection_.reset();
    X11Api* api = ov::platform::system().x11;
    if (!api) {
        reason_ = "no X11 support on this system";
        return false;
    }
    auto fresh = std::make_shared<OvX11Connection>(*api);
    fresh->handle = api->connect(nullptr, &fresh->screenNumber);
    if (!fresh->handle) {
        reason_ = "XCB (libxcb.so.1, libxcb-randr.so.0) cannot be loaded";
        return false;
    }
    if (api->connectionHasError(fresh->handle) == ov::platform::kXConnectionError) {
        // A server that resets when its last client leaves refuses for a moment.
        api->disconnect(fresh->handle);
        fresh->handle = 0;
        std::this_thread::sleep_for(kReconnectPause);
        fresh->handle = api->connect(nullptr, &fresh->screenNumber);
    }
    if (!fresh->begin()) {
        const char* display = std::getenv("DISPLAY");
        reason_ = display && *display ? std::string("the X display \"") + display + "\" cannot be opened"
                                      : std::string("no X display ($DISPLAY is not set)");
        return false;
    }
    if (!api->setupScreen(fresh->handle, fresh->screenNumber, fresh->setup)) {
        reason_ = "the X server's setup names no screen " + std::to_string(fresh->screenNumber);
        return false;
    }
    // Without RandR there are no outputs to read; the connection stays for
    // the event base, which is then 0. The version is asked with the first
    // stage of the first enumeration.
    if (!api->randrExtension(fresh->handle, fresh->randr) || !fresh->randr.present) {
        if (!fresh->usable()) {
            reason_ = "the X server stopped answering";
            return false;
        }
        fresh->randr = ov::platform::XExtension{};
    }
    connection_ = std::move(fresh);
    return true;
}

int OvScreenManagerX11::getX11EventBase() {
    if (!connect()) return 0;
    if (!connection_->randr.present) return 0;
    if (!connection_->versionKnown) {
        // Asked here only when no enumeration has asked yet.
        connection_->begin();
        std::uint32_t major = 0, minor = 0;
        if (!connection_->api.randrQueryVersion(connection_->handle, kRandrMajor, kRandrMonitorsMinor, &major, &minor))
            return 0;
        connection_->noteVersion(major, minor);
    }
    return connection_->randrUsable() ? connection_->randr.firstEvent : 0;
}

void OvX11Connection::noteVersion(std::uint32_t major, std::uint32_t minor) {
    versionKnown = true;
    randrMajor = major;
    randrMinor = minor;
}

bool OvX11Connection::randrUsable() const {
    return randr.present && versionKnown &&
           (randrMajor > kRandrMajor || (randrMajor == kRandrMajor && randrMinor >= kRandrMinor));
}

bool OvX11Connection::randrHasMonitors() const {
    return randrUsable() && (randrMajor > kRandrMajor || randrMinor >= kRandrMonitorsMinor);
}

namespace {

// Why a server that was just asked has given no answer.
void checkAlive(const OvX11Connection& connection) {
    if (!connection.usable()) throw ConnectionLost{};
}

}  // namespace

void OvScreenManagerX11::update() {
    clearScreens();
    reason_.clear();
    OvLogger& log = OvLogger::get();
    log.write(kLogLevel, "Screen update start (X11)");
    try {
        if (!connect()) {
            log.print(kLogLevel, "Screen update end, no screens: %s", reason_.c_str());
            return;
        }
        if (!connection_->randr.present) {
            reason_ = "the X server has no RandR extension";
            log.print(kLogLevel, "Screen update end, no screens: %s", reason_.c_str());
            return;
        }
        X11Api& x = connection_->api;
        const XConnection c = connection_->handle;
        const XId root = connection_->setup.root;
        connection_->begin();

        // The first stage. The resource database lives on the first
        // screen's root window.
        XBatch first;
        if (!connection_->versionKnown) first.version = XBatch::Version{kRandrMajor, kRandrMonitorsMinor};
        first.resources = XBatch::Resources{root};
        first.primary = XBatch::Primary{root};
        if (!connection_->versionKnown || connection_->randrHasMonitors()) first.monitors = XBatch::Monitors{root};
        first.atoms.push_back(XBatch::Atom{"EDID", true});
        ov::platform::XScreenSetup firstScreen;
        const bool haveFirstScreen = x.setupScreen(c, 0, firstScreen);
        if (haveFirstScreen) {
            XBatch::Property database;
            database.window = firstScreen.root;
            database.property = ov::platform::kXAtomResourceManager;
            database.type = ov::platform::kXAtomString;
            database.longLength = kResourcePieceUnits;
            first.properties.push_back(database);
        }
        x.exchange(c, first);
        if (first.version) {
            if (!first.version->answered) checkAlive(*connection_);
            connection_->noteVersion(first.version->serverMajor, first.version->serverMinor);
        }
        if (!connection_->randrUsable()) {
            reason_ = "the X server's RandR extension is older than 1.3 (it has " +
                      std::to_string(connection_->randrMajor) + "." + std::to_string(connection_->randrMinor) + ")";
            log.print(kLogLevel, "Screen update end, no screens: %s", reason_.c_str());
            return;
        }
        if (!first.resources->answered) {
            checkAlive(*connection_);
            reason_ = "the X server's screen resources cannot be read";
            log.print(kLogLevel, "Screen update end, no screens: %s", reason_.c_str());
            return;
        }
        const ov::platform::XRandrScreenResources& resources = first.resources->reply;
        const XId primary = first.primary->answered ? first.primary->output : ov::platform::kXNone;
        const XId edidAtom = first.atoms[0].answered ? first.atoms[0].atom : ov::platform::kXNone;

        double dpi = 0.0;
        if (haveFirstScreen && first.properties[0].answered) {
            XProperty database;
            const OvX11PropertyRead read =
                ovX11ReadProperty(x, c, first.properties[0], kMaxResourceBytes, kResourcePieceUnits, database,
                                  &first.properties[0].reply);
            if (read == OvX11PropertyRead::whole && database.format == 8)
                dpi = ovX11XftDpi(std::string(database.value.begin(), database.value.end()));
        }
        const double factor = dpi > 0.0 ? dpi / kDefaultDpi : 1.0;
        const OvScale scale{factor, factor};
        const int colorDepth = bitsPerPixel(connection_->setup);

        // The second stage: every output. One that went away since the
        // resources were read has no answer; it is left out. A broken
        // connection ends the update.
        XBatch second;
        for (const XId output : resources.outputs)
            second.outputInfos.push_back(XBatch::OutputInfo{output, resources.configTimestamp});
        x.exchange(c, second);
        std::vector<const XBatch::OutputInfo*> lit;
        for (const auto& info : second.outputInfos) {
            if (!info.answered) {
                checkAlive(*connection_);
                continue;
            }
            if (info.reply.connection == ov::platform::kXRandrDisconnected || info.reply.crtc == ov::platform::kXNone)
                continue;
            lit.push_back(&info);
        }

        // The third stage: their CRTCs and EDIDs.
        XBatch third;
        for (const auto* info : lit) {
            third.crtcInfos.push_back(XBatch::CrtcInfo{info->reply.crtc, resources.configTimestamp});
            if (edidAtom != ov::platform::kXNone) {
                XBatch::Property edid;
                edid.output = info->output;
                edid.property = edidAtom;
                edid.longLength = kMaxEdidBytes / 4;
                third.properties.push_back(edid);
            }
        }
        x.exchange(c, third);

        std::vector<XId> outputs;
        for (std::size_t i = 0; i < lit.size(); ++i) {
            const XBatch::OutputInfo& info = *lit[i];
            const XBatch::CrtcInfo& crtc = third.crtcInfos[i];
            if (!crtc.answered) {
                checkAlive(*connection_);
                continue;
            }
            if (crtc.reply.mode == ov::platform::kXNone) continue;

            double refreshRate = 0.0;
            for (const auto& mode : resources.modes)
                if (mode.id == crtc.reply.mode) refreshRate = ovX11RefreshRate(mode);

            std::unique_ptr<OvEdid> edid;
            if (edidAtom != ov::platform::kXNone && third.properties[i].answered) {
                XProperty property;
                const OvX11PropertyRead read = ovX11ReadProperty(x, c, third.properties[i], kMaxEdidBytes,
                                                                 kMaxEdidBytes / 4, property, &third.properties[i].reply);
                if ((read == OvX11PropertyRead::whole || read == OvX11PropertyRead::truncated) &&
                    property.format == 8 && !property.value.empty())
                    edid.reset(parseEdid(property.value));
            }

            const OvRect bounds{crtc.reply.x, crtc.reply.y, crtc.reply.width, crtc.reply.height};
            log.print(kLogLevel, "Screen %s (%d, %d) %d x %d", info.reply.name.c_str(), bounds.x, bounds.y,
                      bounds.width, bounds.height);
            if (screens.size() == screens.capacity()) screens.reserve(2 * screens.size() + 4);
            outputs.reserve(screens.capacity());
            std::unique_ptr<OvScreen> screen(new OvScreenX11(connection_, info.output, info.reply.crtc,
                                                             info.reply.name, static_cast<unsigned int>(screens.size()),
                                                             bounds, colorDepth, refreshRate, scale,
                                                             ovX11Rotation(crtc.reply.rotation), edid.release()));
            screens.push_back(screen.release());
            outputs.push_back(info.output);
        }

        // Answers read from a server that has gone away meanwhile may be cut short.
        checkAlive(*connection_);

        numberProfiles(first.monitors && first.monitors->answered ? &first.monitors->monitors : nullptr, outputs);

        const OvScreen* primaryScreen = nullptr;
        for (std::size_t i = 0; i < screens.size(); ++i)
            if (primary != ov::platform::kXNone && outputs[i] == primary) primaryScreen = screens[i];
        markMirroringAndPrimary(screens, primaryScreen);
        if (screens.empty()) {
            reason_ = "no output of the X server drives a CRTC with a mode";
            log.print(kLogLevel, "Screen update end, no screens: %s", reason_.c_str());
            return;
        }
        log.print(kLogLevel, "Screen update end, %d screen(s) detected", static_cast<int>(screens.size()));
    } catch (const ConnectionLost&) {
        clearScreens();
        reason_ = connection_ && connection_->handle &&
                          connection_->api.connectionHasError(connection_->handle) == ov::platform::kXConnectionTimedOut
                      ? "the X server did not answer within " + std::to_string(ov::platform::kXCallDeadlineSeconds) +
                            " s; the connection is dropped"
                      : std::string("the X server has gone away");
        log.print(kLogLevel, "Screen update end, no screens: %s", reason_.c_str());
    } catch (...) {
        clearScreens();
        throw;
    }
}

void OvScreenManagerX11::numberProfiles(const std::vector<ov::platform::XRandrMonitor>* monitors,
                                        const std::vector<XId>& outputs) {
    std::vector<ov::platform::XXineramaScreen> heads;
    const bool xinerama = !monitors && !screens.empty() && !connection_->randrHasMonitors() &&
                          connection_->api.xineramaQueryScreens(connection_->handle, heads);
    // The index of the monitor that holds the output, or -1.
    const auto monitorOf = [&](XId output) {
        for (std::size_t m = 0; monitors && m < monitors->size(); ++m)
            for (const XId held : (*monitors)[m].outputs)
                if (held == output) return static_cast<long>(m);
        return -1L;
    };
    for (std::size_t i = 0; i < screens.size(); ++i) {
        auto* screen = static_cast<OvScreenX11*>(screens[i]);
        screen->profileNumber = static_cast<unsigned int>(i);
        if (monitors) {
            const long m = monitorOf(outputs[i]);
            if (m >= 0) screen->profileNumber = static_cast<unsigned int>(m);
        } else if (xinerama) {
            for (std::size_t h = 0; h < heads.size(); ++h) {
                const OvRect head{heads[h].x, heads[h].y, heads[h].width, heads[h].height};
                if (OvRectEqual(head, screen->bounds)) {
                    screen->profileNumber = static_cast<unsigned int>(h);
                    break;
                }
            }
        }
    }
}
