// The ICC profile of an X11 screen, as the ICC Profiles in X convention
// (version 0.4) keeps it: the profile's bytes in a property of the root
// window, "_ICC_PROFILE" for monitor 0 and "_ICC_PROFILE_n" for monitor n
// in the order Xinerama counts them (the screen's profileNumber), type
// CARDINAL, format 8. The field's tools also keep a copy in the RandR
// output's own "_ICC_PROFILE" property: setting writes both, clearing
// removes both, reading takes the root window's and else the output's.
// The interface speaks of files, so a
// profile that is set is read from its file, and one that is read is
// answered as a file that holds exactly the property's bytes: the file last
// set for that screen while it still holds them, else a copy in the user's
// cache directory named after the bytes' checksum.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "colord/colord_profiles.h"
#include "x11/property_reader_x11.h"
#include "x11/screen_x11.h"
#include "x11/cache_file.h"
#include "support/logger.h"

namespace {

using ov::platform::XBatch;
using ov::platform::XId;

constexpr std::size_t kHeaderSize = 128;
constexpr std::size_t kMinimumProfile = kHeaderSize + 4;  // the header and a tag count
constexpr std::size_t kMaximumProfile = std::size_t{64} << 20;
constexpr std::uint32_t kReadChunk = 262144;  // 4-byte units
// ICC Profiles in X 0.4, as major x 100 + minor.
constexpr std::uint8_t kIccInXVersion = 4;

// The file last set per property, process-wide: records come and go with
// each enumeration, the property stays on the server.
std::map<std::string, std::string>& lastSetFiles() {
    static auto* files = new std::map<std::string, std::string>;
    return *files;
}

std::uint32_t bigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// An ICC profile: a header with the "acsp" signature whose declared size
// covers at least the header and fits the bytes.
bool looksLikeIccProfile(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < kMinimumProfile) return false;
    if (bytes[36] != 'a' || bytes[37] != 'c' || bytes[38] != 's' || bytes[39] != 'p') return false;
    const std::uint32_t declared = bigEndian32(bytes.data());
    return declared >= kMinimumProfile && declared <= bytes.size();
}

std::string checksumName(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;  // FNV-1a
    for (std::uint8_t b : bytes) {
        hash ^= b;
        hash *= 0x100000001b3ULL;
    }
    char name[64];
    std::snprintf(name, sizeof name, "x11-profile-%016llx-%zu.icc", static_cast<unsigned long long>(hash),
                  bytes.size());
    return name;
}

// The output's copy: the same name on every output.
constexpr const char* kOutputProperty = "_ICC_PROFILE";

// The profile's bytes in a property, empty when there are none that could
// be a profile (no property, another format, a read cut short).
std::vector<std::uint8_t> readProfileProperty(OvX11Connection& connection, const XBatch::Property& request) {
    ov::platform::XProperty property;
    const OvX11PropertyRead read =
        ovX11ReadProperty(connection.api, connection.handle, request, kMaximumProfile, kReadChunk, property);
    if (read != OvX11PropertyRead::whole || property.format != 8) return {};
    return std::move(property.value);
}

// Writes the bytes in pieces that fit the server's largest request; the
// first replaces, the others append. A property cut short is removed,
// never left.
template <typename Change, typename Remove>
bool writeInPieces(OvX11Connection& connection, const std::vector<std::uint8_t>& bytes, Change change,
                   Remove remove) {
    const std::uint32_t maximum = connection.api.maximumRequestLength(connection.handle);
    constexpr std::size_t kRequestHeader = 24;
    std::size_t chunk = maximum > 1024 ? (std::size_t{maximum} * 4 - kRequestHeader - 4) & ~std::size_t{3} : 4096;
    if (chunk > (std::size_t{1} << 20)) chunk = std::size_t{1} << 20;
    for (std::size_t done = 0; done < bytes.size(); done += chunk) {
        const std::size_t n = std::min(chunk, bytes.size() - done);
        // Each piece has the deadline of a call of its own.
        if (!connection.begin() ||
            !change(done == 0 ? ov::platform::kXPropModeReplace : ov::platform::kXPropModeAppend,
                    static_cast<std::uint32_t>(n), bytes.data() + done)) {
            if (connection.usable()) remove();
            return false;
        }
    }
    return true;
}

}  // namespace

