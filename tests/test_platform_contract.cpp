// The contract of the platform layer, one test body per area. Each body runs
// against the simulated machine, built to hold what a known machine holds,
// and (in the Windows builds, in the Wine scenarios "contract-xvfb" and
// "contract-xorg-dummy") against the real Win32 layer on that machine: the
// two must answer alike, so the simulated machine cannot drift from the
// system it stands for. Where Wine cannot stand for the system (its
// management service has no monitor class, its configuration manager is a
// stub), the Wine run checks Wine's own answer and skips, saying so.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "corpus.h"
#include "edid_bytes.h"
#include "platform/sim/sim_machine.h"
#include "platform/system.h"
#include "support/module_search.h"
#include "wine_scenario.h"

#if defined(_WIN32)
#include <filesystem>

#include "platform/win32/win32_system.h"
#endif

using namespace ov::platform;
using ov::sim::ScopedMachine;
using ov::sim::SimMachine;

namespace {

// ---- The machines -----------------------------------------------------------

// One monitor on one adapter, as Wine shows an X server with one output.
struct KnownMachine {
    const char* name;          // also the Wine scenario's suffix
    std::uint32_t frequency;   // of the current mode; Xvfb has no refresh rate
    bool gammaRamp;            // Xvfb has no XF86VidMode
    bool edid;                 // the output has an EDID (examples/edid/nec-pa272w.bin)
};

const KnownMachine kXvfb{"xvfb", 0, false, false};
const KnownMachine kXorgDummy{"xorg-dummy", 60, true, true};

const std::string kAdapterName = "\\\\.\\DISPLAY1";
const std::string kAdapterId = "PCI\\VEN_0000&DEV_0000&SUBSYS_00000000&REV_00";
const std::string kMonitorId = "MONITOR\\Default_Monitor\\{4D36E96E-E325-11CE-BFC1-08002BE10318}\\0000";
const std::string kMonitorInterface =
    "\\\\?\\DISPLAY#Default_Monitor#0000&0000#{E6F07B5F-EE97-4A90-B076-33F57BF4EAA7}";
const std::string kInstanceId = "DISPLAY\\DEFAULT_MONITOR\\0000&0000";
const std::string kColorDirectory = "C:\\windows\\system32\\spool\\drivers\\color";
// Written by the scenario's set-up (tests/wine/contract.cmake).
const char* const kTestKey = "Software\\OvTest";
// A profile of the caller's, outside the colour directory; on the real
// system a copy of a free sRGB profile.
const std::string kProfileName = "ov-contract.icc";
const std::string kSimulatedProfile = "C:\\users\\ov\\" + kProfileName;

// The binary form of the SID S-1-5-18 (the local system).
const std::vector<std::uint8_t> kSidBytes = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};

// The EDID the scenario gives the X output; Wine copies it into the
// monitor's "Device Parameters" key.
std::vector<std::uint8_t> sampleEdid() {
    return corpus::bytes(std::string(OV_SOURCE_DIR) + "/examples/edid/nec-pa272w.bin");
}

void buildLike(SimMachine& m, const KnownMachine& known) {
    ov::sim::SimAdapter adapter;
    adapter.deviceName = kAdapterName;
    adapter.deviceId = kAdapterId;
    adapter.stateFlags = 5;
    adapter.frequency = known.frequency;
    ov::sim::SimMonitor monitor;
    monitor.deviceId = kMonitorId;
    monitor.interfacePath = kMonitorInterface;
    monitor.stateFlags = 3;
    adapter.monitors = {monitor};
    m.display.adapters = {adapter};
    m.gdi.gamma(kAdapterName).supported = known.gammaRamp;
    m.gdi.gamma(kAdapterName).precisionBits = 8;
    m.gdi.gamma(kAdapterName).refuseDecreasing = true;
    std::optional<std::vector<std::uint8_t>> edid;
    if (known.edid) edid = sampleEdid();
    m.setup.addMonitorDevice(kInstanceId, "{4d36e96e-e325-11ce-bfc1-08002be10318}\\0000", edid);
    m.registry.setString(kHkeyCurrentUser, kTestKey, "Text", "hello");
    m.registry.setDword(kHkeyCurrentUser, kTestKey, "Number", 7);
    // Two monitor instances whose names hold the two kinds of value the
    // values body reads: a text and an array of bytes.
    m.wmi.addMonitor(u"DISPLAY\\DEFAULT_MONITOR\\0000&0000_0", {edid_bytes::baseBlock()});
    m.wmi.addMonitor(u"DISPLAY\\DEFAULT_MONITOR\\0001&0000_0", {}).instanceName = ov::sim::WmiValue::ofBytes(kSidBytes);
    m.color.colorDirectory = kColorDirectory;
    m.color.addFile(kSimulatedProfile);
    m.loader.setOsVersion(6, 1, 7601);
}

enum class Layer { simulated, real };

struct Target {
    Layer layer;
    const KnownMachine* machine;
};

void PrintTo(const Target& target, std::ostream* out) {
    *out << (target.layer == Layer::real ? "the real layer" : "the simulated machine") << " as "
         << target.machine->name;
}

