// Allocation-failure sweeps: each operation runs once to count its heap
// allocations, then once for every n with the n-th allocation failing, as an
// exhausted heap would make it. No exception may cross the interface, the
// result must be the operation's zero value or its full result (never a
// partial record), and nothing may stay open; the sanitizer build checks
// that no memory leaks.
//
// Only the library's own allocations are failed: the simulated machine's
// (its journal, its objects) are made through a quiet layer, since a real
// platform call never throws.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "alloc_hook.h"
#include "corpus.h"
#include "windows/color.h"
#include "orvel2.h"
#include "platform/sim/sim_machine.h"
#include "platform/system.h"
#include "quiet_system.h"
#include "screen/screen_manager.h"
#include "sweep_machines.h"

using ov::sim::ScopedMachine;
using ov::sim::SimMachine;
using ov::test::AllocHook;
using sweep::ScreenView;

namespace {

// Runs `build` then `operation` on a fresh machine: first to warm the
// process-wide objects, then counting, then once per allocation with that
// allocation failing. `check` sees the machine after the operation and
// whether an allocation failed. Returns the number of allocations swept.
std::size_t sweepAllocations(const std::function<void(SimMachine&)>& build,
                             const std::function<void(SimMachine&)>& operation,
                             const std::function<void(SimMachine&, bool failed)>& check) {
    auto once = [&](std::size_t failAt, bool counting) {
        SimMachine m;
        {
            ScopedMachine use(m);
            build(m);
        }
        // The operation talks to the machine through a quiet layer, with no
        // machine current: the simulated entry points that the process-wide
        // objects hold (the logging library's, GetDpiForMonitor) then answer
        // without allocating, as failures; RtlGetVersion answers quietly.
        ov::test::QuietSystem quiet(m.system(), &m);
        ov::platform::installSystem(&quiet.system());
        std::size_t count = 0;
        bool failed = false;
        if (counting) AllocHook::arm(failAt);
        try {
            operation(m);
        } catch (...) {
            AllocHook::disarm();
            ADD_FAILURE() << "an exception crossed the interface";
        }
        AllocHook::disarm();
        count = AllocHook::count();
        failed = counting && AllocHook::failed();
        check(m, failed);
        OvReleaseScreens();
        ov::platform::installSystem(nullptr);
        EXPECT_EQ(m.core.totalOpen(), 0u) << "handles left open";
        return std::pair{count, failed};
    };
    once(0, false);
    const std::size_t total = once(0, true).first;
    for (std::size_t n = 1; n <= total; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(total) + " failing");
        const bool failed = once(n, true).second;
        EXPECT_TRUE(failed) << "the run made fewer allocations than counted";
        if (::testing::Test::HasFailure()) break;  // one broken position tells enough
    }
    return total;
}

void report(const char* operation, std::size_t allocations) {
    std::printf("[ sweep    ] %s: %zu allocations failed in turn\n", operation, allocations);
    ::testing::Test::RecordProperty(operation, std::to_string(allocations));
}

// Every field a reader gives, for comparing records whole.
struct EdidView {
    int quellin, manufacturerId, productId;
    std::uint32_t serialId;
    std::string manufacturer, productName, serialNumber;
    OvSize resolution;
    OvChromaticity chromaticity;
    OvScreenSize size;
    OvManufactureYear year;
    std::vector<std::uint8_t> bytes;

    explicit EdidView(OvEdidRef e)
        : quellin(OvIsEdidQuellinMonitor(e)),
          manufacturerId(OvGetEdidManufacturerId(e)),
          productId(OvGetEdidProductId(e)),
          serialId(OvGetEdidSerialId(e)),
          manufacturer(OvGetEdidManufacturer(e) ? OvGetEdidManufacturer(e) : "(null)"),
          productName(OvGetEdidProductName(e) ? OvGetEdidProductName(e) : "(null)"),
          serialNumber(OvGetEdidSerialNumber(e) ? OvGetEdidSerialNumber(e) : "(null)"),
          resolution(OvGetEdidPreferredResolution(e)),
          chromaticity(OvGetEdidChromaticity(e)),
          size(OvGetEdidScreenSize(e)),
          year(OvGetEdidManufactureYear(e)),
          bytes(std::size_t(OvGetEdidByteSize(e))) {
        if (!bytes.empty()) OvGetEdidByteData(e, bytes.data(), unsigned(bytes.size()));
    }
    bool operator==(const EdidView& o) const {
        return quellin == o.quellin && manufacturerId == o.manufacturerId && productId == o.productId &&
               serialId == o.serialId && manufacturer == o.manufacturer && productName == o.productName &&
               serialNumber == o.serialNumber && OvSizeEqual(resolution, o.resolution) &&
               std::memcmp(&chromaticity, &o.chromaticity, sizeof chromaticity) == 0 &&
               std::memcmp(&size, &o.size, sizeof size) == 0 && std::memcmp(&year, &o.year, sizeof year) == 0 &&
               bytes == o.bytes;
    }
};