std::string OvScreenX11::getRootWindowProfile() {
    const OvX11Call call(connection.get());
    if (!call.ok()) return std::string();
    ov::platform::X11Api& x = connection->api;
    const std::string name = profileAtomName();
    XBatch atoms;
    atoms.atoms.push_back(XBatch::Atom{name, true});
    atoms.atoms.push_back(XBatch::Atom{kOutputProperty, true});
    x.exchange(connection->handle, atoms);
    if (!atoms.atoms[0].answered || !atoms.atoms[1].answered) return std::string();

    std::vector<std::uint8_t> bytes;
    if (atoms.atoms[0].atom != ov::platform::kXNone) {
        XBatch::Property root;
        root.window = connection->setup.root;
        root.property = atoms.atoms[0].atom;
        bytes = readProfileProperty(*connection, root);
    }
    if (bytes.empty() && atoms.atoms[1].atom != ov::platform::kXNone && connection->usable()) {
        XBatch::Property own;
        own.output = output;
        own.property = atoms.atoms[1].atom;
        bytes = readProfileProperty(*connection, own);
    }
    if (bytes.empty()) return std::string();

    auto& files = lastSetFiles();
    const auto last = files.find(name);
    if (last != files.end() && ov::fileHolds(last->second, bytes)) return last->second;
    return ov::cacheFileWithBytes(checksumName(bytes), bytes);
}

bool OvScreenX11::setRootWindowProfile(const char* profilePath) {
    const OvX11Call call(connection.get());
    if (!call.ok()) return false;
    ov::platform::X11Api& x = connection->api;
    const ov::platform::XConnection c = connection->handle;
    const XId root = connection->setup.root;
    const std::string name = profileAtomName();
    OvLogger& log = OvLogger::get();

    if (!profilePath) {
        lastSetFiles().erase(name);
        XBatch atoms;
        atoms.atoms.push_back(XBatch::Atom{name, true});
        atoms.atoms.push_back(XBatch::Atom{kOutputProperty, true});
        x.exchange(c, atoms);
        if (!atoms.atoms[0].answered || !atoms.atoms[1].answered) return false;
        if (atoms.atoms[1].atom != ov::platform::kXNone) x.randrDeleteOutputProperty(c, output, atoms.atoms[1].atom);
        return atoms.atoms[0].atom == ov::platform::kXNone || x.deleteProperty(c, root, atoms.atoms[0].atom);
    }

    std::vector<std::uint8_t> bytes;
    if (!ov::readRegularFile(profilePath, kMaximumProfile, bytes) || !looksLikeIccProfile(bytes)) {
        log.print(1, "Not an ICC profile: %s", profilePath);
        return false;
    }
    XBatch atoms;
    atoms.atoms.push_back(XBatch::Atom{name, false});
    atoms.atoms.push_back(XBatch::Atom{"_ICC_PROFILE_IN_X_VERSION", false});
    atoms.atoms.push_back(XBatch::Atom{kOutputProperty, false});
    x.exchange(c, atoms);
    for (const auto& a : atoms.atoms)
        if (!a.answered || a.atom == ov::platform::kXNone) return false;
    const XId atom = atoms.atoms[0].atom, versionAtom = atoms.atoms[1].atom, outputAtom = atoms.atoms[2].atom;

    const bool written = writeInPieces(
        *connection, bytes,
        [&](std::uint8_t mode, std::uint32_t n, const std::uint8_t* data) {
            return x.changeProperty(c, mode, root, atom, ov::platform::kXAtomCardinal, 8, n, data);
        },
        [&] { x.deleteProperty(c, root, atom); });
    if (!written) {
        lastSetFiles().erase(name);
        return false;
    }
    connection->begin();
    x.changeProperty(c, ov::platform::kXPropModeReplace, root, versionAtom, ov::platform::kXAtomCardinal, 8, 1,
                     &kIccInXVersion);
    // The output's copy follows the root window's; a server that refuses
    // it keeps none rather than an old one.
    const bool copied = writeInPieces(
        *connection, bytes,
        [&](std::uint8_t mode, std::uint32_t n, const std::uint8_t* data) {
            return x.randrChangeOutputProperty(c, output, outputAtom, ov::platform::kXAtomCardinal, 8, mode, n, data);
        },
        [&] { x.randrDeleteOutputProperty(c, output, outputAtom); });
    if (!copied) log.print(1, "The output %s keeps no copy of the profile", outputName.c_str());
    // Kept whole, so that a later change of directory does not lose it.
    char* resolved = realpath(profilePath, nullptr);
    lastSetFiles()[name] = resolved ? resolved : profilePath;
    std::free(resolved);
    return true;
}

// colord first, where it holds a device for the output: the desktops keep a
// display's profile there and write the root window's from it. The root
// window is still written for the programs that read X alone; a colord that
// fails leaves it untouched.
const char* OvScreenX11::profileSource() {
    return ov::colord::findDevice(colordDisplay()) == ov::colord::Reach::kNone ? "x11" : "colord";
}

std::string OvScreenX11::getProfile() {
    std::string path;
    if (ov::colord::defaultProfile(colordDisplay(), path) != ov::colord::Reach::kNone) return path;
    return getRootWindowProfile();
}

bool OvScreenX11::setProfile(const char* profilePath) {
    if (ov::colord::setDefaultProfile(colordDisplay(), profilePath) == ov::colord::Reach::kFailed) return false;
    return setRootWindowProfile(profilePath);
}

ov::colord::Display OvScreenX11::colordDisplay() const { return ov::colord::Display{outputName, edid}; }
