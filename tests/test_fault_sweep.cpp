// Fault sweeps: each main operation runs once on a simulated machine to
// record its platform calls, then once more for every call position with
// that call failing. Whatever fails, no handle stays open (except the one
// whose release the system refused) and the result is one that the failure
// allows; where the library's rules name the outcome of a failure, the sweep
// asserts exactly that outcome. (No exception can cross the interface: its
// functions are noexcept, so one would end the test run.)
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "windows/color.h"
#include "orvel2.h"
#include "platform/sim/sim_machine.h"
#include "sweep_machines.h"

using ov::sim::Call;
using ov::sim::ScopedMachine;
using ov::sim::SimMachine;
using sweep::ScreenView;

namespace {

// Calls that release something: when the system refuses one, what it should
// have released stays open, and that is not the library's leak.
const std::map<std::string, std::set<std::string>> kReleaseCalls = {
    {"DeleteDC", {"dc"}},
    {"RegCloseKey", {"key"}},
    {"SetupDiDestroyDeviceInfoList", {"devinfo"}},
    {"CM_Disconnect_Machine", {"machine"}},
    {"VariantClear", {"bstr", "safearray"}},
    {"FreeLibrary", {"module"}},
    {"IUnknown::Release", {"com"}},
    // A safe array still locked cannot be cleared.
    {"SafeArrayUnaccessData", {"safearray"}},
};

void expectNothingLeftOpen(const SimMachine& m, const Call* failed) {
    const auto open = m.core.openHandles();
    std::size_t total = 0;
    for (const auto& [kind, count] : open) total += count;
    if (total == 0) return;
    const auto release = failed ? kReleaseCalls.find(failed->name) : kReleaseCalls.end();
    std::string list;
    for (const auto& [kind, count] : open) list += kind + ":" + std::to_string(count) + " ";
    if (release != kReleaseCalls.end() && total == 1 && release->second.count(open.begin()->first)) return;
    ADD_FAILURE() << "handles left open: " << list;
}

std::string describeCall(std::size_t n, const Call& c) {
    return "call " + std::to_string(n) + " failing: " + c.name + "(" + c.args + ")";
}

std::vector<std::string> splitArgs(const std::string& args) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = args.find(", ", start);
        out.push_back(args.substr(start, comma - start));
        if (comma == std::string::npos) return out;
        start = comma + 2;
    }
}

// Runs `build` and then `operation` on a fresh machine: once to record the
// calls, then once for each call with that call failing. `check` sees the
// machine after the operation and the failed call (null for the recording
// run). Returns the number of calls swept.
std::size_t sweepCalls(const std::function<void(SimMachine&)>& build, const std::function<void(SimMachine&)>& operation,
                       const std::function<void(SimMachine&, const Call*)>& check) {
    std::vector<Call> recorded;
    {
        SimMachine m;
        ScopedMachine use(m);
        build(m);
        m.core.clearJournal();
        operation(m);
        recorded = m.core.journal();
        check(m, nullptr);
        OvReleaseScreens();
        expectNothingLeftOpen(m, nullptr);
    }
    EXPECT_FALSE(recorded.empty());
    for (std::size_t n = 1; n <= recorded.size(); ++n) {
        const Call& failed = recorded[n - 1];
        SCOPED_TRACE(describeCall(n, failed));
        SimMachine m;
        ScopedMachine use(m);
        build(m);
        m.core.clearJournal();
        m.core.failCallNumber(n);
        operation(m);
        // The same calls up to the failing one: the sweep failed what it meant to.
        const auto journal = m.core.journal();
        bool samePrefix = journal.size() >= n;
        for (std::size_t i = 0; samePrefix && i < n; ++i) samePrefix = journal[i].name == recorded[i].name;
        EXPECT_TRUE(samePrefix) << "the run took another path before the failing call";
        check(m, &failed);
        OvReleaseScreens();
        expectNothingLeftOpen(m, &failed);
        EXPECT_TRUE(m.wmi.misuses().empty()) << m.wmi.misuses().front();
        EXPECT_TRUE(m.setup.misuses().empty()) << m.setup.misuses().front();
        if (::testing::Test::HasFatalFailure()) break;
    }
    return recorded.size();
}

