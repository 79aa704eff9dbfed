// The ICC profile of an X11 screen, as the ICC Profiles in X convention
// (version 0.4) keeps it: the profile's bytes in a property of the root
// window, "_ICC_PROFILE" for the first screen and "_ICC_PROFILE_n" for
// screen n, type CARDINAL, format 8. The interface speaks of files, so a
// profile that is set is read from its file, and one that is read is
// answered as a file that holds exactly the property's bytes: the file last
// set for that screen while it still holds them, else a copy in the user's
// cache directory named after the bytes' checksum.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "colord/colord_profiles.h"
#include "x11/screen_x11.h"
#include "x11/cache_file.h"
#include "support/logger.h"

namespace {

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

}  // namespace

std::string OvScreenX11::getRootWindowProfile() {
    if (!connection || !connection->usable()) return std::string();
    ov::platform::X11Api& x = connection->api;
    const std::string name = profileAtomName();
    XId atom = ov::platform::kXNone;
    if (!x.internAtom(connection->handle, true, name.c_str(), &atom) || atom == ov::platform::kXNone)
        return std::string();

    std::vector<std::uint8_t> bytes;
    std::uint32_t offset = 0;
    for (;;) {
        ov::platform::XProperty piece;
        if (!x.getProperty(connection->handle, false, connection->setup.root, atom, ov::platform::kXAnyPropertyType,
                           offset, kReadChunk, piece))
            return std::string();
        if (piece.type == ov::platform::kXNone || piece.format != 8) return std::string();
        bytes.insert(bytes.end(), piece.value.begin(), piece.value.end());
        if (piece.bytesAfter == 0) break;
        if (bytes.size() > kMaximumProfile || piece.value.empty() || piece.value.size() % 4 != 0)
            return std::string();
        offset += static_cast<std::uint32_t>(piece.value.size() / 4);
    }
    if (bytes.empty()) return std::string();

    auto& files = lastSetFiles();
    const auto last = files.find(name);
    if (last != files.end() && ov::fileHolds(last->second, bytes)) return last->second;
    return ov::cacheFileWithBytes(checksumName(bytes), bytes);
}

bool OvScreenX11::setRootWindowProfile(const char* profilePath) {
    if (!connection || !connection->usable()) return false;
    ov::platform::X11Api& x = connection->api;
    const ov::platform::XConnection c = connection->handle;
    const XId root = connection->setup.root;
    const std::string name = profileAtomName();
    OvLogger& log = OvLogger::get();

    if (!profilePath) {
        lastSetFiles().erase(name);
        XId atom = ov::platform::kXNone;
        if (!x.internAtom(c, true, name.c_str(), &atom)) return false;
        return atom == ov::platform::kXNone || x.deleteProperty(c, root, atom);
    }

    std::vector<std::uint8_t> bytes;
    if (!ov::readRegularFile(profilePath, kMaximumProfile, bytes) || !looksLikeIccProfile(bytes)) {
        log.print(1, "Not an ICC profile: %s", profilePath);
        return false;
    }
    XId atom = ov::platform::kXNone;
    XId versionAtom = ov::platform::kXNone;
    if (!x.internAtom(c, false, name.c_str(), &atom) ||
        !x.internAtom(c, false, "_ICC_PROFILE_IN_X_VERSION", &versionAtom))
        return false;

    // In pieces that fit the server's largest request; the first replaces,
    // the others append. A property cut short is removed, never left.
    const std::uint32_t maximum = x.maximumRequestLength(c);
    constexpr std::size_t kRequestHeader = 24;
    std::size_t chunk = maximum > 1024 ? (std::size_t{maximum} * 4 - kRequestHeader - 4) & ~std::size_t{3} : 4096;
    if (chunk > (std::size_t{1} << 20)) chunk = std::size_t{1} << 20;
    for (std::size_t done = 0; done < bytes.size(); done += chunk) {
        const std::size_t n = std::min(chunk, bytes.size() - done);
        if (!x.changeProperty(c, done == 0 ? ov::platform::kXPropModeReplace : ov::platform::kXPropModeAppend, root,
                              atom, ov::platform::kXAtomCardinal, 8, static_cast<std::uint32_t>(n),
                              bytes.data() + done)) {
            if (connection->usable()) x.deleteProperty(c, root, atom);
            lastSetFiles().erase(name);
            return false;
        }
    }
    x.changeProperty(c, ov::platform::kXPropModeReplace, root, versionAtom, ov::platform::kXAtomCardinal, 8, 1,
                     &kIccInXVersion);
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
