// EDIDs from the device registry and their gathering with the management
// service's, against the simulated machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "corpus.h"
#include "windows/edid_sources.h"
#include "edid_bytes.h"
#include "platform/sim/sim_machine.h"

namespace {

using namespace ov::platform;

// Runs gatherEdids and readRegistryEdid against simulated devices, registry and management
// service, and on Windows builds against the real device-setup and registry layers under Wine. A
// simulated test plants monitors in a SimMachine, puts that machine in use through a
// ScopedMachine, gathers, and compares the resulting map with what it planted. Records from the
// service are keyed by instance name and those from the registry by driver key, so a key also
// tells which source a record came from. The machine's journal, log and count of open handles then
// show which calls were made and whether everything opened was closed.
const std::string kMessage = "EDID not found using WMI, try to get from registry";
const std::string kGuid = "{4d36e96e-e325-11ce-bfc1-08002be10318}";
// The tests name the service's instances as such an id plus "_0", while the registry pass files
// the same device under its driver key. One monitor can therefore appear twice in a map without
// its keys colliding.
const std::string kId1 = "DISPLAY\\ABC1234\\5&2a&0&UID4353";
const std::string kId2 = "DISPLAY\\XYZ0002\\5&2a&0&UID4354";

using edid_bytes::baseBlock;

// Keeps the map's own iteration order, so comparing with a whole vector checks the order too: keys
// starting with "DISPLAY" are expected before those starting with "{".
std::vector<std::string> keysOf(const EdidMap& map) {
    std::vector<std::string> keys;
    for (const auto& entry : map) keys.push_back(entry.first);
    return keys;
}

// Counts exact matches at level 2 only, so an expected count of 1 fixes the level as well as the
// wording.
std::size_t messagesOf(const ov::sim::SimMachine& m, const std::string& text) {
    std::size_t n = 0;
    for (const auto& msg : m.loader.logMessages())
        if (msg.text == text && msg.level == 2) ++n;
    return n;
}

// rfind with position 0 can match only at the start of the name, which makes it a prefix test.
bool touchesDevicesOrRegistry(const ov::sim::SimCore& core) {
    for (const auto& name : core.callNames())
        if (name.rfind("SetupDi", 0) == 0 || name.rfind("CM_", 0) == 0 || name.rfind("Reg", 0) == 0) return true;
    return false;
}

class GatherEdids : public ::testing::Test {
protected:
    void expectNothingOpen() {
        // Comparing misuses with an empty vector, rather than testing for emptiness, makes a
        // failure print the recorded entries.
        EXPECT_EQ(m.core.totalOpen(), 0u);
        EXPECT_EQ(m.setup.misuses(), std::vector<std::string>{});
        EXPECT_EQ(m.wmi.misuses(), std::vector<std::string>{});
    }