std::string targetName(const ::testing::TestParamInfo<Target>& info) {
    std::string name = info.param.machine->name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

class PlatformContract : public ::testing::TestWithParam<Target> {
protected:
    void SetUp() override {
        if (real()) {
#if defined(_WIN32)
            const std::string scenario = std::string("contract-") + GetParam().machine->name;
            if (!inScenario(scenario.c_str())) GTEST_SKIP() << "runs in the Wine scenario '" << scenario << "'";
            installSystem(&ov::win32::system());
#endif
            return;
        }
        machine_ = std::make_unique<SimMachine>();
        buildLike(*machine_, *GetParam().machine);
        use_ = std::make_unique<ScopedMachine>(*machine_);
    }
    void TearDown() override {
        if (machine_) {
            EXPECT_EQ(machine_->core.totalOpen(), 0u) << "a handle the body opened is still open";
            use_.reset();
        } else {
            installSystem(nullptr);
        }
    }

    bool real() const { return GetParam().layer == Layer::real; }

    // The path of the caller's profile, made for the test.
    std::string profileSource() {
#if defined(_WIN32)
        if (real()) {
            namespace fs = std::filesystem;
            const fs::path folder = fs::temp_directory_path() / "ov-contract";
            fs::create_directories(folder);
            const fs::path source = folder / kProfileName;
            fs::copy_file("Z:\\usr\\share\\color\\icc\\sRGB.icc", source, fs::copy_options::overwrite_existing);
            return source.string();
        }
#endif
        return kSimulatedProfile;
    }
    const KnownMachine& known() const { return *GetParam().machine; }
    const System& api() const { return system(); }

private:
    std::unique_ptr<SimMachine> machine_;
    std::unique_ptr<ScopedMachine> use_;
};

// Plain ASCII text as UTF-16.
std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// ---- Registry -----------------------------------------------------------------

// The size protocol, the type check of RegGetValueA, and both predefined
// roots (whose handles the 64-bit layer must pass as the system's own).
TEST_P(PlatformContract, Registry) {
    RegistryApi& reg = *api().registry;
    Handle key = kNullHandle;
    ASSERT_EQ(reg.openKeyEx(kHkeyCurrentUser, kTestKey, 0, kKeyRead, &key), kErrorSuccess);
    ASSERT_NE(key, kNullHandle);
    std::uint32_t type = 0, size = 0;
    ASSERT_EQ(reg.queryValueEx(key, "Text", nullptr, &type, nullptr, &size), kErrorSuccess);
    EXPECT_EQ(type, kRegSz);
    EXPECT_EQ(size, 6u) << "\"hello\" and its terminator";
    std::uint8_t buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    std::uint32_t small = 2;
    EXPECT_EQ(reg.queryValueEx(key, "Text", nullptr, nullptr, buffer, &small), kErrorMoreData);
    EXPECT_EQ(small, 6u) << "a short buffer learns the size";
    size = sizeof buffer;
    ASSERT_EQ(reg.queryValueEx(key, "Text", nullptr, &type, buffer, &size), kErrorSuccess);
    EXPECT_EQ(size, 6u);
    EXPECT_STREQ(reinterpret_cast<const char*>(buffer), "hello");
    EXPECT_EQ(buffer[6], 'x') << "nothing written past the value";
    size = sizeof buffer;
    EXPECT_EQ(reg.queryValueEx(key, "Absent", nullptr, nullptr, buffer, &size), kErrorFileNotFound);
    EXPECT_EQ(reg.closeKey(key), kErrorSuccess);

    Handle missing = kNullHandle;
    EXPECT_EQ(reg.openKeyEx(kHkeyCurrentUser, "Software\\OvTest\\Absent", 0, kKeyRead, &missing), kErrorFileNotFound);
    Handle machineKey = kNullHandle;
    ASSERT_EQ(reg.openKeyEx(kHkeyLocalMachine, "System\\CurrentControlSet\\Enum", 0, kKeyRead, &machineKey),
              kErrorSuccess)
        << "HKEY_LOCAL_MACHINE";
    EXPECT_EQ(reg.closeKey(machineKey), kErrorSuccess);

    std::uint32_t value = 0;
    size = sizeof value;
    EXPECT_EQ(reg.getValue(kHkeyCurrentUser, kTestKey, "Number", kRrfRtDword, &type, &value, &size), kErrorSuccess);
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(type, kRegDword);
    EXPECT_EQ(size, 4u);
    size = sizeof value;
    EXPECT_EQ(reg.getValue(kHkeyCurrentUser, kTestKey, "Text", kRrfRtDword, nullptr, &value, &size),
              kErrorUnsupportedType);
    size = sizeof value;
    EXPECT_EQ(reg.getValue(kHkeyCurrentUser, kTestKey, "Absent", kRrfRtDword, nullptr, &value, &size),
              kErrorFileNotFound);
}

// ---- Display ------------------------------------------------------------------

TEST_P(PlatformContract, Display) {
    DisplayApi& display = *api().display;
    DisplayDevice adapter{};
    adapter.cb = sizeof adapter;
    ASSERT_TRUE(display.enumDisplayDevices(nullptr, 0, adapter, 0));
    EXPECT_EQ(std::string(adapter.DeviceName), kAdapterName);
    EXPECT_EQ(std::string(adapter.DeviceID), kAdapterId);
    EXPECT_EQ(adapter.StateFlags, 5u) << "attached, primary";
    DisplayDevice none{};
    none.cb = sizeof none;
    EXPECT_FALSE(display.enumDisplayDevices(nullptr, 1, none, 0)) << "one adapter";

    DisplayDevice monitor{};
    monitor.cb = sizeof monitor;
    ASSERT_TRUE(display.enumDisplayDevices(adapter.DeviceName, 0, monitor, 0));
    EXPECT_EQ(std::string(monitor.DeviceID), kMonitorId);
    EXPECT_EQ(monitor.StateFlags, 3u) << "active, attached";
    DisplayDevice named{};
    named.cb = sizeof named;
    ASSERT_TRUE(display.enumDisplayDevices(adapter.DeviceName, 0, named, kEddGetDeviceInterfaceName));
    EXPECT_EQ(std::string(named.DeviceID), kMonitorInterface) << "the interface name replaces the device id";
    EXPECT_FALSE(display.enumDisplayDevices(adapter.DeviceName, 1, none, 0)) << "one monitor";
    EXPECT_FALSE(display.enumDisplayDevices("\\\\.\\DISPLAY9", 0, none, 0)) << "no such adapter";

    DevMode mode{};
    mode.dmSize = kDevModeSize;
    ASSERT_TRUE(display.enumDisplaySettings(adapter.DeviceName, kEnumCurrentSettings, mode));
    EXPECT_EQ(mode.dmPelsWidth, 1920u);
    EXPECT_EQ(mode.dmPelsHeight, 1080u);
    EXPECT_EQ(mode.dmBitsPerPel, 32u);
    EXPECT_EQ(mode.dmDisplayFrequency, known().frequency);
    EXPECT_EQ(mode.dmPositionX, 0);
    EXPECT_EQ(mode.dmPositionY, 0);
    EXPECT_EQ(mode.dmDisplayOrientation, 0u);
    DevMode unknown{};
    unknown.dmSize = kDevModeSize;
    EXPECT_FALSE(display.enumDisplaySettings("\\\\.\\DISPLAY9", kEnumCurrentSettings, unknown));
}

// What display scale reads: the monitor at a point, the DPI of the screen's
// device context, and the per-monitor DPI through "Shcore.dll".
TEST_P(PlatformContract, DisplayScale) {
    DpiApi& dpi = *api().dpi;
    const Handle monitor = dpi.monitorFromPoint(0, 0, kMonitorDefaultToNearest);
    EXPECT_NE(monitor, kNullHandle);
    EXPECT_EQ(dpi.monitorFromPoint(-100000, -100000, kMonitorDefaultToNearest), monitor) << "the nearest monitor";
    const Handle dc = dpi.getDC(kNullHandle);
    ASSERT_NE(dc, kNullHandle);
    EXPECT_EQ(dpi.getDeviceCaps(dc, kLogPixelsX), 96);
    EXPECT_EQ(dpi.getDeviceCaps(dc, kLogPixelsY), 96);
    EXPECT_EQ(dpi.releaseDC(kNullHandle, dc), 1);

    LoaderApi& loader = *api().loader;
    const Handle shcore = loader.loadLibrary("Shcore.dll");
    ASSERT_NE(shcore, kNullHandle);
    const auto getDpi = reinterpret_cast<GetDpiForMonitorFn>(loader.getProcAddress(shcore, "GetDpiForMonitor"));
    ASSERT_NE(getDpi, nullptr);
    std::uint32_t x = 0, y = 0;
    EXPECT_EQ(getDpi(reinterpret_cast<void*>(monitor), int(kMdtEffectiveDpi), &x, &y), kSOk);
    EXPECT_EQ(x, 96u);
    EXPECT_EQ(y, 96u);
    EXPECT_TRUE(loader.freeLibrary(shcore));
}

// ---- Device setup -------------------------------------------------------------

TEST_P(PlatformContract, DeviceSetup) {
    DeviceSetupApi& setup = *api().setup;
    Guid classes[2] = {};
    std::uint32_t required = 0;
    EXPECT_FALSE(setup.classGuidsFromNameEx("monitor", classes, 0, &required, nullptr, nullptr))
        << "no room: the call fails and says how much it needs";
    EXPECT_EQ(required, 1u);
    required = 0;
    ASSERT_TRUE(setup.classGuidsFromNameEx("monitor", classes, 2, &required, nullptr, nullptr));
    EXPECT_EQ(required, 1u);
    EXPECT_TRUE(classes[0] == ov::sim::kMonitorClassGuid);

    const Handle set = setup.getClassDevsEx(&classes[0], nullptr, 0, kDigcfPresent, 0, nullptr, nullptr);
    ASSERT_NE(set, kInvalidHandle);
    DevInfoData device{};
    device.cbSize = sizeof device;
    ASSERT_TRUE(setup.enumDeviceInfo(set, 0, device));
    EXPECT_TRUE(device.ClassGuid == ov::sim::kMonitorClassGuid);
    DevInfoData past{};
    past.cbSize = sizeof past;
    EXPECT_FALSE(setup.enumDeviceInfo(set, 1, past)) << "one present monitor";

    std::uint32_t size = 0;
    EXPECT_FALSE(setup.getDeviceInstanceId(set, device, nullptr, 0, &size));
    ASSERT_EQ(size, kInstanceId.size() + 1) << "the size asked for counts the terminator";
    std::vector<char> id(size + 1, 'x');
    std::uint32_t shortSize = 0;
    EXPECT_FALSE(setup.getDeviceInstanceId(set, device, id.data(), size - 1, &shortSize));
    EXPECT_EQ(shortSize, size);
    ASSERT_TRUE(setup.getDeviceInstanceId(set, device, id.data(), size, nullptr));
    EXPECT_EQ(std::string(id.data()), kInstanceId);
    EXPECT_EQ(id[size], 'x') << "nothing written past the size given";

    // Where the device's "EDID" value lives.
    Handle key = kNullHandle;
    EXPECT_EQ(api().registry->openKeyEx(kHkeyLocalMachine,
                                        ("System\\CurrentControlSet\\Enum\\" + kInstanceId + "\\Device Parameters").c_str(),
                                        0, kKeyRead, &key),
              kErrorSuccess);
    if (key) EXPECT_EQ(api().registry->closeKey(key), kErrorSuccess);
    EXPECT_TRUE(setup.destroyDeviceInfoList(set));
}

// The monitor's "EDID" value, where the registry reader finds it: the size
// protocol on binary data, or no value at all.
TEST_P(PlatformContract, DeviceRegistryEdid) {
    RegistryApi& reg = *api().registry;
    Handle key = kNullHandle;
    ASSERT_EQ(reg.openKeyEx(kHkeyLocalMachine,
                            ("System\\CurrentControlSet\\Enum\\" + kInstanceId + "\\Device Parameters").c_str(), 0,
                            kKeyRead, &key),
              kErrorSuccess);
    std::uint32_t type = 0, size = 0;
    const std::int32_t asked = reg.queryValueEx(key, "EDID", nullptr, &type, nullptr, &size);
    if (!known().edid) {
        EXPECT_EQ(asked, kErrorFileNotFound) << "an output without an EDID";
    } else {
        const std::vector<std::uint8_t> expected = sampleEdid();
        ASSERT_EQ(expected.size(), 256u);
        ASSERT_EQ(asked, kErrorSuccess);
        EXPECT_EQ(type, kRegBinary);
        ASSERT_EQ(size, 256u);
        std::vector<std::uint8_t> bytes(300, 0xEE);
        std::uint32_t small = 128;
        EXPECT_EQ(reg.queryValueEx(key, "EDID", nullptr, nullptr, bytes.data(), &small), kErrorMoreData);
        EXPECT_EQ(small, 256u);
        ASSERT_EQ(reg.queryValueEx(key, "EDID", nullptr, &type, bytes.data(), &size), kErrorSuccess);
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 256), expected);
        EXPECT_EQ(bytes[256], 0xEE) << "nothing written past the value";
    }
    EXPECT_EQ(reg.closeKey(key), kErrorSuccess);
}