void report(const char* operation, std::size_t calls) {
    std::printf("[ sweep    ] %s: %zu calls failed in turn\n", operation, calls);
    ::testing::Test::RecordProperty(operation, std::to_string(calls));
}

// The management-service errors that end the task with false, after which
// the registry is read.
const std::set<std::string> kWmiErrors = {
    "CoInitializeSecurity",       "CoCreateInstance",           "IWbemLocator::ConnectServer",
    "CoSetProxyBlanket",          "IWbemServices::GetObject",   "IWbemClassObject::GetMethod",
    "IWbemClassObject::SpawnInstance", "IWbemServices::ExecQuery", "IWbemClassObject::Get",
    "IWbemClassObject::Put"};

// Without these the registry yields nothing at all.
const std::set<std::string> kRegistryEssentials = {"SetupDiClassGuidsFromNameExA", "SetupDiGetClassDevsExA",
                                                   "CM_Connect_MachineA"};

int adapterNumber(const std::string& deviceName) {  // \\.\DISPLAY3 -> 3
    return std::stoi(deviceName.substr(deviceName.find("DISPLAY") + 7));
}

// What OvFindScreens may give when `failed` fails, against the screens of
// the recording run.
void checkEnumeration(const std::vector<ScreenView>& base, const std::vector<ScreenView>& got, int count,
                      const SimMachine& m, const Call& failed, sweep::EdidSource source) {
    EXPECT_EQ(count, int(got.size()));
    const std::vector<std::string> args = splitArgs(failed.args);
    auto without = [&](auto drop) {
        std::vector<ScreenView> out;
        for (const ScreenView& s : base)
            if (!drop(s)) out.push_back(s);
        return out;
    };
    auto sameScreensEdidsEqualOrNull = [&](const std::string& onlyDevice) {
        ASSERT_EQ(got.size(), base.size()) << "no screen is lost";
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].deviceId, base[i].deviceId);
            EXPECT_TRUE(OvRectEqual(got[i].bounds, base[i].bounds));
            const bool mayLose = onlyDevice.empty() || got[i].deviceName == onlyDevice;
            if (got[i].edid != base[i].edid) {
                EXPECT_TRUE(mayLose && got[i].edid.empty()) << "EDID of " << got[i].deviceId << " changed";
            }
        }
    };

    if (failed.name == "EnumDisplayDevicesA" && args[0] == "null") {
        // The adapter walk ends at the failing index.
        const int index = std::stoi(args[1]);
        EXPECT_EQ(got, without([&](const ScreenView& s) { return adapterNumber(s.deviceName) > index; }));
    } else if (failed.name == "EnumDisplayDevicesA" && args[2] == "0") {
        // A monitor walk ends early: this adapter's screens are a prefix of
        // its screens, every other adapter's are untouched.
        std::vector<ScreenView> others = without([&](const ScreenView& s) { return s.deviceName == args[0]; });
        std::vector<ScreenView> gotOthers, gotMine;
        for (const ScreenView& s : got) (s.deviceName == args[0] ? gotMine : gotOthers).push_back(s);
        EXPECT_EQ(gotOthers, others);
        std::vector<ScreenView> mine = without([&](const ScreenView& s) { return s.deviceName != args[0]; });
        ASSERT_LE(gotMine.size(), mine.size());
        EXPECT_TRUE(std::equal(gotMine.begin(), gotMine.end(), mine.begin()));
    } else if (failed.name == "EnumDisplayDevicesA") {
        // No interface path: the driver-key rule is tried; only this
        // adapter's screens may lose their EDID.
        sameScreensEdidsEqualOrNull(args[0]);
    } else if (failed.name == "EnumDisplaySettingsA") {
        // An adapter whose mode cannot be read has no screens.
        EXPECT_EQ(got, without([&](const ScreenView& s) { return s.deviceName == args[0]; }));
    } else if (kWmiErrors.count(failed.name)) {
        // The task fails; the registry, which holds the same EDIDs, is read.
        EXPECT_EQ(got, base) << "the registry fallback restores every EDID";
        EXPECT_EQ(m.core.callCount("SetupDiGetClassDevsExA"), 1u) << "the registry is read after the task fails";
    } else if (source == sweep::EdidSource::registry && kRegistryEssentials.count(failed.name)) {
        sameScreensEdidsEqualOrNull("");
        for (const ScreenView& s : got) EXPECT_TRUE(s.edid.empty()) << "no EDID without the device set";
    } else {
        // Any other call: the same screens; an EDID may be lost, never changed.
        sameScreensEdidsEqualOrNull("");
    }
    // However the enumeration went, it ends with its closing message.
    const auto log = m.loader.logMessages();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().text, "Screen update begin");
    EXPECT_EQ(log.back().text, "Screen update end, " + std::to_string(count) + " screen(s) detected");
    // Mirroring and primary flags follow the rectangles that remain.
    const int n = OvGetScreenCount();
    for (int i = 0; i < n; ++i) {
        OvScreenRef s = OvGetScreenAtIndex(unsigned(i));
        const OvRect b = OvGetScreenBounds(s);
        EXPECT_EQ(OvIsScreenPrimary(s), b.x == 0 && b.y == 0 ? 1 : 0);
        int equal = 0;
        for (int j = 0; j < n; ++j)
            if (j != i && OvRectEqual(b, OvGetScreenBounds(OvGetScreenAtIndex(unsigned(j))))) ++equal;
        EXPECT_EQ(OvIsScreenMirroring(s), equal > 0 ? 1 : 0);
    }
}