// The largest EDID of the corpus, so that extension blocks are parsed too.
std::vector<std::uint8_t> largestCorpusEdid() {
    std::vector<std::uint8_t> best;
    for (const auto& file : corpus::files("bin"))
        if (std::filesystem::file_size(file) > best.size()) best = corpus::bytes(file);
    return best;
}

}  // namespace

TEST(AllocSweep, CreateEdidFromBytesGivesAWholeRecordOrNull) {
    const std::vector<std::vector<std::uint8_t>> inputs = {sweep::makeEdid("PROD", "SER"), largestCorpusEdid()};
    ASSERT_GT(inputs[1].size(), 128u) << "the corpus has an EDID with extension blocks";
    for (const auto& bytes : inputs) {
        SCOPED_TRACE("an EDID of " + std::to_string(bytes.size()) + " bytes");
        OvEdidRef whole = OvCreateEdidFromBytes(bytes.data(), int(bytes.size()));
        ASSERT_NE(whole, nullptr);
        const EdidView expected(whole);
        OvReleaseEdid(whole);
        OvEdidRef made = nullptr;
        const std::size_t allocations = sweepAllocations(
            [](SimMachine&) {}, [&](SimMachine&) { made = OvCreateEdidFromBytes(bytes.data(), int(bytes.size())); },
            [&](SimMachine&, bool failed) {
                if (!failed) {
                    ASSERT_NE(made, nullptr);
                }
                if (made) {
                    EXPECT_TRUE(EdidView(made) == expected) << "a partial record";
                }
                OvReleaseEdid(made);
            });
        report(bytes.size() == 128 ? "OvCreateEdidFromBytes (128 bytes)" : "OvCreateEdidFromBytes (largest corpus EDID)",
               allocations);
    }
}

namespace {

void sweepFindScreens(sweep::EdidSource source, const char* name) {
    std::vector<ScreenView> base;
    int screens = -1;
    const std::size_t allocations = sweepAllocations(
        [&](SimMachine& m) {
            sweep::buildRichMachine(m, source);
            OvReleaseScreens();
        },
        [&](SimMachine&) { screens = OvFindScreens(); },
        [&](SimMachine&, bool failed) {
            const std::vector<ScreenView> got = sweep::screensNow();
            if (!failed) {
                if (base.empty()) base = got;
                EXPECT_EQ(screens, 4);
                EXPECT_EQ(got, base);
                return;
            }
            // Out of memory: some screens may be missing, none is partial.
            EXPECT_EQ(screens, int(got.size())) << "the answer is the number of screens the manager holds";
            auto at = base.begin();
            for (const ScreenView& s : got) {
                at = std::find_if(at, base.end(), [&](const ScreenView& b) { return b.deviceId == s.deviceId; });
                ASSERT_NE(at, base.end()) << "a screen out of order or unknown: " << s;
                EXPECT_EQ(s.deviceName, at->deviceName);
                EXPECT_TRUE(OvRectEqual(s.bounds, at->bounds)) << s;
                EXPECT_TRUE(s.edid.empty() || s.edid == at->edid) << "a partial EDID: " << s;
                ++at;
            }
        });
    report(name, allocations);
}

}  // namespace

TEST(AllocSweep, FindScreensWithEdidsFromTheManagementService) {
    sweepFindScreens(sweep::EdidSource::wmi, "OvFindScreens (EDIDs from WMI)");
}

TEST(AllocSweep, FindScreensWithEdidsFromTheRegistry) {
    sweepFindScreens(sweep::EdidSource::registry, "OvFindScreens (EDIDs from the registry)");
}

namespace {

using sweep::buildProfileMachine;
constexpr const char* kSource = sweep::kProfileSource;
// The screen whose two monitors each run the whole sequence.
constexpr unsigned kTwoMonitors = 1;

}  // namespace