TEST_P(PlatformContract, ConfigurationManager) {
    DeviceSetupApi& setup = *api().setup;
    Guid monitorClass = ov::sim::kMonitorClassGuid;
    const Handle set = setup.getClassDevsEx(&monitorClass, nullptr, 0, kDigcfPresent, 0, nullptr, nullptr);
    ASSERT_NE(set, kInvalidHandle);
    DevInfoData device{};
    device.cbSize = sizeof device;
    ASSERT_TRUE(setup.enumDeviceInfo(set, 0, device));
    EXPECT_TRUE(setup.destroyDeviceInfoList(set));

    Handle machine = kNullHandle;
    const std::uint32_t connected = setup.connectMachine(nullptr, &machine);
    char driver[461];
    std::uint32_t length = 460;
    if (real()) {
        // Wine's stubs, which the library must survive.
        EXPECT_EQ(connected, kCrAccessDenied);
        EXPECT_EQ(setup.getDevNodeRegistryPropertyEx(device.DevInst, kCmDrpDriver, nullptr, driver, &length, 0, 0),
                  kCrFailure);
        GTEST_SKIP() << "Wine's configuration manager is a stub (CM_Connect_MachineA answers CR_ACCESS_DENIED, "
                        "CM_Get_DevNode_Registry_Property_ExA CR_FAILURE): the driver key is not read";
    }
    ASSERT_EQ(connected, kCrSuccess);
    ASSERT_NE(machine, kNullHandle);
    std::uint32_t type = 0;
    std::memset(driver, 'x', sizeof driver);
    ASSERT_EQ(setup.getDevNodeRegistryPropertyEx(device.DevInst, kCmDrpDriver, &type, driver, &length, 0, machine),
              kCrSuccess);
    EXPECT_EQ(type, kRegSz);
    EXPECT_EQ(upper(driver), "{4D36E96E-E325-11CE-BFC1-08002BE10318}\\0000");
    EXPECT_EQ(length, std::strlen(driver) + 1) << "the length counts the terminator";
    EXPECT_EQ(setup.disconnectMachine(machine), kCrSuccess);
}