void sweepFindScreens(sweep::EdidSource source, const char* name) {
    std::vector<ScreenView> base;
    int screens = -1;
    const std::size_t calls = sweepCalls(
        [&](SimMachine& m) {
            sweep::buildRichMachine(m, source);
            OvReleaseScreens();
        },
        [&](SimMachine&) { screens = OvFindScreens(); },
        [&](SimMachine& m, const Call* failed) {
            if (!failed) {
                base = sweep::screensNow();
                ASSERT_EQ(screens, 4);
                for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(base[i].edid.empty()) << base[i].deviceId;
                return;
            }
            checkEnumeration(base, sweep::screensNow(), screens, m, *failed, source);
        });
    report(name, calls);
}

}  // namespace

TEST(FaultSweep, FindScreensWithEdidsFromTheManagementService) {
    sweepFindScreens(sweep::EdidSource::wmi, "OvFindScreens (EDIDs from WMI)");
}

TEST(FaultSweep, FindScreensWithEdidsFromTheRegistry) {
    sweepFindScreens(sweep::EdidSource::registry, "OvFindScreens (EDIDs from the registry)");
}

// ---- Profiles ----------------------------------------------------------------

namespace {

using sweep::buildProfileMachine;
constexpr const char* kSource = sweep::kProfileSource;

}  // namespace

