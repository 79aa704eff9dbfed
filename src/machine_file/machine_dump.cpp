// Machine files: writing one from any system, through its platform operations.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "windows/edid_sources.h"
#include "machine_file/machine_file.h"
#include "support/scoped_handle.h"
#include "support/text.h"

namespace ov::machine_file {

using Json = nlohmann::ordered_json;
namespace p = ov::platform;

namespace {

// Two lowercase digits per byte, high half first: bytes 0x0A 0xF3 become "0af3", and no bytes give
// an empty string. hexBytes reads this form back.
std::string hexOf(const std::uint8_t* data, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

// A field filled to its last byte has no terminator, so the search ends at capacity instead of
// running on.
std::string fixedText(const char* text, std::size_t capacity) {
    return std::string(text, std::find(text, text + capacity, '\0'));
}

// The system reports each profile as a path in the colour directory; they
// are converted once the enumeration is over.
int collectProfile(const char16_t* path, std::intptr_t param) {
    // param is the address of the vector that readColor passes in. The text is copied into a
    // string here, and a null path is passed over without ending the enumeration.
    if (path) reinterpret_cast<std::vector<std::u16string>*>(param)->push_back(path);
    return 1;  // all of them
}

// The machine file keeps a profile's file name.
std::string profileName(const std::u16string& path) {
    std::string name = ov::wideToUtf8(path.c_str());
    // A path ending in "color\a.icm" becomes "a.icm". Either kind of slash counts, and a path
    // without one is kept whole.
    if (auto slash = name.find_last_of("/\\"); slash != std::string::npos) name.erase(0, slash + 1);
    return name;
}

// Builds the document for one system. readAdapters has to run before readDpi and readColor, since
// it fills adapters_, which both of them walk. An object is good for one run: a second would
// append the same adapters to adapters_ again.
class Dumper {
public:
    explicit Dumper(const p::System& system) : s_(system) {}

    Json run() {
        Json doc;
        doc["format"] = kFormatName;
        doc["version"] = kFormatVersion;
        doc["description"] = "Written by ovinfo dump-machine";
        Json adapters = readAdapters();
        // Runs before the list is stored, because it writes a "dpi" field into the adapters it is
        // given; doc["adapters"] takes a copy, which would lack those fields if it were made
        // earlier.
        Json shcore = readDpi(adapters);
        doc["os"] = readOs();
        doc["adapters"] = adapters;
        doc["dpi"] = shcore;
        doc["wmi"] = readWmi();
        doc["devices"] = readDevices();
        doc["color"] = readColor();
        return doc;
    }

private:
    // What later readers need of an adapter. Entry i belongs to element i of the JSON list, so the
    // two must grow together. x and y stay 0 when the settings can't be read.
    struct AdapterInfo {
        std::string name;
        std::int32_t x = 0, y = 0;
        bool attached = false;
        std::vector<std::string> monitorIds;
    };

    Json readAdapters() {
        Json list = Json::array();
        for (std::uint32_t i = 0;; ++i) {
            p::DisplayDevice d{};
            d.cb = sizeof d;
            // There is no count to ask for: the index rises until the call refuses it. cb has to
            // hold the structure's size beforehand.
            if (!s_.display->enumDisplayDevices(nullptr, i, d, 0)) break;
            AdapterInfo info;
            info.name = fixedText(d.DeviceName, sizeof d.DeviceName);
            info.attached = (d.StateFlags & p::kDisplayDeviceAttachedToDesktop) != 0;
            Json a;
            a["deviceName"] = info.name;
            a["deviceString"] = fixedText(d.DeviceString, sizeof d.DeviceString);
            a["deviceId"] = fixedText(d.DeviceID, sizeof d.DeviceID);
            a["stateFlags"] = d.StateFlags;
            a["deviceKey"] = fixedText(d.DeviceKey, sizeof d.DeviceKey);
            p::DevMode mode{};
            mode.dmSize = p::kDevModeSize;
            bool readable = s_.display->enumDisplaySettings(info.name.c_str(), p::kEnumCurrentSettings, mode) != 0;
            a["settingsReadable"] = readable;
            if (readable) {
                info.x = mode.dmPositionX;
                info.y = mode.dmPositionY;
                a["mode"] = {{"x", mode.dmPositionX},         {"y", mode.dmPositionY},
                             {"width", mode.dmPelsWidth},     {"height", mode.dmPelsHeight},
                             {"bitsPerPixel", mode.dmBitsPerPel}, {"frequency", mode.dmDisplayFrequency},
                             {"orientation", mode.dmDisplayOrientation}};
            }
            Json monitors = Json::array();
            for (std::uint32_t k = 0;; ++k) {
                p::DisplayDevice m{};
                m.cb = sizeof m;
                if (!s_.display->enumDisplayDevices(info.name.c_str(), k, m, 0)) break;
                // The same monitor is asked for twice, because the flag changes what DeviceID
                // holds: the device id without it, the interface path with it. If the second call
                // fails, the path is written as empty text and the monitor is kept.
                p::DisplayDevice withPath{};
                withPath.cb = sizeof withPath;
                bool hasPath = s_.display->enumDisplayDevices(info.name.c_str(), k, withPath, p::kEddGetDeviceInterfaceName) != 0;
                std::string id = fixedText(m.DeviceID, sizeof m.DeviceID);
                info.monitorIds.push_back(id);
                monitors.push_back({{"deviceId", id},
                                    {"interfacePath", hasPath ? fixedText(withPath.DeviceID, sizeof withPath.DeviceID) : ""},
                                    {"deviceString", fixedText(m.DeviceString, sizeof m.DeviceString)},
                                    {"stateFlags", m.StateFlags},
                                    {"deviceKey", fixedText(m.DeviceKey, sizeof m.DeviceKey)}});
            }
            a["monitors"] = monitors;
            Json gamma = readGamma(info.name);
            // An empty result, from an adapter with no device context or with a linear ramp,
            // leaves the field out.
            if (!gamma.empty()) a["gamma"] = gamma;
            adapters_.push_back(info);
            list.push_back(a);
        }
        return list;
    }

    Json readGamma(const std::string& adapter) {
        Json gamma;
        const ov::DeviceContext dc(*s_.gdi, s_.gdi->createDC(nullptr, adapter.c_str(), nullptr, nullptr));
        if (!dc) return gamma;
        std::array<std::uint16_t, 768> words{};
        if (!s_.gdi->getDeviceGammaRamp(dc.get(), words.data())) {
            gamma["supported"] = false;
        } else {
            bool identity = true;
            // The linear ramp spreads 0-255 over 0-65535 by the factor 257: index 255 gives 65535,
            // and index 300, entry 44 of green, gives 11308. One differing word is enough to write
            // out the three channels.
            for (std::size_t i = 0; i < 768; ++i) identity = identity && words[i] == (i % 256) * 257;
            if (!identity) {
                const char* names[3] = {"red", "green", "blue"};
                for (int c = 0; c < 3; ++c)
                    gamma[names[c]] = std::vector<std::uint16_t>(words.begin() + c * 256, words.begin() + (c + 1) * 256);
            }
        }
        return gamma;
    }

    // Per-monitor DPI goes into the adapters; the rest into the result.
    Json readDpi(Json& adapters) {
        Json dpi;
        if (const ov::ScreenContext dc(*s_.dpi, s_.dpi->getDC(p::kNullHandle)); dc) {
            dpi["system"] = {{"x", s_.dpi->getDeviceCaps(dc.get(), p::kLogPixelsX)},
                             {"y", s_.dpi->getDeviceCaps(dc.get(), p::kLogPixelsY)}};
        }
        const ov::LoadedModule shcore(*s_.loader, s_.loader->loadLibrary("Shcore.dll"));
        if (!shcore) {
            dpi["shcore"] = "absent";
        } else {
            auto getDpi =
                reinterpret_cast<p::GetDpiForMonitorFn>(s_.loader->getProcAddress(shcore.get(), "GetDpiForMonitor"));
            if (!getDpi) {
                dpi["shcore"] = "withoutGetDpiForMonitor";
            } else {
                bool anyAnswer = false, anyAsked = false;
                for (std::size_t i = 0; i < adapters_.size(); ++i) {
                    if (!adapters_[i].attached) continue;
                    // The monitor is looked up by the adapter's position on the desktop: an
                    // adapter placed at x 1920, y 0 is asked for at that point. Detached adapters
                    // were skipped above, as they have no place there.
                    p::Handle monitor = s_.dpi->monitorFromPoint(adapters_[i].x, adapters_[i].y, p::kMonitorDefaultToNearest);
                    if (monitor == p::kNullHandle) continue;
                    anyAsked = true;
                    std::uint32_t x = 0, y = 0;
                    if (getDpi(reinterpret_cast<void*>(monitor), static_cast<int>(p::kMdtEffectiveDpi), &x, &y) == p::kSOk) {
                        anyAnswer = true;
                        adapters[i]["dpi"] = {{"x", x}, {"y", y}};
                    }
                }
                // "failing" takes at least one question and no answer. One answer among several
                // makes it "present", and so does a system where no monitor could be asked. An
                // adapter that got no answer has no "dpi" field.
                dpi["shcore"] = anyAsked && !anyAnswer ? "failing" : "present";
            }
        }
        std::uint32_t type = 0, value = 0, size = sizeof value;
        // size tells the call how much room value has. A missing value, or one that isn't a DWORD,
        // leaves the field out.
        if (s_.registry->getValue(p::kHkeyCurrentUser, kDwmKey, "UseDpiScaling", p::kRrfRtDword, &type, &value, &size) ==
            p::kErrorSuccess)
            dpi["useDpiScaling"] = value;
        return dpi;
    }

    // A missing module, a missing function and a non-zero status all end at the last line.
    // Loader::os accepts that form without asking for version numbers.
    Json readOs() {
        p::Handle ntdll = s_.loader->getModuleHandle("ntdll.dll");
        if (ntdll != p::kNullHandle) {
            auto rtlGetVersion = reinterpret_cast<p::RtlGetVersionFn>(s_.loader->getProcAddress(ntdll, "RtlGetVersion"));
            if (rtlGetVersion) {
                p::OsVersionInfo info{};
                info.dwOSVersionInfoSize = sizeof info;
                if (rtlGetVersion(&info) == 0)
                    return {{"major", info.dwMajorVersion}, {"minor", info.dwMinorVersion}, {"build", info.dwBuildNumber}};
            }
        }
        return {{"readable", false}};
    }

    Json readWmi() {
        EdidMap map;
        bool walked = readWmiEdids(&map);
        Json monitors = Json::array();
        for (const auto& [instance, record] : map)
            monitors.push_back({{"instanceName", instance}, {"edid", hexOf(record->bytes.data(), record->bytes.size())}});
        Json wmi;
        // A service that could not be walked is written as one without the
        // monitor class: the library then falls back to the registry alike.
        wmi["classPresent"] = walked;
        wmi["monitors"] = monitors;
        return wmi;
    }

    Json readDevices() {
        Json devices;
        Json list = Json::array();
        p::Guid guid{};
        std::uint32_t required = 0;
        p::Handle machine = p::kNullHandle;
        std::uint32_t connected = s_.setup->connectMachine(nullptr, &machine);
        // The guard gets a null handle when connecting failed. The result code is written and the
        // enumeration goes on, but with no machine to ask, each driverKey is then empty.
        const ov::MachineConnection connection(*s_.setup, connected == p::kCrSuccess ? machine : p::kNullHandle);
        devices["connectResult"] = connected;
        if (s_.setup->classGuidsFromNameEx("Monitor", &guid, 1, &required, nullptr, nullptr) && required >= 1) {
            p::Handle set = s_.setup->getClassDevsEx(&guid, nullptr, p::kNullHandle, p::kDigcfPresent, p::kNullHandle, nullptr, nullptr);
            if (set != p::kInvalidHandle && set != p::kNullHandle) {
                const ov::DeviceInfoSet deviceSet(*s_.setup, set);
                for (std::uint32_t i = 0;; ++i) {
                    p::DevInfoData data{};
                    data.cbSize = sizeof data;
                    if (!s_.setup->enumDeviceInfo(set, i, data)) break;
                    char id[512] = {};
                    std::uint32_t idSize = 0;
                    if (!s_.setup->getDeviceInstanceId(set, data, id, sizeof id, &idSize)) continue;
                    Json device;
                    device["instanceId"] = fixedText(id, sizeof id);
                    char key[512] = {};
                    // keyLength is set anew for each device, since the call takes the room in key
                    // through it and returns the length used.
                    std::uint32_t keyType = 0, keyLength = sizeof key;
                    if (connected == p::kCrSuccess &&
                        s_.setup->getDevNodeRegistryPropertyEx(data.DevInst, p::kCmDrpDriver, &keyType, key, &keyLength, 0,
                                                               machine) == p::kCrSuccess)
                        device["driverKey"] = fixedText(key, sizeof key);
                    else
                        device["driverKey"] = "";
                    device["edid"] = registryEdid(device["instanceId"].get<std::string>());
                    list.push_back(device);
                }
            }
        }
        devices["monitors"] = list;
        return devices;
    }

    // Null stands for no EDID: the key can't be opened, or the value is missing, empty or
    // unreadable. Loader::devices treats null like a missing field.
    Json registryEdid(const std::string& instanceId) {
        p::Handle key = p::kNullHandle;
        std::string path = deviceParametersPath(instanceId);
        if (s_.registry->openKeyEx(p::kHkeyLocalMachine, path.c_str(), 0, p::kKeyRead, &key) != p::kErrorSuccess) return nullptr;
        const ov::RegistryKey open(*s_.registry, key);
        Json result = nullptr;
        std::uint32_t type = 0, size = 0;
        if (s_.registry->queryValueEx(key, "EDID", nullptr, &type, nullptr, &size) == p::kErrorSuccess && size > 0) {
            std::vector<std::uint8_t> bytes(size);
            if (s_.registry->queryValueEx(key, "EDID", nullptr, &type, bytes.data(), &size) == p::kErrorSuccess) {
                // The second call reports its own size, which may differ from the first if the
                // value changed in between: 256 bytes allocated and 128 returned leaves 128. The
                // minimum keeps the vector from growing with zeros.
                bytes.resize(std::min<std::size_t>(size, bytes.size()));
                result = hexOf(bytes.data(), bytes.size());
            }
        }
        return result;
    }

    Json readColor() {
        Json color;
        std::uint32_t size = 0;
        // Without a buffer the call reports the size it needs. The return value isn't looked at: a
        // size still 0 means the directory is left out.
        s_.color->getColorDirectory(nullptr, nullptr, &size);
        if (size > 0) {
            std::vector<char> buffer(size + 1, '\0');
            s_.color->getColorDirectory(nullptr, buffer.data(), &size);
            color["directory"] = std::string(buffer.data());
        }
        // The system reports associations per adapter; the first monitor of
        // the adapter stands for all of them.
        Json associations = Json::object();
        // A set, so a profile used by two adapters is listed once, in sorted order.
        std::set<std::string> profiles;
        for (const AdapterInfo& adapter : adapters_) {
            if (adapter.monitorIds.empty()) continue;
            std::vector<std::u16string> paths;
            {
                const ov::DeviceContext dc(*s_.gdi, s_.gdi->createDC(nullptr, adapter.name.c_str(), nullptr, nullptr));
                if (!dc) continue;
                // The callback writes to paths through the address passed here, so the vector is
                // declared outside the block and read after it.
                s_.gdi->enumICMProfiles(dc.get(), collectProfile, reinterpret_cast<std::intptr_t>(&paths));
            }
            std::vector<std::string> names;
            for (const std::u16string& path : paths) names.push_back(profileName(path));
            if (!names.empty()) associations[adapter.monitorIds.front()] = names;
            profiles.insert(names.begin(), names.end());
        }
        color["profiles"] = std::vector<std::string>(profiles.begin(), profiles.end());
        color["associations"] = associations;
        return color;
    }

    const p::System& s_;
    std::vector<AdapterInfo> adapters_;
};

}  // namespace

std::string dump(const platform::System& system) {
    // Text from the system may not be valid UTF-8. The replace handler writes a replacement
    // character for such bytes, where the default one would throw and lose the whole dump.
    return Dumper(system).run().dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace ov::machine_file