// ---- Management service ------------------------------------------------------

// COM initialised for this thread, a locator and the services of a
// namespace; false when a step fails. The caller releases both and
// uninitialises.
bool connectTo(WmiApi& wmi, const char16_t* ns, Handle& locator, Handle& services) {
    if (failed(wmi.coInitializeEx(nullptr, kCoinitMultithreaded))) return false;
    if (wmi.coCreateInstance(kClsidWbemLocator, kNullHandle, kClsctxInprocServer, kIidIWbemLocator, &locator) != kSOk)
        return false;
    const char16_t* text = wmi.sysAllocString(ns);
    const HResult connected =
        wmi.connectServer(locator, text, nullptr, nullptr, nullptr, 0, nullptr, kNullHandle, &services);
    wmi.sysFreeString(text);
    return connected == kSOk && services != kNullHandle;
}

// Up to `count` objects a query gives, in order; the caller releases them.
std::vector<Handle> queryObjects(WmiApi& wmi, Handle services, const char16_t* wql, std::size_t count) {
    const char16_t* language = wmi.sysAllocString(u"WQL");
    const char16_t* query = wmi.sysAllocString(wql);
    Handle enumerator = kNullHandle;
    const HResult hr =
        wmi.execQuery(services, language, query, kWbemFlagForwardOnlyReturnImmediately, kNullHandle, &enumerator);
    wmi.sysFreeString(language);
    wmi.sysFreeString(query);
    std::vector<Handle> objects;
    if (failed(hr)) return objects;
    while (objects.size() < count) {
        Handle object = kNullHandle;
        std::uint32_t returned = 0;
        if (failed(wmi.next(enumerator, kWbemInfinite, 1, &object, &returned)) || returned != 1) break;
        objects.push_back(object);
    }
    wmi.release(enumerator);
    return objects;
}