TEST(AllocSweep, ProfileFunctionsAnswerZeroOrTheirFullResult) {
    {
        int result = -1;
        unsigned int length = 0;
        char buffer[32];
        const std::size_t allocations = sweepAllocations(
            buildProfileMachine,
            [&](SimMachine&) {
                std::fill(std::begin(buffer), std::end(buffer), '#');
                length = sizeof buffer;
                result = OvGetScreenProfile(OvGetScreenAtIndex(kTwoMonitors), buffer, &length);
            },
            [&](SimMachine&, bool failed) {
                if (!failed || result == 1) {
                    EXPECT_EQ(result, 1);
                    EXPECT_STREQ(buffer, "old.icc");
                } else {
                    EXPECT_EQ(result, 0);
                    EXPECT_TRUE(std::all_of(std::begin(buffer), std::end(buffer), [](char c) { return c == '#'; }));
                }
                EXPECT_EQ(length, sizeof buffer);
            });
        report("OvGetScreenProfile", allocations);
    }
    for (const char* path : {kSource, static_cast<const char*>(nullptr)}) {
        int result = -1;
        const std::size_t allocations = sweepAllocations(
            buildProfileMachine, [&](SimMachine&) { result = OvSetScreenProfile(OvGetScreenAtIndex(kTwoMonitors), path); },
            [&](SimMachine& m, bool failed) {
                EXPECT_TRUE(m.color.hasFile(kSource)) << "the caller's profile file was deleted";
                if (!failed) EXPECT_EQ(result, 1);
                // Each of the screen's two monitors either took the new
                // profile (with a path) or lost its old one (without), or
                // kept the old one alone: never anything in between.
                const std::vector<std::string> old = {"old.icc"};
                const std::vector<std::string> replaced =
                    path ? std::vector<std::string>{"old.icc", "new.icc"} : std::vector<std::string>{};
                std::size_t done = 0;
                for (const auto& monitor : m.display.adapters[kTwoMonitors].monitors) {
                    const auto profiles = m.color.profilesOf(monitor.deviceId);
                    EXPECT_TRUE(profiles == old || profiles == replaced) << monitor.deviceId;
                    done += profiles == replaced;
                }
                if (path) {
                    // 1: at least one monitor took it (with memory to spare,
                    // both); 0: none of them.
                    EXPECT_EQ(result, done > 0 ? 1 : 0) << done << " monitor(s) took the profile";
                    if (!failed) EXPECT_EQ(done, 2u);
                    if (done > 0) {
                        EXPECT_TRUE(m.color.isInstalled("new.icc")) << "an association with a profile not installed";
                        EXPECT_TRUE(m.color.hasFile(m.color.installedPath("new.icc")))
                            << "an association with a profile whose copy is gone";
                    }
                } else if (done < 2) {
                    // 1: every monitor's profile is gone; memory short, 0,
                    // which may leave some of them.
                    EXPECT_EQ(result, 0) << "a success reported with a profile left";
                }
            });
        report(path ? "OvSetScreenProfile (path)" : "OvSetScreenProfile (null)", allocations);
    }
}
namespace {

using sweep::buildGammaMachine;

}  // namespace

TEST(AllocSweep, GammaFunctionsAnswerZeroOrTheirFullResult) {
    // The machine's ramp before any call (buildGammaMachine), and the words
    // that writing entry i = i / 255 gives with the full scale 65535.
    std::array<std::uint16_t, 768> before{};
    for (std::size_t i = 0; i < before.size(); ++i) before[i] = std::uint16_t((i % 256) * 200 + i / 256);
    std::array<std::uint16_t, 768> written{};
    for (std::size_t i = 0; i < written.size(); ++i) written[i] = std::uint16_t((i % 256) * 257);
    constexpr double kUntouched = -7.0;

    double ramp[3][256];
    const auto rampIs = [&](auto value) {
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 256; ++i)
                if (ramp[c][i] != value(c, i)) return false;
        return true;
    };
    struct Op {
        const char* name;
        std::function<void()> prepare;  // the caller's arrays before the call
        std::function<int()> run;
        // What the whole result is; a call that answers 0 must leave what
        // `unchanged` says.
        std::function<void(const std::array<std::uint16_t, 768>& now)> whole;
        std::function<void(const std::array<std::uint16_t, 768>& now)> unchanged;
    };
    const Op ops[] = {
        {"OvSupportsScreenGraphicsCardGamma", [] {},
         [] { return OvSupportsScreenGraphicsCardGamma(OvGetScreenAtIndex(0)); },
         [&](const auto& now) { EXPECT_EQ(now, before) << "the check writes back what it read"; },
         [&](const auto& now) { EXPECT_EQ(now, before); }},
        {"OvGetScreenGraphicsCardGamma",
         [&] {
             for (auto& channel : ramp) std::fill(std::begin(channel), std::end(channel), kUntouched);
         },
         [&] { return OvGetScreenGraphicsCardGamma(OvGetScreenAtIndex(0), ramp[0], ramp[1], ramp[2]); },
         [&](const auto& now) {
             EXPECT_EQ(now, before);
             EXPECT_TRUE(rampIs([&](int c, int i) { return before[std::size_t(c * 256 + i)] / 65535.0; }))
                 << "every entry is its word over the full scale";
         },
         [&](const auto& now) {
             EXPECT_EQ(now, before);
             EXPECT_TRUE(rampIs([&](int, int) { return kUntouched; })) << "a failed read fills nothing";
         }},
        {"OvSetScreenGraphicsCardGamma",
         [&] {
             for (auto& channel : ramp)
                 for (int i = 0; i < 256; ++i) channel[i] = i / 255.0;
         },
         [&] { return OvSetScreenGraphicsCardGamma(OvGetScreenAtIndex(0), ramp[0], ramp[1], ramp[2]); },
         [&](const auto& now) { EXPECT_EQ(now, written) << "the adapter holds the whole new ramp"; },
         [&](const auto& now) {
             EXPECT_TRUE(now == before || now == written) << "the adapter's ramp is the old one or the whole new one";
         }},
    };
    for (const Op& op : ops) {
        SCOPED_TRACE(op.name);
        int result = -1;
        const std::size_t allocations = sweepAllocations(
            buildGammaMachine,
            [&](SimMachine&) {
                op.prepare();
                result = op.run();
            },
            [&](SimMachine& m, bool failed) {
                const auto& now = m.gdi.gamma(sweep::kGammaDisplay).words;
                if (!failed) EXPECT_EQ(result, 1);
                if (result == 1) {
                    op.whole(now);
                } else {
                    ASSERT_EQ(result, 0) << "neither 0 nor 1";
                    op.unchanged(now);
                }
            });
        report(op.name, allocations);
    }
}