    // Declared before the scope that refers to it: members are destroyed in reverse order, so the
    // machine outlives its use.
    ov::sim::SimMachine m;
    ov::sim::ScopedMachine use{m};
};

TEST_F(GatherEdids, RecordsOfTheServiceAreAllWhenItFindsAny) {
    m.wmi.addMonitor(kId1 + "_0", {baseBlock(1)});
    m.wmi.addMonitor(kId2 + "_0", {baseBlock(2)});
    // A valid registry EDID that must not turn up: were the registry read as well, a third key
    // would appear.
    m.setup.addMonitorDevice(kId1, kGuid + "\\0000", baseBlock(3));
    // Drops what was logged during set-up, so that only messages from the gathering are counted.
    m.loader.clearLogMessages();

    const EdidMap map = gatherEdids();
    EXPECT_EQ(keysOf(map), (std::vector<std::string>{kId1 + "_0", kId2 + "_0"}));
    EXPECT_EQ(messagesOf(m, kMessage), 0u);
    EXPECT_FALSE(touchesDevicesOrRegistry(m.core));
    expectNothingOpen();
}

TEST_F(GatherEdids, TheServiceRunsOnAnotherThread) {
    gatherEdids();
    const auto threads = m.wmi.coInitializeThreads();
    // Fatal on purpose, because the next line reads threads[0]. One entry also means COM was
    // initialised just once.
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_NE(threads[0], std::this_thread::get_id());
}

TEST_F(GatherEdids, NothingFromTheServiceReadsTheRegistryWithItsCallsAndSizes) {
    const Bytes edid = corpus::edidFile("bhw-AMT2380-4070F3F16191.bin");
    // The size comes back in the journal below as the buffer length of the second RegQueryValueExA
    // call, 256.
    ASSERT_EQ(edid.size(), 256u);
    m.setup.addMonitorDevice(kId1, kGuid + "\\0003", edid);
    m.loader.clearLogMessages();

    const EdidMap map = gatherEdids();
    ASSERT_EQ(keysOf(map), std::vector<std::string>{kGuid + "\\0003"});
    EXPECT_EQ(map.begin()->second->bytes, edid);
    EXPECT_EQ(map.begin()->second->productName, "AN-238W03K-1T");
    EXPECT_EQ(messagesOf(m, kMessage), 1u);

    std::vector<std::string> calls;
    // Handles are journalled as "h:" and a number. Reducing "h:12" to "h" keeps the expected list
    // independent of how handles are numbered.
    static const std::regex handle("h:[0-9]+");
    for (const auto& c : m.core.journal())
        if (c.name.rfind("SetupDi", 0) == 0 || c.name.rfind("CM_", 0) == 0 || c.name.rfind("Reg", 0) == 0)
            calls.push_back(c.name + "(" + std::regex_replace(c.args, handle, "h") + ")");
    const std::string devInst = std::to_string(m.setup.devices[0].devInst);
    // SP_DEVINFO_DATA's size, which the system checks.
    const std::string cb = sizeof(void*) == 8 ? "32" : "28";
    const std::string path = "System\\CurrentControlSet\\Enum\\" + kId1 + "\\Device Parameters";
    // The extra one is for the terminating null: the id has 30 characters, so the second call must
    // pass a buffer of 31.
    const std::string idLength = std::to_string(kId1.size() + 1);
    // The order matters as much as the arguments. The instance id and the EDID value are each
    // asked for twice, first with a null buffer to learn the size and then with a buffer of that
    // size. The key is closed before the walk moves on to index 1, where it ends, and the
    // connection is closed before the device set.
    const std::vector<std::string> expected = {
        "SetupDiClassGuidsFromNameExA(monitor, ptr, 1, ptr, null, null)",
        "SetupDiGetClassDevsExA({4D36E96E-E325-11CE-BFC1-08002BE10318}, null, 0, 2, 0, null, null)",
        "CM_Connect_MachineA(null, ptr)",
        "SetupDiEnumDeviceInfo(h, 0, cbSize=" + cb + ")",
        "CM_Get_DevNode_Registry_Property_ExA(" + devInst + ", 10, null, ptr, 460, 0, 0)",
        "SetupDiGetDeviceInstanceIdA(h, DevInst=" + devInst + ", null, 0, ptr)",
        "SetupDiGetDeviceInstanceIdA(h, DevInst=" + devInst + ", ptr, " + idLength + ", null)",
        "RegOpenKeyExA(HKEY_LOCAL_MACHINE, " + path + ", 0, 0x20019, ptr)",
        "RegQueryValueExA(h, EDID, null, ptr, null, 0)",
        "RegQueryValueExA(h, EDID, null, ptr, ptr, 256)",
        "RegCloseKey(h)",
        "SetupDiEnumDeviceInfo(h, 1, cbSize=" + cb + ")",
        "CM_Disconnect_Machine(h)",
        "SetupDiDestroyDeviceInfoList(h)",
    };
    EXPECT_EQ(calls, expected);
    expectNothingOpen();
}

TEST_F(GatherEdids, AFailedServiceKeepsItsRecordsBesideTheRegistrys) {
    m.wmi.addMonitor(kId1 + "_0", {baseBlock(1)});
    // An instance name of an integer type instead of a text makes the service's pass fail at the
    // second monitor, after the first has already been stored.
    m.wmi.addMonitor(kId2 + "_0", {baseBlock(2)}).instanceName = ov::sim::WmiValue::ofType(kVtI4);
    m.setup.addMonitorDevice(kId1, kGuid + "\\0000", baseBlock(3));
    m.setup.addMonitorDevice(kId2, kGuid + "\\0001", baseBlock(4));
    m.loader.clearLogMessages();

    const EdidMap map = gatherEdids();
    // The first monitor's service record survives the failure, and the registry adds both devices,
    // including the one the service had already reported.
    EXPECT_EQ(keysOf(map), (std::vector<std::string>{"DISPLAY\\ABC1234\\5&2a&0&UID4353_0", kGuid + "\\0000",
                                                     kGuid + "\\0001"}));
    EXPECT_EQ(map.at(kId1 + "_0")->productId, 1);
    EXPECT_EQ(map.at(kGuid + "\\0001")->productId, 4);
    EXPECT_EQ(messagesOf(m, kMessage), 1u);
    expectNothingOpen();
}

TEST_F(GatherEdids, EachDeviceContributesOnlyAValidEdidUnderItsDriverKey) {
    Bytes badChecksum = baseBlock();
    // Byte 127 is the checksum of the 128-byte base block, so inverting it spoils the sum while
    // the length stays right.
    badChecksum[127] ^= 0xFF;
    Bytes withExtension = baseBlock(5, 1);
    // The added 128 bytes of 0x5A sum to 11520, which is 45 times 256, so the extension's bytes
    // also sum to zero modulo 256.
    withExtension.resize(256, 0x5A);
    Bytes hundred = baseBlock();
    hundred.resize(100);
    struct Case {
        const char* what;
        std::string driverKey;
        // nullopt stands for a device with no EDID value at all, empty Bytes for a value of length
        // zero; both must be left out.
        std::optional<Bytes> edid;
        bool stored;
    };
    const Case cases[] = {
        {"a valid base block", kGuid + "\\0003", baseBlock(), true},
        {"a base block and an extension", kGuid + "\\0003", withExtension, true},
        {"trailing bytes", kGuid + "\\0003", [] { Bytes b = baseBlock(); b.resize(133, 7); return b; }(), true},
        {"no EDID value", kGuid + "\\0003", std::nullopt, false},
        {"an empty EDID value", kGuid + "\\0003", Bytes{}, false},
        {"100 bytes", kGuid + "\\0003", hundred, false},
        {"a bad checksum", kGuid + "\\0003", badChecksum, false},
        {"no driver key", "", baseBlock(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh machine for each case keeps one case's devices and handle counts out of the
        // next.
        ov::sim::SimMachine machine;
        ov::sim::ScopedMachine scoped(machine);
        machine.setup.addMonitorDevice(kId1, c.driverKey, c.edid);
        // A good neighbour shows the pass goes on past the device.
        machine.setup.addMonitorDevice(kId2, kGuid + "\\0009", baseBlock(9));
        const EdidMap map = gatherEdids();
        ASSERT_EQ(map.count(kGuid + "\\0009"), 1u);
        // Two means the neighbour and the device under test; one means only the neighbour was
        // kept.
        EXPECT_EQ(map.size(), c.stored ? 2u : 1u);
        if (c.stored) {
            // The whole value is kept, not just the base block: the case with trailing bytes must
            // come back with all 133. Dereferencing is valid because each stored case has an EDID.
            EXPECT_EQ(map.at(c.driverKey)->bytes, *c.edid);
        }
        EXPECT_EQ(machine.core.totalOpen(), 0u);
        EXPECT_EQ(machine.setup.misuses(), std::vector<std::string>{});
    }
}

TEST_F(GatherEdids, OnlyPresentDevicesAreRead) {
    // addMonitorDevice returns a reference to the new device, so it can be marked absent after it
    // was added.
    m.setup.addMonitorDevice(kId1, kGuid + "\\0000", baseBlock(1)).present = false;
    m.setup.addMonitorDevice(kId2, kGuid + "\\0001", baseBlock(2));
    EXPECT_EQ(keysOf(gatherEdids()), std::vector<std::string>{kGuid + "\\0001"});
    expectNothingOpen();
}

// Every call of the registry pass fails in turn: the device it concerns is
// left out, every handle is closed, and the other devices are still read
// unless the failure ends the whole pass.
TEST_F(GatherEdids, AFailureAtAnyCallOfTheRegistryPassClosesEverything) {
    // The clean run and each failing run share this set-up, so call number n is the same call in
    // both up to the point of failure.
    auto build = [](ov::sim::SimMachine& machine) {
        machine.setup.addMonitorDevice(kId1, kGuid + "\\0000", baseBlock(1));
        machine.setup.addMonitorDevice(kId2, kGuid + "\\0001", baseBlock(2));
    };
    std::size_t first = 0;
    std::size_t total = 0;
    {
        ov::sim::SimMachine machine;
        ov::sim::ScopedMachine scoped(machine);
        build(machine);
        ASSERT_EQ(gatherEdids().size(), 2u);
        const auto names = machine.core.callNames();
        // Call numbers start at 1 and find gives a position from 0, hence the added one: a call at
        // position 9 is number 10. The service's earlier calls are left out of the sweep.
        first = static_cast<std::size_t>(
            std::find(names.begin(), names.end(), "SetupDiClassGuidsFromNameExA") - names.begin()) + 1;
        total = names.size();
    }
    // These calls come before the walk over the devices, so when one fails no device has been read
    // yet.
    const std::vector<std::string> endThePass = {"SetupDiClassGuidsFromNameExA", "SetupDiGetClassDevsExA",
                                                 "CM_Connect_MachineA"};
    for (std::size_t n = first; n <= total; ++n) {
        ov::sim::SimMachine machine;
        ov::sim::ScopedMachine scoped(machine);
        build(machine);
        machine.core.failCallNumber(n);
        const EdidMap map = gatherEdids();
        const auto journal = machine.core.journal();
        // Back from a call number counted from 1 to a journal position counted from 0.
        const std::string failed = journal[n - 1].name;
        SCOPED_TRACE("call " + std::to_string(n) + ": " + failed);
        // A failed close or disconnect loses nothing.
        const bool harmless = failed == "RegCloseKey" || failed == "CM_Disconnect_Machine" ||
                              failed == "SetupDiDestroyDeviceInfoList";
        if (std::find(endThePass.begin(), endThePass.end(), failed) != endThePass.end()) {
            EXPECT_TRUE(map.empty());
        } else if (failed == "SetupDiEnumDeviceInfo") {
            // The walk ends at the failing index: the devices before it are read.
            const auto index = static_cast<std::size_t>(std::count_if(
                journal.begin(), journal.begin() + static_cast<std::ptrdiff_t>(n - 1),
                [](const ov::sim::Call& c) { return c.name == "SetupDiEnumDeviceInfo"; }));
            // If the third enumeration call fails, two came before it, the index is 2, and both
            // devices have been read; if the first fails, the map is empty.
            EXPECT_EQ(map.size(), index);
        } else if (harmless) {
            EXPECT_EQ(map.size(), 2u);
        } else {
            EXPECT_EQ(map.size(), 1u);  // only the device the call was for is lost
        }
        // Checks that the surviving records still sit under their own driver keys, whichever
        // device was lost.
        for (const auto& [key, edid] : map)
            EXPECT_EQ(edid->productId, key == kGuid + "\\0000" ? 1 : 2);
        EXPECT_EQ(machine.setup.misuses(), std::vector<std::string>{});
        // When the failing call is itself the one that closes something, the handle may remain
        // counted as open, so the count is checked only for the other calls.
        if (!harmless) {
            EXPECT_EQ(machine.core.totalOpen(), 0u);
        }
    }
}

TEST_F(GatherEdids, ARefusedConnectionLeavesOnlyTheServicesRecords) {
    m.setup.setConnectResult(kCrAccessDenied);
    m.setup.addMonitorDevice(kId1, kGuid + "\\0000", baseBlock(1));
    // With the class absent the service supplies nothing, so the gathering has to turn to the
    // registry pass.
    m.wmi.setClassPresent(false);
    const EdidMap map = gatherEdids();
    EXPECT_TRUE(map.empty());
    // The device set is opened before the connection is tried, so a refusal must still release it.
    // There is no connection to close and no device is enumerated.
    EXPECT_EQ(m.core.callCount("SetupDiDestroyDeviceInfoList"), 1u);
    EXPECT_EQ(m.core.callCount("SetupDiEnumDeviceInfo"), 0u);
    EXPECT_EQ(m.core.callCount("CM_Disconnect_Machine"), 0u);
    expectNothingOpen();
}

TEST_F(GatherEdids, ATaskThatCannotStartCountsAsAFailedOne) {
    m.wmi.addMonitor(kId1 + "_0", {baseBlock(1)});
    m.setup.addMonitorDevice(kId1, kGuid + "\\0000", baseBlock(2));
    m.loader.clearLogMessages();
    // Stands in for the step that starts the service's task. It throws the exception type
    // std::thread uses when a thread can't be started, and gatherEdidsWith must absorb it and go
    // on to the registry.
    const EdidMap map = gatherEdidsWith([](EdidMap*) -> bool {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    EXPECT_EQ(keysOf(map), std::vector<std::string>{kGuid + "\\0000"});
    // Shows that the service was never reached, which is why its planted monitor is missing from
    // the map.
    EXPECT_EQ(m.core.callCount("CoInitializeEx"), 0u);
    EXPECT_EQ(messagesOf(m, kMessage), 1u);
    expectNothingOpen();
}

TEST(RegistryEdid, ADeviceWithoutInstanceIdGivesNoRecord) {
    ov::sim::SimMachine m;
    ov::sim::ScopedMachine use(m);
    m.setup.addMonitorDevice("", kGuid + "\\0000", baseBlock());
    Guid guid = ov::sim::kMonitorClassGuid;
    const Handle set = m.setup.getClassDevsEx(&guid, nullptr, 0, kDigcfPresent, 0, nullptr, nullptr);
    DevInfoData device{};
    // The structure's size has to be filled in before the enumeration call, which checks it.
    device.cbSize = sizeof device;
    ASSERT_TRUE(m.setup.enumDeviceInfo(set, 0, device));
    // Set only after the enumeration, so readRegistryEdid gets a valid set and device and fails at
    // its first request for the id.
    m.core.failAlways("SetupDiGetDeviceInstanceIdA");
    EXPECT_EQ(readRegistryEdid(set, device), nullptr);
    // One call means that the failed length query was not followed by a read, and no registry key
    // was opened without an id.
    EXPECT_EQ(m.core.callCount("SetupDiGetDeviceInstanceIdA"), 1u);
    EXPECT_EQ(m.core.callCount("RegOpenKeyExA"), 0u);
    // The set belongs to the caller: readRegistryEdid leaves it open, and this single call brings
    // the open count to zero.
    m.setup.destroyDeviceInfoList(set);
    EXPECT_EQ(m.core.totalOpen(), 0u);
}

}  // namespace

#ifdef _WIN32
// The real layer under Wine, whose configuration manager refuses connections.
#include <cstdlib>

#include "forwarding_system.h"
#include "platform/win32/win32_system.h"
#include "wine_scenario.h"

namespace {

// The real device-setup and registry layers, counting what is left open.
class CountingSetup final : public ov::test::ForwardingDeviceSetup<> {
public:
    using ForwardingDeviceSetup::ForwardingDeviceSetup;
    // Raised on a successful open and lowered on each close, so zero means balanced, a positive
    // value a leak and a negative one a close too many.
    int sets = 0;
    int machines = 0;
    std::vector<std::uint32_t> connectResults;

    Handle getClassDevsEx(const Guid* guid, const char* enumerator, Handle parent, std::uint32_t flags,
                          Handle existing, const char* machine, void* reserved) override {
        const Handle set = inner_.getClassDevsEx(guid, enumerator, parent, flags, existing, machine, reserved);
        // A failed call returns kInvalidHandle rather than null, and such a result must not be
        // counted as open.
        if (set != kInvalidHandle) ++sets;
        return set;
    }
    int destroyDeviceInfoList(Handle set) override {
        --sets;
        return inner_.destroyDeviceInfoList(set);
    }
    std::uint32_t connectMachine(const char* machine, Handle* handle) override {
        const std::uint32_t cr = inner_.connectMachine(machine, handle);
        // Recorded before the success check, so that refusals can be seen by the tests too.
        connectResults.push_back(cr);
        if (cr == kCrSuccess) ++machines;
        return cr;
    }
    std::uint32_t disconnectMachine(Handle machine) override {
        --machines;
        return inner_.disconnectMachine(machine);
    }
};

class CountingRegistry final : public ov::test::ForwardingRegistry<> {
public:
    using ForwardingRegistry::ForwardingRegistry;
    // Follows the same rule as the set counter: only an open that returned kErrorSuccess raises
    // it.
    int keys = 0;

    std::int32_t openKeyEx(Handle key, const char* sub, std::uint32_t options, std::uint32_t access,
                           Handle* result) override {
        const std::int32_t rc = inner_.openKeyEx(key, sub, options, access, result);
        if (rc == kErrorSuccess) ++keys;
        return rc;
    }
    std::int32_t closeKey(Handle key) override {
        --keys;
        return inner_.closeKey(key);
    }
};

class WineDeviceSetup : public ::testing::Test {
protected:
    // Virtual so that a derived fixture can reuse the set-up under another Wine scenario.
    virtual const char* scenario() const { return "edid-sources"; }
    void SetUp() override {
        // Skipping returns from SetUp before anything is installed and keeps the test body from
        // running; TearDown still runs.
        if (!inScenario(scenario())) GTEST_SKIP() << "runs in the Wine scenario '" << scenario() << "'";
        // Starts from a copy of the real system and replaces only two of its layers with the
        // counting ones. The copy is a member because its address is installed and must stay valid
        // until TearDown.
        system_ = ov::win32::system();
        system_.setup = &setup_;
        system_.registry = &registry_;
        installSystem(&system_);
    }
    void TearDown() override { installSystem(nullptr); }

    CountingSetup setup_{ov::win32::setup()};
    CountingRegistry registry_{ov::win32::registry()};
    System system_{};
};

TEST_F(WineDeviceSetup, GatheringEndsWithNothingAndClosesEverything) {
    const EdidMap map = gatherEdids();
    EXPECT_TRUE(map.empty());
    // Exactly one attempt, and refused: the gathering doesn't try to connect again.
    EXPECT_EQ(setup_.connectResults, std::vector<std::uint32_t>{kCrAccessDenied});
    EXPECT_EQ(setup_.sets, 0);
    EXPECT_EQ(setup_.machines, 0);
    EXPECT_EQ(registry_.keys, 0);
}

// An X output with an EDID property: Wine copies it into the monitor's
// "EDID" value, where the registry reader finds it.
class WineOutputEdid : public WineDeviceSetup {
protected:
    const char* scenario() const override { return "edid-x-output"; }
};

TEST_F(WineOutputEdid, TheRegistryReaderParsesTheValueWineWrote) {
    // Calls made through this reference still reach the counting layer, so the test's own set is
    // included in the counts checked at the end.
    DeviceSetupApi& api = setup_;
    Guid classes[1] = {};
    std::uint32_t required = 0;
    ASSERT_TRUE(api.classGuidsFromNameEx("monitor", classes, 1, &required, nullptr, nullptr));
    const Handle set = api.getClassDevsEx(&classes[0], nullptr, 0, kDigcfPresent, 0, nullptr, nullptr);
    ASSERT_NE(set, kInvalidHandle);
    DevInfoData device{};
    device.cbSize = sizeof device;
    ASSERT_TRUE(api.enumDeviceInfo(set, 0, device));
    // The caller owns the returned record, so it goes straight into a unique_ptr.
    std::unique_ptr<OvEdid> edid(readRegistryEdid(set, device));
    // Released before the first assertion that could end the test, so a missing EDID can't leave
    // the set open. The record is used afterwards and doesn't depend on the set.
    api.destroyDeviceInfoList(set);
    ASSERT_NE(edid, nullptr);
    EXPECT_EQ(edid->bytes, corpus::edidFile("bhw-AMT2380-4070F3F16191.bin"));
    EXPECT_EQ(edid->productName, "AN-238W03K-1T");
    EXPECT_EQ(registry_.keys, 0);

    // The gathering itself still ends at the refused connection.
    EXPECT_TRUE(gatherEdids().empty());
    EXPECT_EQ(setup_.sets, 0);
    EXPECT_EQ(registry_.keys, 0);
}

}  // namespace
#endif  // _WIN32