// The connection the EDID reader makes, with strings and values released.
TEST_P(PlatformContract, ManagementService) {
    WmiApi& wmi = *api().wmi;
    const HResult init = wmi.coInitializeEx(nullptr, kCoinitMultithreaded);
    ASSERT_TRUE(init == kSOk || init == kSFalse) << std::hex << init;
    const HResult security = wmi.coInitializeSecurity(nullptr, -1, nullptr, nullptr, kRpcCAuthnLevelDefault,
                                                      kRpcCImpLevelImpersonate, nullptr, kEoacNone, nullptr);
    EXPECT_TRUE(security == kSOk || security == kRpcETooLate) << std::hex << security;
    Handle locator = kNullHandle;
    ASSERT_EQ(wmi.coCreateInstance(kClsidWbemLocator, kNullHandle, kClsctxInprocServer, kIidIWbemLocator, &locator),
              kSOk);
    ASSERT_NE(locator, kNullHandle);
    const char16_t* resource = wmi.sysAllocString(u"ROOT\\WMI");
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(std::u16string(resource), u"ROOT\\WMI") << "a copy of the text";
    Handle services = kNullHandle;
    EXPECT_EQ(wmi.connectServer(locator, resource, nullptr, nullptr, nullptr, 0, nullptr, kNullHandle, &services),
              kSOk);
    wmi.sysFreeString(resource);
    ASSERT_NE(services, kNullHandle);
    EXPECT_EQ(wmi.coSetProxyBlanket(services, kRpcCAuthnWinnt, kRpcCAuthzNone, nullptr, kRpcCAuthnLevelCall,
                                    kRpcCImpLevelImpersonate, nullptr, kEoacNone),
              kSOk);

    const char16_t* className = wmi.sysAllocString(u"WmiMonitorDescriptorMethods");
    Handle classObject = kNullHandle;
    const HResult got = wmi.getObject(services, className, 0, kNullHandle, &classObject, nullptr);
    wmi.sysFreeString(className);
    bool monitorClass = true;
    if (real()) {
        EXPECT_EQ(got, kWbemENotFound) << "Wine's service has no monitor class";
        EXPECT_EQ(classObject, kNullHandle);
        monitorClass = false;
    } else {
        EXPECT_EQ(got, kSOk);
        ASSERT_NE(classObject, kNullHandle);
        Handle inSignature = kNullHandle;
        const char16_t* method = wmi.sysAllocString(u"WmiGetMonitorRawEEdidV1Block");
        EXPECT_EQ(wmi.getMethod(classObject, method, 0, &inSignature, nullptr), kSOk);
        wmi.sysFreeString(method);
        if (inSignature) wmi.release(inSignature);
        wmi.release(classObject);
    }

    // The query the EDID reader runs: Wine's service answers it with nothing.
    const auto monitors = queryObjects(wmi, services, u"SELECT * FROM WmiMonitorDescriptorMethods", 3);
    EXPECT_EQ(monitors.size(), real() ? 0u : 2u);
    for (Handle monitor : monitors) wmi.release(monitor);

    Variant value;
    wmi.variantInit(&value);
    EXPECT_EQ(value.vt, kVtEmpty);
    EXPECT_EQ(wmi.variantClear(&value), kSOk) << "an empty value clears";
    EXPECT_EQ(value.vt, kVtEmpty);

    wmi.release(services);
    wmi.release(locator);
    wmi.coUninitialize();
    if (!monitorClass) GTEST_SKIP() << "Wine's management service has no monitor class: no EDID method is read";
}

