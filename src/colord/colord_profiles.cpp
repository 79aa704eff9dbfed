// colord's D-Bus interface as the profile operations use it: the manager
// finds devices and profiles and imports profiles; a device lists its
// profiles, the default first, and adds, removes and promotes them.
#include "colord/colord_profiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "colord/md5.h"
#include "edid/edid.h"
#include "platform/system.h"
#include "support/logger.h"

namespace ov::colord {

namespace {

namespace p = ov::platform;
using Values = std::vector<p::DBusValue>;
using Clock = std::chrono::steady_clock;

constexpr int kLogLevel = 1;
constexpr const char* kBus = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";
constexpr const char* kService = "org.freedesktop.ColorManager";
constexpr const char* kManagerPath = "/org/freedesktop/ColorManager";
constexpr const char* kManager = "org.freedesktop.ColorManager";
constexpr const char* kDevice = "org.freedesktop.ColorManager.Device";
constexpr const char* kProfile = "org.freedesktop.ColorManager.Profile";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr const char* kNotFound = "org.freedesktop.ColorManager.NotFound";
constexpr const char* kAlreadyExists = "org.freedesktop.ColorManager.AlreadyExists";
constexpr const char* kProfileAlreadyAdded = "org.freedesktop.ColorManager.Device.ProfileAlreadyAdded";

constexpr std::size_t kMaximumProfile = std::size_t{64} << 20;
constexpr std::size_t kMinimumProfile = 132;  // the header and a tag count

bool isOneOf(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

std::uint32_t bigEndian32(const std::uint8_t* b) {
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

// An ICC profile's header: the "acsp" signature and a declared size that
// covers the header and fits the bytes.
bool looksLikeIccProfile(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < kMinimumProfile || std::memcmp(bytes.data() + 36, "acsp", 4) != 0) return false;
    const std::uint32_t declared = bigEndian32(bytes.data());
    return declared >= kMinimumProfile && declared <= bytes.size();
}

// The bytes of a regular file of at most limit bytes.
bool readProfileFile(const char* path, std::vector<std::uint8_t>& bytes) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat status {};
    bool ok = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size >= 0 &&
              static_cast<std::uint64_t>(status.st_size) <= kMaximumProfile;
    if (ok) {
        bytes.resize(static_cast<std::size_t>(status.st_size));
        std::size_t done = 0;
        while (ok && done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) ok = false;
            else done += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    return ok;
}

// One operation's connection and its deadline.
class Session {
public:
    // How one call ended.
    enum class Result { kOk, kError, kNoColord, kFailed };

    Session() : api_(p::system().dbus), deadline_(Clock::now() + std::chrono::milliseconds(kDeadlineMs)) {}
    ~Session() {
        if (connection_) api_->close(connection_);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Connected and registered with the bus: kDevice. No bus: kNone.
    Reach open() {
        if (!api_) return Reach::kNone;
        p::DBusFailure failure;
        connection_ = api_->openSystemBus(failure);
        if (!connection_) return Reach::kNone;
        Values reply;
        switch (call(kBus, kBusPath, kBus, "Hello", {}, reply)) {
            case Result::kOk: return Reach::kDevice;
            case Result::kFailed: return Reach::kFailed;
            default:
                log(std::string("the system bus refused the connection: ") + error_.name);
                return Reach::kFailed;
        }
    }

    Result call(const char* destination, const std::string& path, const char* interface, const char* method,
                const Values& arguments, Values& reply) {
        error_ = p::DBusFailure{};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
        if (left <= 0) {
            log(std::string("colord did not answer within ") + std::to_string(kDeadlineMs) + " ms (" + method + ")");
            return Result::kFailed;
        }
        if (api_->call(connection_, destination, path.c_str(), interface, method, arguments, static_cast<int>(left),
                       reply, error_))
            return Result::kOk;
        if (isOneOf(error_.name, {p::kDBusErrorNoReply, p::kDBusErrorTimeout, p::kDBusErrorTimedOut})) {
            log(std::string("colord did not answer within ") + std::to_string(kDeadlineMs) + " ms (" + method + ")");
            return Result::kFailed;
        }
        if (error_.name == p::kDBusErrorDisconnected) {
            log(std::string("the system bus went away (") + method + ")");
            return Result::kFailed;
        }
        if (isOneOf(error_.name, {p::kDBusErrorServiceUnknown, p::kDBusErrorNameHasNoOwner})) return Result::kNoColord;
        return Result::kError;
    }

    // A call of colord's: kNoColord and kError are failures that the caller
    // did not expect, logged here.
    Result colord(const std::string& path, const char* interface, const char* method, const Values& arguments,
                  Values& reply, std::initializer_list<const char*> expected = {}) {
        const Result result = call(kService, path, interface, method, arguments, reply);
        if (result == Result::kError && !isOneOf(error_.name, expected))
            log(std::string("colord refused ") + method + ": " + error_.name + " " + error_.message);
        return result;
    }

    // A property of a colord object, read through org.freedesktop.DBus.Properties.
    Result property(const std::string& path, const char* interface, const char* name, p::DBusValue& value) {
        Values reply;
        const Result result = colord(path, kProperties, "Get", {p::DBusValue::string(interface), p::DBusValue::string(name)},
                                     reply);
        if (result == Result::kOk) {
            if (reply.empty()) return unexpected("Get");
            value = reply[0];
        }
        return result;
    }

    Result unexpected(const char* method) {
        log(std::string("colord answered ") + method + " with values of the wrong kind");
        return Result::kFailed;
    }

    // What a Find... call answers for what colord does not hold; a name that
    // D-Bus cannot carry (no UTF-8) names nothing colord holds either.
    bool notFound() const { return error_.name == kNotFound || error_.name == p::kDBusErrorInvalidArgs; }
    bool canSendUnixFd() { return api_->canSendUnixFd(connection_); }
    const p::DBusFailure& error() const { return error_; }

    static void log(const std::string& reason) { OvLogger::get().write(kLogLevel, "colord: " + reason); }

private:
    p::DBusApi* api_;
    Clock::time_point deadline_;
    p::DBusConnectionHandle connection_ = 0;
    p::DBusFailure error_;
};

using Result = Session::Result;

Reach reachOf(Result result) { return result == Result::kNoColord ? Reach::kNone : Reach::kFailed; }

// The object path that a Find... call answers.
Result objectPathOf(Session& s, Result result, const Values& reply, const char* method, std::string& path) {
    if (result != Result::kOk) return result;
    if (reply.empty() || reply[0].kind != p::DBusValue::Kind::kObjectPath) return s.unexpected(method);
    path = reply[0].text;
    return Result::kOk;
}

// The display's device: by its output's name, else by the id the settings
// daemons give it.
Reach findDevicePath(Session& s, const Display& display, std::string& device) {
    Values reply;
    if (!display.outputName.empty()) {
        const Result r = objectPathOf(s,
                                      s.colord(kManagerPath, kManager, "FindDeviceByProperty",
                                               {p::DBusValue::string("XRANDR_name"), p::DBusValue::string(display.outputName)},
                                               reply, {kNotFound, p::kDBusErrorInvalidArgs}),
                                      reply, "FindDeviceByProperty", device);
        if (r == Result::kOk) return Reach::kDevice;
        if (r != Result::kError || !s.notFound()) return r == Result::kError ? Reach::kFailed : reachOf(r);
    }
    const Result r = objectPathOf(
        s, s.colord(kManagerPath, kManager, "FindDeviceById", {p::DBusValue::string(deviceId(display))}, reply, {kNotFound, p::kDBusErrorInvalidArgs}),
        reply, "FindDeviceById", device);
    if (r == Result::kOk) return Reach::kDevice;
    if (r == Result::kError) return s.notFound() ? Reach::kNone : Reach::kFailed;
    return reachOf(r);
}

// A session open on the bus and the display's device.
Reach openDevice(Session& s, const Display& display, std::string& device) {
    const Reach opened = s.open();
    if (opened != Reach::kDevice) return opened;
    return findDevicePath(s, display, device);
}

// The device's profiles, the default first. A device gone since it was found
// fails here, as every later call on it would.
Result deviceProfiles(Session& s, const std::string& device, std::vector<std::string>& profiles) {
    p::DBusValue value;
    const Result r = s.property(device, kDevice, "Profiles", value);
    if (r != Result::kOk) return r;
    if (value.kind != p::DBusValue::Kind::kArray) return s.unexpected("Get Profiles");
    profiles.clear();
    for (const p::DBusValue& item : value.items) {
        if (item.kind != p::DBusValue::Kind::kObjectPath) return s.unexpected("Get Profiles");
        profiles.push_back(item.text);
    }
    return Result::kOk;
}

Reach done(Result r) { return r == Result::kOk ? Reach::kDevice : Reach::kFailed; }

// The profile colord knows for the file at path (absolute) holding bytes:
// the one named after the bytes, else the one of this very file, else the
// file imported.
Result profileFor(Session& s, const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& profile) {
    const std::string checksum = md5Hex(bytes.data(), bytes.size());
    const std::string id = "icc-" + checksum;
    Values reply;
    Result r = objectPathOf(s, s.colord(kManagerPath, kManager, "FindProfileById", {p::DBusValue::string(id)}, reply, {kNotFound, p::kDBusErrorInvalidArgs}),
                            reply, "FindProfileById", profile);
    if (r != Result::kError || !s.notFound()) return r;

    // An absolute path: colord matches it whole (a bare file name it would
    // match against the base names of its profiles).
    r = objectPathOf(s,
                     s.colord(kManagerPath, kManager, "FindProfileByFilename", {p::DBusValue::string(path)}, reply,
                              {kNotFound, p::kDBusErrorInvalidArgs}),
                     reply, "FindProfileByFilename", profile);
    if (r != Result::kError || !s.notFound()) return r;

    const p::DBusValue properties = p::DBusValue::stringMap({{"Filename", path}, {"FILE_checksum", checksum}});
    if (s.canSendUnixFd()) {
        // colord reads the file it is handed, whoever may open the path.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            Session::log("the profile cannot be opened: " + path);
            return Result::kFailed;
        }
        r = s.colord(kManagerPath, kManager, "CreateProfileWithFd",
                     {p::DBusValue::string(id), p::DBusValue::string("normal"), p::DBusValue::unixFd(fd), properties}, reply,
                     {kAlreadyExists});
        ::close(fd);
    } else {
        r = s.colord(kManagerPath, kManager, "CreateProfile",
                     {p::DBusValue::string(id), p::DBusValue::string("normal"), properties}, reply, {kAlreadyExists});
    }
    if (r == Result::kError && s.error().name == kAlreadyExists)  // made meanwhile by someone else
        return objectPathOf(s, s.colord(kManagerPath, kManager, "FindProfileById", {p::DBusValue::string(id)}, reply),
                            reply, "FindProfileById", profile);
    return objectPathOf(s, r, reply, "CreateProfile", profile);
}

}  // namespace

std::string deviceId(const Display& display) {
    std::string id = "xrandr";
    const OvEdid* e = display.edid;
    bool fromEdid = false;
    const auto part = [&](std::string_view text) {
        if (text.empty()) return;
        id += '-';
        id.append(text.data(), text.size());
        fromEdid = true;
    };
    if (e) {
        part(e->manufacturer);
        part(e->productName);
        // Without a serial text the record holds the serial id in eight
        // digits; the daemons write the number as it is, and none for 0.
        std::string serial = e->serialNumber;
        char padded[16];
        std::snprintf(padded, sizeof padded, "%08u", static_cast<unsigned>(e->serialId));
        if (serial == padded) serial = e->serialId ? std::to_string(e->serialId) : std::string();
        part(serial);
    }
    if (!fromEdid) id += "-" + display.outputName;
    return id;
}

Reach findDevice(const Display& display) {
    Session s;
    std::string device;
    return openDevice(s, display, device);
}

Reach defaultProfile(const Display& display, std::string& path) {
    path.clear();
    Session s;
    std::string device;
    const Reach reach = openDevice(s, display, device);
    if (reach != Reach::kDevice) return reach;
    std::vector<std::string> profiles;
    Result r = deviceProfiles(s, device, profiles);
    if (r != Result::kOk || profiles.empty()) return done(r);
    p::DBusValue filename;
    r = s.property(profiles[0], kProfile, "Filename", filename);
    if (r != Result::kOk) return Reach::kFailed;
    if (filename.kind != p::DBusValue::Kind::kString) return done(s.unexpected("Get Filename"));
    path = filename.text;
    return Reach::kDevice;
}

Reach setDefaultProfile(const Display& display, const char* profilePath) {
    Session s;
    std::string device;
    const Reach reach = openDevice(s, display, device);
    if (reach != Reach::kDevice) return reach;
    Values reply;

    if (!profilePath) {
        std::vector<std::string> profiles;
        const Result r = deviceProfiles(s, device, profiles);
        if (r != Result::kOk || profiles.empty()) return done(r);
        return done(s.colord(device, kDevice, "RemoveProfile", {p::DBusValue::objectPath(profiles[0])}, reply));
    }

    std::vector<std::uint8_t> bytes;
    if (!readProfileFile(profilePath, bytes) || !looksLikeIccProfile(bytes)) {
        Session::log(std::string("not an ICC profile: ") + profilePath);
        return Reach::kFailed;
    }
    // colord keeps the file's name: the whole of it.
    char* resolved = realpath(profilePath, nullptr);
    if (!resolved) {
        Session::log(std::string("the profile's path cannot be resolved: ") + profilePath);
        return Reach::kFailed;
    }
    const std::string path = resolved;
    std::free(resolved);

    std::string profile;
    if (profileFor(s, path, bytes, profile) != Result::kOk) return Reach::kFailed;
    const Result added = s.colord(device, kDevice, "AddProfile",
                                  {p::DBusValue::string("hard"), p::DBusValue::objectPath(profile)}, reply,
                                  {kProfileAlreadyAdded});
    if (added != Result::kOk && !(added == Result::kError && s.error().name == kProfileAlreadyAdded))
        return Reach::kFailed;
    return done(s.colord(device, kDevice, "MakeProfileDefault", {p::DBusValue::objectPath(profile)}, reply));
}

}  // namespace ov::colord