TEST(FaultSweep, GetScreenProfileDeliversTheTextOrNothing) {
    for (bool withBuffer : {false, true}) {
        SCOPED_TRACE(withBuffer ? "with a buffer" : "asking for the length");
        int result = -1;
        unsigned int length = 0;
        char buffer[32];
        const std::size_t calls = sweepCalls(
            buildProfileMachine,
            [&](SimMachine&) {
                std::fill(std::begin(buffer), std::end(buffer), '#');
                length = withBuffer ? sizeof buffer : 12345u;
                result = OvGetScreenProfile(OvGetScreenAtIndex(0), withBuffer ? buffer : nullptr, &length);
            },
            [&](SimMachine&, const Call* failed) {
                const bool untouched = std::all_of(std::begin(buffer), std::end(buffer), [](char c) { return c == '#'; });
                const bool lost = failed && (failed->name == "CreateDCA" || failed->name == "EnumICMProfilesW" ||
                                             failed->name == "WideCharToMultiByte");
                if (lost) {
                    EXPECT_EQ(result, 0) << "no profile without the device context or the enumeration";
                } else if (!failed) {
                    EXPECT_EQ(result, 1);
                }
                if (result == 0) {
                    EXPECT_TRUE(untouched);
                    EXPECT_EQ(length, withBuffer ? sizeof buffer : 12345u) << "the length is not touched";
                } else {
                    ASSERT_EQ(result, 1);
                    if (withBuffer) {
                        EXPECT_STREQ(buffer, "old.icc");
                    } else {
                        EXPECT_EQ(length, 8u);
                    }
                }
            });
        report(withBuffer ? "OvGetScreenProfile (buffer)" : "OvGetScreenProfile (length)", calls);
    }
}

TEST(FaultSweep, SetScreenProfileNeverLosesTheCallersFile) {
    struct Target {
        unsigned screen;
        const char* what;
        std::vector<std::string> devices;
    };
    const Target targets[] = {
        {0, "OvSetScreenProfile (path, one monitor)", {"MONITOR\\AAA0001\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\0000"}},
        {1, "OvSetScreenProfile (path, two monitors)",
         {"MONITOR\\BBB0001\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\0001",
          "MONITOR\\BBB0002\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\0002"}},
    };
    for (const Target& t : targets) {
        SCOPED_TRACE(t.what);
        int result = -1;
        const std::size_t calls = sweepCalls(
            buildProfileMachine, [&](SimMachine&) { result = OvSetScreenProfile(OvGetScreenAtIndex(t.screen), kSource); },
            [&](SimMachine& m, const Call* failed) {
                EXPECT_TRUE(m.color.hasFile(kSource)) << "the caller's profile file was deleted";
                // A text that cannot be converted: the path or a monitor's
                // identifier fails that monitor before anything is handed to
                // the system; the colour directory or the path's file name
                // only changes which copy is replaced.
                const bool conversionFailed = failed && failed->name == "MultiByteToWideChar";
                const std::string converted = conversionFailed ? splitArgs(failed->args)[2] : std::string();
                const bool monitorTextLost =
                    conversionFailed && (converted == kSource || std::find(t.devices.begin(), t.devices.end(),
                                                                           converted) != t.devices.end());
                const bool deviceFails = monitorTextLost || (failed && (failed->name == "InstallColorProfileW" ||
                                                                        failed->name == "AssociateColorProfileWithDeviceW"));
                // One monitor: only a failure of its own sequence fails the
                // call. Two: one monitor's failure leaves the other's success.
                EXPECT_EQ(result, deviceFails && t.devices.size() == 1 ? 0 : 1);
                // 1 exactly when a monitor took the new profile, and then
                // the profile is installed with its copy in place; a monitor
                // that did not take it keeps what it had.
                std::size_t took = 0;
                for (const std::string& d : t.devices) {
                    const auto profiles = m.color.profilesOf(d);
                    const bool hasNew = std::find(profiles.begin(), profiles.end(), "new.icc") != profiles.end();
                    took += hasNew;
                    if (!hasNew) EXPECT_EQ(profiles, std::vector<std::string>{"old.icc"}) << d;
                }
                EXPECT_EQ(result, took > 0 ? 1 : 0) << took << " monitor(s) took the profile";
                EXPECT_TRUE(m.color.profilesOf("").empty()) << "a profile associated with no monitor";
                // Without the colour directory, or the path's file name, a
                // later monitor cannot replace the copy that an earlier one
                // installed: that monitor keeps its old association.
                const bool copyUnknown = (failed && failed->name == "GetColorDirectoryA") ||
                                         (conversionFailed && !monitorTextLost);
                // Each monitor uninstalls and installs the profile anew, so a
                // later monitor whose installation fails, or that misses the
                // copy, takes away what an earlier one installed.
                const bool laterUndoesEarlier =
                    t.devices.size() > 1 && (copyUnknown || (failed && failed->name == "InstallColorProfileW"));
                if (took > 0 && !laterUndoesEarlier) {
                    EXPECT_TRUE(m.color.isInstalled("new.icc")) << "associated but not installed";
                    EXPECT_TRUE(m.color.hasFile(m.color.installedPath("new.icc"))) << "the installed copy was deleted";
                }
                if (!deviceFails && !copyUnknown) EXPECT_EQ(took, t.devices.size()) << "every monitor took it";
            });
        report(t.what, calls);
    }
}