// A text and an array of bytes as the service hands them out, read and
// released through the layer: on the real system from classes Wine has (the
// operating system's caption, a SID's binary form), on the simulated machine
// from its monitor instances.
TEST_P(PlatformContract, ManagementServiceValues) {
    WmiApi& wmi = *api().wmi;
    Handle locator = kNullHandle, services = kNullHandle;
    ASSERT_TRUE(connectTo(wmi, real() ? u"ROOT\\CIMV2" : u"ROOT\\WMI", locator, services));

    std::vector<Handle> objects;
    const char16_t* textName = u"InstanceName";
    const char16_t* bytesName = u"InstanceName";
    if (real()) {
        objects = queryObjects(wmi, services, u"SELECT * FROM Win32_OperatingSystem", 1);
        const auto sid = queryObjects(wmi, services, u"SELECT * FROM Win32_SID WHERE SID='S-1-5-18'", 1);
        objects.insert(objects.end(), sid.begin(), sid.end());
        textName = u"Caption";
        bytesName = u"BinaryRepresentation";
    } else {
        objects = queryObjects(wmi, services, u"SELECT * FROM WmiMonitorDescriptorMethods", 2);
    }
    ASSERT_EQ(objects.size(), 2u);

    Variant text;
    wmi.variantInit(&text);
    ASSERT_EQ(wmi.get(objects[0], textName, 0, &text, nullptr, nullptr), kSOk);
    EXPECT_EQ(text.vt, kVtBstr);
    ASSERT_NE(text.bstrVal, nullptr);
    EXPECT_NE(text.bstrVal[0], u'\0') << "a text, not an empty one";
    EXPECT_EQ(wmi.variantClear(&text), kSOk);
    EXPECT_EQ(text.vt, kVtEmpty);
    EXPECT_EQ(text.bstrVal, nullptr) << "the text is freed with the value";

    Variant binary;
    wmi.variantInit(&binary);
    ASSERT_EQ(wmi.get(objects[1], bytesName, 0, &binary, nullptr, nullptr), kSOk);
    ASSERT_EQ(binary.vt, kVtArray | kVtUi1);
    std::int32_t lower = 1, upper = 0;
    EXPECT_EQ(wmi.safeArrayGetLBound(binary.parray, 1, &lower), kSOk);
    EXPECT_EQ(wmi.safeArrayGetUBound(binary.parray, 1, &upper), kSOk);
    EXPECT_EQ(lower, 0);
    ASSERT_EQ(upper, 11) << "the bounds are inclusive";
    void* data = nullptr;
    ASSERT_EQ(wmi.safeArrayAccessData(binary.parray, &data), kSOk);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 12), kSidBytes);
    EXPECT_EQ(wmi.safeArrayUnaccessData(binary.parray), kSOk);
    EXPECT_EQ(wmi.variantClear(&binary), kSOk);
    EXPECT_EQ(binary.vt, kVtEmpty);
    EXPECT_EQ(binary.parray, kNullHandle) << "the array is destroyed with the value";

    for (Handle object : objects) wmi.release(object);
    wmi.release(services);
    wmi.release(locator);
    wmi.coUninitialize();
}

// The method path the EDID reader takes (class object, input signature, its
// instance, Put, ExecMethod, output parameters), on a method each side has:
// the simulated machine's EDID block method on its first monitor, and on the
// real system the registry provider's GetStringValue (which wants a key
// number this layer cannot carry, so it answers with an error code; the
// call itself succeeds).
TEST_P(PlatformContract, ManagementServiceMethod) {
    WmiApi& wmi = *api().wmi;
    Handle locator = kNullHandle, services = kNullHandle;
    ASSERT_TRUE(connectTo(wmi, real() ? u"ROOT\\DEFAULT" : u"ROOT\\WMI", locator, services));

    const char16_t* className = real() ? u"StdRegProv" : u"WmiMonitorDescriptorMethods";
    const char16_t* methodName = real() ? u"GetStringValue" : u"WmiGetMonitorRawEEdidV1Block";
    const char16_t* parameter = real() ? u"sValueName" : u"BlockId";
    const char16_t* result = real() ? u"ReturnValue" : u"BlockType";
    const std::uint16_t resultType = real() ? kVtI4 : kVtUi1;
    // The object the method runs on: the class itself, or the instance's path.
    std::u16string target = className;
    if (!real()) {
        const auto monitors = queryObjects(wmi, services, u"SELECT * FROM WmiMonitorDescriptorMethods", 1);
        ASSERT_EQ(monitors.size(), 1u);
        Variant path;
        wmi.variantInit(&path);
        ASSERT_EQ(wmi.get(monitors[0], u"__PATH", 0, &path, nullptr, nullptr), kSOk);
        ASSERT_EQ(path.vt, kVtBstr);
        target = path.bstrVal;
        EXPECT_EQ(wmi.variantClear(&path), kSOk);
        wmi.release(monitors[0]);
    }

    const char16_t* classText = wmi.sysAllocString(className);
    const char16_t* methodText = wmi.sysAllocString(methodName);
    Handle classObject = kNullHandle, inSignature = kNullHandle, inParams = kNullHandle, outParams = kNullHandle;
    ASSERT_EQ(wmi.getObject(services, classText, 0, kNullHandle, &classObject, nullptr), kSOk);
    ASSERT_EQ(wmi.getMethod(classObject, methodText, 0, &inSignature, nullptr), kSOk);
    ASSERT_EQ(wmi.spawnInstance(inSignature, 0, &inParams), kSOk);

    // Put copies the value: a text stays the caller's and is freed at once.
    Variant value;
    wmi.variantInit(&value);
    const char16_t* valueText = nullptr;
    if (real()) {
        valueText = wmi.sysAllocString(u"CurrentVersion");
        value.vt = kVtBstr;
        value.bstrVal = valueText;
    } else {
        value.vt = kVtUi1;
        value.bVal = 0;
    }
    EXPECT_EQ(wmi.put(inParams, parameter, 0, &value, 0), kSOk);
    if (valueText) wmi.sysFreeString(valueText);
    Variant number;
    wmi.variantInit(&number);
    number.vt = kVtI4;
    EXPECT_TRUE(failed(wmi.put(inParams, parameter, 0, &number, 0))) << "a type the parameter does not take";

    const char16_t* targetText = wmi.sysAllocString(target.c_str());
    ASSERT_EQ(wmi.execMethod(services, targetText, methodText, 0, kNullHandle, inParams, &outParams, nullptr), kSOk);
    wmi.sysFreeString(targetText);
    ASSERT_NE(outParams, kNullHandle);
    Variant answer;
    wmi.variantInit(&answer);
    ASSERT_EQ(wmi.get(outParams, result, 0, &answer, nullptr, nullptr), kSOk);
    EXPECT_EQ(answer.vt, resultType);
    EXPECT_EQ(wmi.variantClear(&answer), kSOk);

    for (Handle h : {outParams, inParams, inSignature, classObject, services, locator}) wmi.release(h);
    for (const char16_t* text : {classText, methodText}) wmi.sysFreeString(text);
    wmi.coUninitialize();
}