TEST(AllocSweep, CreatingTheManagerWithoutMemoryLeavesItAbsentOrWhole) {
    // Each function that creates the process-wide manager, failing every
    // allocation it makes: the zero value, and a manager that is either not
    // there or whole and empty; afterwards, a manager that enumerates every
    // screen and answers the same function, never a half-made one.
    struct Creator {
        const char* name;
        std::function<bool()> givesZero;
        std::function<bool()> answersTheScreens;  // after OvFindScreens
    };
    const Creator creators[] = {
        {"OvGetScreenCount", [] { return OvGetScreenCount() == 0; }, [] { return OvGetScreenCount() == 4; }},
        {"OvGetScreenAtIndex", [] { return OvGetScreenAtIndex(0) == nullptr; },
         [] {
             OvScreenRef first = OvGetScreenAtIndex(0);
             return first && OvGetWindowsScreenDeviceId(first) &&
                    std::strstr(OvGetWindowsScreenDeviceId(first), "AAA0001") != nullptr;
         }},
        {"OvGetScreenCountForPoint", [] { return OvGetScreenCountForPoint(OvPoint{0, 0}) == 0; },
         [] { return OvGetScreenCountForPoint(OvPoint{0, 0}) == 2; }},
        {"OvGetScreenForMonitor", [] { return OvGetScreenForMonitor("S0000", "PAAA0001") == nullptr; },
         [] { return OvGetScreenForMonitor("S0000", "PAAA0001") == OvGetScreenAtIndex(0); }},
    };
    for (const Creator& c : creators) {
        SCOPED_TRACE(c.name);
        bool zero = false;
        std::vector<ScreenView> base;
        const std::size_t allocations = sweepAllocations(
            [](SimMachine& m) {
                sweep::buildRichMachine(m, sweep::EdidSource::wmi);
                OvReleaseScreens();
                m.core.clearJournal();
            },
            [&](SimMachine&) { zero = c.givesZero(); },
            [&](SimMachine& m, bool failed) {
                EXPECT_TRUE(zero) << "the answer of an empty manager: only OvFindScreens enumerates";
                for (const auto& call : m.core.journal())
                    EXPECT_NE(call.name.rfind("EnumDisplay", 0), 0u) << "the creation enumerated: " << call.name;
                const OvScreenManager* made = screenManagerPointer();
                if (!failed) {
                    EXPECT_NE(made, nullptr) << "the function creates the manager";
                }
                if (made) {
                    EXPECT_TRUE(made->screens.empty()) << "a manager made but not enumerated holds no screens";
                }
                ASSERT_EQ(OvFindScreens(), 4) << "the manager enumerates afterwards";
                // Every screen by index, as a manager made with memory to spare gives them.
                const std::vector<ScreenView> screens = sweep::screensNow();
                if (base.empty()) base = screens;
                EXPECT_EQ(screens, base);
                EXPECT_EQ(OvGetScreenAtIndex(4), nullptr);
                EXPECT_TRUE(c.answersTheScreens()) << "the function answers from the enumerated screens";
            });
        report((std::string(c.name) + " (absent manager)").c_str(), allocations);
    }
}