TEST(FaultSweep, ClearingTheScreenProfileSucceedsExactlyWhenItIsGone) {
    int result = -1;
    const std::size_t calls = sweepCalls(
        buildProfileMachine, [&](SimMachine&) { result = OvSetScreenProfile(OvGetScreenAtIndex(1), nullptr); },
        [&](SimMachine& m, const Call* failed) {
            EXPECT_TRUE(m.color.hasFile(kSource));
            // The screen's profile is taken from each monitor, except where
            // a failure hid it: a profile that could not be read (no device
            // context, no enumeration, its name not converted) is never
            // disassociated and stays everywhere, with nothing seen to clear;
            // a profile name not converted for the call, a monitor's
            // identifier not converted, or a disassociation refused keeps it
            // on that monitor, and the answer says so.
            const std::string name = failed ? failed->name : std::string();
            const std::string converted =
                failed && failed->name == "MultiByteToWideChar" ? splitArgs(failed->args)[2] : std::string();
            bool disassociated = false;
            for (const Call& call : m.core.journal())
                disassociated = disassociated || call.name == "DisassociateColorProfileFromDeviceW";
            bool keptAnywhere = false;
            for (const auto& monitor : m.display.adapters[1].monitors) {
                const bool refused = (name == "DisassociateColorProfileFromDeviceW" &&
                                      failed->args.find(monitor.deviceId) != std::string::npos) ||
                                     converted == monitor.deviceId || converted == "old.icc";
                const bool kept = !disassociated || refused;
                keptAnywhere = keptAnywhere || kept;
                EXPECT_EQ(m.color.profilesOf(monitor.deviceId),
                          kept ? std::vector<std::string>{"old.icc"} : std::vector<std::string>{})
                    << monitor.deviceId;
            }
            EXPECT_EQ(result, !disassociated || !keptAnywhere ? 1 : 0)
                << "1 when the profile is gone, or none could be seen to clear";
        });
    report("OvSetScreenProfile (null)", calls);
}

// ---- Gamma ramps -------------------------------------------------------------

namespace {

constexpr const char* kDisplay = sweep::kGammaDisplay;

// One screen on a build whose full scale is 65535, with a ramp that is not
// the identity; the full scale is read afresh in every run.
using sweep::buildGammaMachine;

bool versionCall(const Call* failed) {
    return failed && (failed->name == "GetModuleHandleA" || failed->name == "GetProcAddress" ||
                      failed->name == "RtlGetVersion");
}

std::array<std::uint16_t, 768> initialRamp() {
    SimMachine m;
    ScopedMachine use(m);
    buildGammaMachine(m);
    OvReleaseScreens();
    return m.gdi.gamma(kDisplay).words;
}

}  // namespace