// ---- Colour -------------------------------------------------------------------

// The two-call protocol of GetColorDirectoryA. Windows counts the terminator
// in the size it asks for, Wine does not, and then writes the terminator one
// byte past the size it was given: the library's buffer has one byte more
// than the size it passes.
TEST_P(PlatformContract, ColourDirectory) {
    ColorApi& color = *api().color;
    std::uint32_t size = 0;
    EXPECT_FALSE(color.getColorDirectory(nullptr, nullptr, &size)) << "no buffer: the size is asked for";
    const std::size_t length = kColorDirectory.size();
    ASSERT_EQ(size, real() ? length : length + 1);
    std::vector<char> buffer(length + 2, 'x');
    std::uint32_t shortSize = size - 1;
    EXPECT_FALSE(color.getColorDirectory(nullptr, buffer.data(), &shortSize));
    EXPECT_EQ(shortSize, size);
    std::uint32_t given = size;
    ASSERT_TRUE(color.getColorDirectory(nullptr, buffer.data(), &given));
    EXPECT_EQ(given, length + 1) << "the bytes written, the terminator counted";
    EXPECT_EQ(upper(std::string(buffer.data(), length)), upper(kColorDirectory));
    EXPECT_EQ(buffer[length], '\0');
    EXPECT_EQ(buffer[length + 1], 'x') << "nothing written past the terminator";
}

// ---- GDI ----------------------------------------------------------------------

int collect(const char16_t* fileName, std::intptr_t list) {
    reinterpret_cast<std::vector<std::u16string>*>(list)->push_back(fileName);
    return 1;
}

TEST_P(PlatformContract, DeviceContexts) {
    GdiApi& gdi = *api().gdi;
    const Handle dc = gdi.createDC(nullptr, kAdapterName.c_str(), nullptr, nullptr);
    ASSERT_NE(dc, kNullHandle);
    std::vector<std::u16string> profiles;
    EXPECT_EQ(gdi.enumICMProfiles(dc, &collect, reinterpret_cast<std::intptr_t>(&profiles)), -1)
        << "nothing associated";
    EXPECT_TRUE(profiles.empty());

    std::array<std::uint16_t, 768> ramp;
    ramp.fill(1);
    if (!known().gammaRamp) {
        EXPECT_FALSE(gdi.getDeviceGammaRamp(dc, ramp.data()));
        EXPECT_FALSE(gdi.setDeviceGammaRamp(dc, ramp.data()));
    } else {
        ASSERT_TRUE(gdi.getDeviceGammaRamp(dc, ramp.data()));
        for (int i = 0; i < 768; ++i) ASSERT_EQ(ramp[i], (i % 256) * 257) << "the identity at word " << i;
        std::array<std::uint16_t, 768> curve;
        for (int i = 0; i < 768; ++i) curve[i] = static_cast<std::uint16_t>((i % 256) * 200 + 77);
        ASSERT_TRUE(gdi.setDeviceGammaRamp(dc, curve.data()));
        ASSERT_TRUE(gdi.getDeviceGammaRamp(dc, ramp.data()));
        for (int i = 0; i < 768; ++i)
            ASSERT_EQ(ramp[i], (curve[i] >> 8) * 257) << "eight bits kept of word " << i;
        std::array<std::uint16_t, 768> inverted;
        for (int i = 0; i < 768; ++i) inverted[i] = static_cast<std::uint16_t>((255 - i % 256) * 257);
        EXPECT_FALSE(gdi.setDeviceGammaRamp(dc, inverted.data())) << "a decreasing ramp is refused";
        for (int i = 0; i < 768; ++i) curve[i] = static_cast<std::uint16_t>((i % 256) * 257);
        EXPECT_TRUE(gdi.setDeviceGammaRamp(dc, curve.data())) << "the identity back";
    }
    EXPECT_TRUE(gdi.deleteDC(dc));
}

// The sequence that replacing a screen's profile runs, with the answers the
// library relies on: installing copies the file into the colour directory
// and refuses a second copy of that name, the device context enumerates the
// copy by its path there, uninstalling with the delete flag removes the
// copy, and the caller's file survives it all.
TEST_P(PlatformContract, ColourProfiles) {
    const std::string source = profileSource();
    const std::string copy = kColorDirectory + "\\" + kProfileName;
    const std::u16string sourceW = wide(source), copyW = wide(copy), monitorW = wide(kMonitorId);
    ColorApi& color = *api().color;
    GdiApi& gdi = *api().gdi;
    auto profilesNow = [&](int& result) {
        std::vector<std::u16string> found;
        const Handle dc = gdi.createDC(nullptr, kAdapterName.c_str(), nullptr, nullptr);
        result = gdi.enumICMProfiles(dc, &collect, reinterpret_cast<std::intptr_t>(&found));
        EXPECT_TRUE(gdi.deleteDC(dc));
        std::vector<std::string> paths;
        for (const auto& p : found) paths.push_back(upper(std::string(p.begin(), p.end())));
        return paths;
    };

    ASSERT_TRUE(color.installColorProfile(nullptr, sourceW.c_str())) << source;
    EXPECT_FALSE(color.installColorProfile(nullptr, sourceW.c_str())) << "a copy of that name is there already";
    ASSERT_TRUE(color.associateColorProfileWithDevice(nullptr, sourceW.c_str(), monitorW.c_str()));
    int result = 0;
    EXPECT_EQ(profilesNow(result), std::vector<std::string>{upper(copy)}) << "the copy, by its path";
    EXPECT_EQ(result, 1) << "the callback's last answer";

    EXPECT_TRUE(color.disassociateColorProfileFromDevice(nullptr, sourceW.c_str(), monitorW.c_str()));
    EXPECT_TRUE(profilesNow(result).empty());
    EXPECT_EQ(result, -1) << "nothing associated";

    EXPECT_TRUE(color.uninstallColorProfile(nullptr, copyW.c_str(), 1));
    EXPECT_FALSE(color.deleteFile(copyW.c_str())) << "the uninstallation deleted the copy";
    // Uninstalling what is no longer installed: the simulated machine
    // refuses; Wine's call answers TRUE without looking (its delete flag only
    // deletes the file), which the library's sequence survives as well.
    EXPECT_EQ(color.uninstallColorProfile(nullptr, copyW.c_str(), 0), real() ? 1 : 0);
    EXPECT_TRUE(color.deleteFile(sourceW.c_str())) << "the caller's file is still there";
    EXPECT_FALSE(color.deleteFile(sourceW.c_str()));
}

// ---- Loader -------------------------------------------------------------------

TEST_P(PlatformContract, Loader) {
    LoaderApi& loader = *api().loader;
    EXPECT_EQ(loader.loadLibrary("ov-absent-module.dll"), kNullHandle);
    EXPECT_EQ(loader.getModuleHandle("ov-absent-module.dll"), kNullHandle);
    const Handle ntdll = loader.getModuleHandle("ntdll.dll");
    ASSERT_NE(ntdll, kNullHandle) << "in every process";
    EXPECT_EQ(loader.getModuleHandle("NTDLL.DLL"), ntdll) << "names are case-insensitive";
    EXPECT_EQ(loader.getProcAddress(ntdll, "OvAbsentEntryPoint"), nullptr);
    const auto rtlGetVersion = reinterpret_cast<RtlGetVersionFn>(loader.getProcAddress(ntdll, "RtlGetVersion"));
    ASSERT_NE(rtlGetVersion, nullptr);
    OsVersionInfo info{};
    info.dwOSVersionInfoSize = sizeof info;
    EXPECT_EQ(rtlGetVersion(&info), 0);
    EXPECT_EQ(info.dwMajorVersion, 6u);
    EXPECT_EQ(info.dwMinorVersion, 1u);
    EXPECT_EQ(info.dwBuildNumber, 7601u);
    EXPECT_EQ(info.dwPlatformId, 2u) << "VER_PLATFORM_WIN32_NT";

    const Handle shcore = loader.loadLibrary("Shcore.dll");
    ASSERT_NE(shcore, kNullHandle);
    EXPECT_EQ(loader.loadLibrary("shcore.dll"), shcore) << "a second load gives the same module";
    EXPECT_TRUE(loader.freeLibrary(shcore));
    EXPECT_TRUE(loader.freeLibrary(shcore));

    // The search flags: a system library from the system folder, then found
    // by its name when loaded; the program's own path; the module of an address.
    EXPECT_EQ(loader.loadLibraryEx(u"ov-absent-module.dll", kLoadLibrarySearchApplicationDir | kLoadLibrarySearchSystem32),
              kNullHandle);
    const Handle fromSystem = loader.loadLibraryEx(u"Shcore.dll", kLoadLibrarySearchSystem32);
    ASSERT_NE(fromSystem, kNullHandle);
    EXPECT_EQ(loader.loadLibraryEx(u"shcore.dll", kLoadLibrarySearchApplicationDir), fromSystem)
        << "a module already loaded is found by its name";
    EXPECT_TRUE(loader.freeLibrary(fromSystem));
    EXPECT_TRUE(loader.freeLibrary(fromSystem));
    char16_t path[300] = {};
    const std::uint32_t length = loader.getModuleFileName(kNullHandle, path, 300);
    ASSERT_GT(length, 4u);
    ASSERT_LT(length, 300u);
    EXPECT_EQ(std::u16string(path + length - 4), u".exe");
    char16_t cut[4] = {u'x', u'x', u'x', u'x'};
    // A path that does not fit is cut to the buffer and answered with its
    // size (Wine, as Windows XP, leaves it unterminated; the library reads
    // only the length).
    EXPECT_EQ(loader.getModuleFileName(kNullHandle, cut, 4), 4u);
    Handle self = kNullHandle;
    EXPECT_NE(loader.getModuleHandleEx(kGetModuleHandleExFromAddress | kGetModuleHandleExUnchangedRefcount,
                                       reinterpret_cast<const void*>(&loadFromTrustedFolders), &self), 0);
    EXPECT_NE(self, kNullHandle);
}

INSTANTIATE_TEST_SUITE_P(Simulated, PlatformContract,
                         ::testing::Values(Target{Layer::simulated, &kXvfb}, Target{Layer::simulated, &kXorgDummy}),
                         targetName);
#if defined(_WIN32)
INSTANTIATE_TEST_SUITE_P(Real, PlatformContract,
                         ::testing::Values(Target{Layer::real, &kXvfb}, Target{Layer::real, &kXorgDummy}), targetName);
#endif

}  // namespace