TEST(FaultSweep, GammaSupportCheckLeavesTheRampAsItWas) {
    const auto before = initialRamp();
    int result = -1;
    const std::size_t calls = sweepCalls(
        buildGammaMachine, [&](SimMachine&) { result = OvSupportsScreenGraphicsCardGamma(OvGetScreenAtIndex(0)); },
        [&](SimMachine& m, const Call* failed) {
            const bool fails = failed && (failed->name == "CreateDCA" || failed->name == "GetDeviceGammaRamp" ||
                                          failed->name == "SetDeviceGammaRamp");
            EXPECT_EQ(result, fails ? 0 : 1);
            EXPECT_EQ(m.gdi.gamma(kDisplay).words, before) << "the check writes back what it read";
            // The answer is kept for the screen: asking again makes no call.
            const std::size_t callsBefore = m.core.journal().size();
            EXPECT_EQ(OvSupportsScreenGraphicsCardGamma(OvGetScreenAtIndex(0)), result);
            EXPECT_EQ(m.core.journal().size(), callsBefore);
        });
    report("OvSupportsScreenGraphicsCardGamma", calls);
}

TEST(FaultSweep, GammaReadFallsBackToTheOlderFullScale) {
    const auto words = initialRamp();
    int result = -1;
    double ramp[3][256];
    const std::size_t calls = sweepCalls(
        buildGammaMachine,
        [&](SimMachine&) {
            for (auto& c : ramp) std::fill(std::begin(c), std::end(c), -7.0);
            result = OvGetScreenGraphicsCardGamma(OvGetScreenAtIndex(0), ramp[0], ramp[1], ramp[2]);
        },
        [&](SimMachine&, const Call* failed) {
            const bool fails = failed && (failed->name == "CreateDCA" || failed->name == "GetDeviceGammaRamp");
            ASSERT_EQ(result, fails ? 0 : 1);
            // Without the system's version the full scale is 65280.
            const double scale = versionCall(failed) ? 65280.0 : 65535.0;
            for (int c = 0; c < 3; ++c)
                for (int i = 0; i < 256; ++i) {
                    const double expected = fails ? -7.0 : words[std::size_t(c * 256 + i)] / scale;
                    ASSERT_EQ(ramp[c][i], expected) << "channel " << c << ", entry " << i;
                }
        });
    report("OvGetScreenGraphicsCardGamma", calls);
}

TEST(FaultSweep, GammaWriteFallsBackToTheOlderFullScale) {
    const auto before = initialRamp();
    int result = -1;
    double ramp[3][256];
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) ramp[c][i] = (i / 255.0) * (1.0 - 0.1 * c);
    const std::size_t calls = sweepCalls(
        buildGammaMachine,
        [&](SimMachine&) { result = OvSetScreenGraphicsCardGamma(OvGetScreenAtIndex(0), ramp[0], ramp[1], ramp[2]); },
        [&](SimMachine& m, const Call* failed) {
            const bool fails = failed && (failed->name == "CreateDCA" || failed->name == "SetDeviceGammaRamp");
            ASSERT_EQ(result, fails ? 0 : 1);
            const auto& words = m.gdi.gamma(kDisplay).words;
            if (fails) {
                EXPECT_EQ(words, before) << "a failed write changes nothing";
                return;
            }
            const double scale = versionCall(failed) ? 65280.0 : 65535.0;
            for (int c = 0; c < 3; ++c)
                for (int i = 0; i < 256; ++i) {
                    // M x v + 0.5 cut toward zero; a value that lands on a
                    // half may round either way with extended precision.
                    const double x = scale * ramp[c][i] + 0.5;
                    const auto word = words[std::size_t(c * 256 + i)];
                    const bool tie = std::fabs(x - std::nearbyint(x)) < 1e-6;
                    if (tie) {
                        ASSERT_LE(std::fabs(word - (x - 0.5)), 0.5 + 1e-6) << "channel " << c << ", entry " << i;
                    } else {
                        ASSERT_EQ(word, std::uint16_t(std::int32_t(x))) << "channel " << c << ", entry " << i;
                    }
                }
        });
    report("OvSetScreenGraphicsCardGamma", calls);
}
