// The graphics card's gamma ramp of a screen: the support check made once
// per record, reading and writing with the full scale of the system's build,
// the conversion of values to words, and the version messages.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "windows/color.h"
#include "orvel2.h"
#include "platform/sim/sim_machine.h"
#include "windows/screen_win.h"
#include "screen_fixture.h"

using ov::sim::ScopedMachine;
using ov::sim::SimMachine;

namespace {

// Names the adapter and also keys its ramp in the simulated GDI, so the screens built here and the
// ramp the tests inspect refer to the same device.
const std::string kAdapter = "\\\\.\\DISPLAY1";

// Each test gets its own simulated machine with one adapter and one monitor. `use` is declared
// after `m` so that it is destroyed first, while the machine it refers to still exists.
struct Gamma : ::testing::Test {
    SimMachine m;
    ScopedMachine use{m};

    void SetUp() override {
        // The full scale outlives a single screen and a single test. Without this reset a test
        // would see the scale, and miss the version messages, of whichever test read it first.
        ov::testing::resetGammaMaxValue();
        auto a = screen_fixture::adapter(kAdapter, 0, 0, 1920, 1080, 5);
        ov::sim::SimMonitor monitor;
        monitor.deviceId = "MONITOR\\AAA0001\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\0000";
        a.monitors = {monitor};
        m.display.adapters = {a};
    }
    void TearDown() override {
        ov::testing::resetGammaMaxValue();
        EXPECT_EQ(screen_fixture::handlesLeftOpen(m), 0u) << "handles left open";
    }

    // Builds the record directly instead of through OvFindScreens, so the journal holds nothing
    // but the calls of the gamma functions and the tests can compare whole call lists. The test
    // owns the record.
    std::unique_ptr<OvScreenWin> makeScreen(const std::string& name = kAdapter) {
        return std::make_unique<OvScreenWin>(name, "", std::vector<std::string>{}, OvRect{0, 0, 1920, 1080}, 32,
                                             60.0, OvScale{1.0, 1.0}, OvScale{1.0, 1.0}, 0, nullptr);
    }
    // A reference to the live ramp: words set here are what the next read returns, and a
    // successful write shows up here. Words 0 to 255 are red, 256 to 511 green and 512 to 767
    // blue.
    ov::sim::SimGammaRamp& ramp() { return m.gdi.gamma(kAdapter); }

    // The level-1 messages received so far.
    std::vector<std::string> versionMessages() const {
        // Messages of other levels are dropped, so enumeration or error messages cannot disturb
        // the exact comparisons.
        std::vector<std::string> out;
        for (const auto& msg : m.loader.logMessages())
            if (msg.level == 1) out.push_back(msg.text);
        return out;
    }
};

// The handle is the record's own address, not a copy, so it is valid only as long as the
// unique_ptr keeps the record.
OvScreenRef handle(const std::unique_ptr<OvScreenWin>& s) { return reinterpret_cast<OvScreenRef>(s.get()); }

using Channel = std::vector<double>;
Channel filled(double v) { return Channel(256, v); }

}  // namespace

TEST_F(Gamma, SupportIsCheckedOncePerRecordAndWritesBackWhatItRead) {
    // Every word differs from the others and the largest, 767 x 80 = 61360, still fits 16 bits, so
    // a check that wrote back an identity or a shifted ramp would be noticed.
    for (int i = 0; i < 768; ++i) ramp().words[i] = static_cast<std::uint16_t>(i * 80);
    const auto before = ramp().words;
    auto screen = makeScreen();
    EXPECT_EQ(OvSupportsScreenGraphicsCardGamma(handle(screen)), 1);
    EXPECT_EQ(OvSupportsScreenGraphicsCardGamma(handle(screen)), 1);
    // The journal covers both queries above; one set of four calls means that the second answer
    // came from the record.
    EXPECT_EQ(m.core.callNames(),
              (std::vector<std::string>{"CreateDCA", "GetDeviceGammaRamp", "SetDeviceGammaRamp", "DeleteDC"}));
    EXPECT_EQ(ramp().words, before) << "the check leaves the ramp as it was";
    EXPECT_TRUE(screen->gammaChecked);

    auto next = makeScreen();
    EXPECT_EQ(OvSupportsScreenGraphicsCardGamma(handle(next)), 1);
    EXPECT_EQ(m.core.callCount("GetDeviceGammaRamp"), 2u) << "a new record checks again";
    EXPECT_TRUE(versionMessages().empty()) << "the check does not need the full scale";
}

TEST_F(Gamma, AFailedSupportCheckIsRememberedToo) {
    // `calls` is the whole journal after asking twice. It shows where the check stops: after a
    // failed CreateDCA there is nothing to release, while either later failure still ends in
    // DeleteDC.
    const struct {
        const char* what;
        void (*arrange)(SimMachine&);
        std::vector<std::string> calls;
    } cases[] = {
        {"no device context", [](SimMachine& mm) { mm.core.failAlways("CreateDCA"); }, {"CreateDCA"}},
        {"the ramp cannot be read", [](SimMachine& mm) { mm.gdi.gamma(kAdapter).readable = false; },
         {"CreateDCA", "GetDeviceGammaRamp", "DeleteDC"}},
        {"the ramp is not taken", [](SimMachine& mm) { mm.core.failAlways("SetDeviceGammaRamp"); },
         {"CreateDCA", "GetDeviceGammaRamp", "SetDeviceGammaRamp", "DeleteDC"}},
    };
    for (const auto& c : cases) {
        // A machine for each case, because the arranged failures last and the journal must start
        // empty. It takes over the fixture's adapters so that the screen's device exists there
        // too.
        SimMachine fresh;
        ScopedMachine useFresh(fresh);
        fresh.display.adapters = m.display.adapters;
        c.arrange(fresh);
        auto screen = makeScreen();
        EXPECT_EQ(OvSupportsScreenGraphicsCardGamma(handle(screen)), 0) << c.what;
        EXPECT_EQ(OvSupportsScreenGraphicsCardGamma(handle(screen)), 0) << c.what;
        EXPECT_EQ(fresh.core.callNames(), c.calls) << c.what << ": asked once";
        EXPECT_TRUE(screen->gammaChecked) << c.what;
        EXPECT_EQ(fresh.core.totalOpen(), 0u) << c.what;
    }
}

// The scale changes at build 22000: 65535 from there on, 65280 (255 x 256) below. An unreadable
// version gives the lower scale and no "Windows" message. Build 0x80000000 is compared as
// unsigned, hence the higher scale, but printed as signed, hence -2147483648.
TEST_F(Gamma, TheFullScaleFollowsTheBuildNumber) {
    const struct {
        const char* what;
        void (*arrange)(SimMachine&);
        double scale;
        std::vector<std::string> messages;
    } cases[] = {
        {"build 22000", [](SimMachine& mm) { mm.loader.setOsVersion(10, 0, 22000); }, 65535.0,
         {"Windows 10.0 build 22000", "Max value of graphics card gamma is 65535"}},
        {"build 21999", [](SimMachine& mm) { mm.loader.setOsVersion(10, 0, 21999); }, 65280.0,
         {"Windows 10.0 build 21999", "Max value of graphics card gamma is 65280"}},
        {"build 22631", [](SimMachine& mm) { mm.loader.setOsVersion(10, 0, 22631); }, 65535.0,
         {"Windows 10.0 build 22631", "Max value of graphics card gamma is 65535"}},
        {"an unsigned build", [](SimMachine& mm) { mm.loader.setOsVersion(6, 1, 0x80000000u); }, 65535.0,
         {"Windows 6.1 build -2147483648", "Max value of graphics card gamma is 65535"}},
        {"the version cannot be read", [](SimMachine& mm) { mm.loader.setOsVersionUnreadable(); }, 65280.0,
         {"Max value of graphics card gamma is 65280"}},
        {"no RtlGetVersion", [](SimMachine& mm) { mm.loader.addModule("ntdll.dll", {}, true); }, 65280.0,
         {"Max value of graphics card gamma is 65280"}},
        {"no ntdll.dll", [](SimMachine& mm) { mm.loader.removeModule("ntdll.dll"); }, 65280.0,
         {"Max value of graphics card gamma is 65280"}},
    };
    for (const auto& c : cases) {
        // Must come before each query; otherwise every case after the first would get the first
        // case's scale and no messages.
        ov::testing::resetGammaMaxValue();
        SimMachine fresh;
        ScopedMachine useFresh(fresh);
        c.arrange(fresh);
        EXPECT_EQ(getGammaMaxValue(), c.scale) << c.what;
        std::vector<std::string> messages;
        // Read from this case's machine; versionMessages() would look at the fixture's.
        for (const auto& msg : fresh.loader.logMessages())
            if (msg.level == 1) messages.push_back(msg.text);
        EXPECT_EQ(messages, c.messages) << c.what;
    }
}

TEST_F(Gamma, TheFullScaleIsFixedAtTheFirstRampAccessWithADeviceContext) {
    auto screen = makeScreen();
    Channel red(256), green(256), blue(256);
    // Only the first CreateDCA fails, so the same screen can be read again below. The failed
    // attempt must leave the scale undecided.
    m.core.failNth("CreateDCA", 1);
    EXPECT_EQ(OvGetScreenGraphicsCardGamma(handle(screen), red.data(), green.data(), blue.data()), 0);
    EXPECT_EQ(m.core.callCount("GetModuleHandleA"), 0u) << "no device context, no version";
    EXPECT_TRUE(versionMessages().empty());

    EXPECT_EQ(OvGetScreenGraphicsCardGamma(handle(screen), red.data(), green.data(), blue.data()), 1);
    EXPECT_EQ(versionMessages(), (std::vector<std::string>{"Windows 10.0 build 19045",
                                                           "Max value of graphics card gamma is 65280"}));

    // The system now reports a build that would give 65535. Writing 1.0 must still store 65280,
    // since the scale was settled by the successful read above.
    m.loader.setOsVersion(10, 0, 22631);
    const Channel one = filled(1.0);
    EXPECT_EQ(OvSetScreenGraphicsCardGamma(handle(screen), one.data(), one.data(), one.data()), 1);
    EXPECT_EQ(OvGetScreenGraphicsCardGamma(handle(screen), red.data(), green.data(), blue.data()), 1);
    EXPECT_EQ(ramp().words[0], 65280) << "the scale of the first access stays";
    EXPECT_EQ(m.core.callCount("GetModuleHandleA"), 1u) << "the version is read once";
    EXPECT_EQ(versionMessages().size(), 2u) << "the messages are sent once";
}

// With steps 257 and 256 the last red word is 65535 and 65280, the full scale of each build. Entry
// i is then i x step / (255 x step), the same quotient as i / 255, so the doubles can be compared
// exactly.
TEST_F(Gamma, ReadingDividesEachChannelByTheFullScale) {
    const struct {
        std::uint32_t build;
        int step;  // word i of red is i x step
    } cases[] = {{22000, 257}, {19045, 256}};
    for (const auto& c : cases) {
        ov::testing::resetGammaMaxValue();
        m.loader.setOsVersion(10, 0, c.build);
        for (int i = 0; i < 256; ++i) {
            ramp().words[i] = static_cast<std::uint16_t>(i * c.step);
            // Green falls while red rises and blue climbs at half the rate, so swapped channels or
            // a wrong offset would show. Blue is halved in integers: at step 257 entry 1 holds
            // 128, not 128.5.
            ramp().words[256 + i] = static_cast<std::uint16_t>((255 - i) * c.step);
            ramp().words[512 + i] = static_cast<std::uint16_t>(i * c.step / 2);
        }
        auto screen = makeScreen();
        Channel red(256, -1), green(256, -1), blue(256, -1);
        ASSERT_EQ(OvGetScreenGraphicsCardGamma(handle(screen), red.data(), green.data(), blue.data()), 1);
        const double scale = 255.0 * c.step;
        for (int i = 0; i < 256; ++i) {
            EXPECT_EQ(red[i], i / 255.0) << c.build << " red " << i;
            EXPECT_EQ(green[i], (255 - i) / 255.0) << c.build << " green " << i;
            EXPECT_EQ(blue[i], (i * c.step / 2) / scale) << c.build << " blue " << i;
        }
        EXPECT_EQ(red[255], 1.0);
    }
}

TEST_F(Gamma, ReadingSkipsNullChannels) {
    auto screen = makeScreen();
    Channel red(256, -1), green(256, -1), blue(256, -1);
    ASSERT_EQ(OvGetScreenGraphicsCardGamma(handle(screen), red.data(), nullptr, blue.data()), 1);
    // The untouched ramp holds i x 257 and the default build scales by 65280, so entry 128 is
    // 32896 / 65280, about 0.504. Entry 255 would read slightly above 1, as reading does not
    // clamp.
    EXPECT_EQ(red[128], 128 * 257 / 65280.0);
    EXPECT_EQ(blue[128], 128 * 257 / 65280.0);
    EXPECT_EQ(green, Channel(256, -1));

    m.core.clearJournal();
    // With no channel wanted the ramp is still fetched, so the result tells whether it can be
    // read.
    EXPECT_EQ(OvGetScreenGraphicsCardGamma(handle(screen), nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(m.core.callNames(), (std::vector<std::string>{"CreateDCA", "GetDeviceGammaRamp", "DeleteDC"}));

    ramp().readable = false;
    EXPECT_EQ(OvGetScreenGraphicsCardGamma(handle(screen), red.data(), green.data(), blue.data()), 0);
    EXPECT_EQ(green, Channel(256, -1));
}

// The word is M x v + 0.5 cut toward zero to a 32-bit integer, of which the low 16 bits are kept.
// For 1.5 at 65535 that is 98303, less 65536 gives 32767; for -1.0 it is -65534, which wraps to 2.
// Beyond the integer's range, and for NaN, the word is 0: 32768 x 65535 = 2147450880 still fits,
// 32769 x 65535 does not.
TEST_F(Gamma, WritingRoundsWithoutClampingAndDefinesEveryValue) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        std::uint32_t build;
        double value;
        std::uint16_t word;
    } cases[] = {
        {22000, 1.0, 65535},   {22000, 0.0, 0},         {22000, 0.5, 32768},     {22000, 1.5, 32767},
        {22000, 2.0, 65534},   {22000, -1.0, 2},        {22000, -0.00002, 0},    // toward zero, not down
        {22000, 5 / 255.0 * 0.9, 1157},  // M x v is 1156.5 in doubles, a hair less exactly: every build alike
        {22000, 30000.0, 35536}, {22000, 32768.0, 32768}, {22000, -32768.0, 32769},  // inside the int range
        {22000, 32769.0, 0},   {22000, -32769.0, 0},    {22000, 1e300, 0},       // outside it
        {22000, nan, 0},       {22000, inf, 0},         {22000, -inf, 0},
        {19045, 1.0, 65280},   {19045, 0.5, 32640},     {19045, 0.0, 0},
    };
    for (const auto& c : cases) {
        // The table changes builds, so the scale has to be forgotten before each write.
        ov::testing::resetGammaMaxValue();
        m.loader.setOsVersion(10, 0, c.build);
        auto screen = makeScreen();
        // Green and blue hold ordinary values in every case, which shows that an extreme red value
        // does not affect the other channels.
        const Channel red = filled(c.value), green = filled(0.25), blue = filled(0.75);
        ASSERT_EQ(OvSetScreenGraphicsCardGamma(handle(screen), red.data(), green.data(), blue.data()), 1);
        // 0.25 and 0.75 of the full scale are 16383.75 and 49151.25 at 65535,
        // 16320 and 48960 at 65280: plus a half, cut toward zero.
        const std::uint16_t quarter = c.build >= 22000 ? 16384 : 16320;
        const std::uint16_t threeQuarters = c.build >= 22000 ? 49151 : 48960;
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(ramp().words[i], c.word) << c.build << " value " << c.value << " entry " << i;
            ASSERT_EQ(ramp().words[256 + i], quarter) << c.build << " green entry " << i;
            ASSERT_EQ(ramp().words[512 + i], threeQuarters) << c.build << " blue entry " << i;
        }
    }
}

TEST_F(Gamma, AnIdentityRampWrittenReadsBack) {
    // The build matters: at 65535 entry i becomes i x 257, the words of a default ramp, while at
    // 65280 it would become i x 256.
    m.loader.setOsVersion(10, 0, 22000);
    auto screen = makeScreen();
    Channel identity(256), red(256), green(256), blue(256);
    for (int i = 0; i < 256; ++i) identity[i] = i / 255.0;
    // Cleared first, because the ramp starts out as the identity and the comparison would
    // otherwise hold without any write.
    ramp().words.fill(0);
    ASSERT_EQ(OvSetScreenGraphicsCardGamma(handle(screen), identity.data(), identity.data(), identity.data()), 1);
    EXPECT_EQ(ramp().words, ov::sim::SimGammaRamp().words);
    ASSERT_EQ(OvGetScreenGraphicsCardGamma(handle(screen), red.data(), green.data(), blue.data()), 1);
    EXPECT_EQ(red, identity);
    EXPECT_EQ(blue, identity);
}

TEST_F(Gamma, ARefusedRampIsReportedAndTheDeviceContextReleased) {
    auto screen = makeScreen();
    // Makes the simulated card turn down falling ramps, so the failure comes from the ramp's
    // content, after the device context was opened.
    ramp().refuseDecreasing = true;
    const auto before = ramp().words;
    Channel inverted(256);
    for (int i = 0; i < 256; ++i) inverted[i] = (255 - i) / 255.0;
    EXPECT_EQ(OvSetScreenGraphicsCardGamma(handle(screen), inverted.data(), inverted.data(), inverted.data()), 0);
    EXPECT_EQ(ramp().words, before);
    EXPECT_EQ(m.core.callCount("DeleteDC"), 1u);

    m.core.failAlways("CreateDCA");
    EXPECT_EQ(OvSetScreenGraphicsCardGamma(handle(screen), inverted.data(), inverted.data(), inverted.data()), 0);
    // Still the one call from the refused write: without a device context the ramp is never handed
    // over.
    EXPECT_EQ(m.core.callCount("SetDeviceGammaRamp"), 1u);
}

// ---- The real system under Wine ---------------------------------------------
#ifdef _WIN32

#include <cstdlib>

#include "screen/screen_manager.h"
#include "wine_scenario.h"

namespace {

// No simulated machine is installed here; the calls reach the system itself. Screens and full
// scale are dropped before and after, so each test enumerates and reads the version afresh.
struct WineGamma : ::testing::Test {
    void SetUp() override {
        ov::testing::resetGammaMaxValue();
        OvReleaseScreens();
    }
    void TearDown() override {
        OvReleaseScreens();
        ov::testing::resetGammaMaxValue();
    }
};

}  // namespace

TEST_F(WineGamma, TheDummyDriverTakesRampsWithEightBitPrecision) {
    if (!inScenario("gamma-xorg")) GTEST_SKIP() << "runs in the Wine scenario 'gamma-xorg'";
    ASSERT_GE(OvFindScreens(), 1);
    OvScreenRef s = OvGetScreenAtIndex(0);
    EXPECT_EQ(OvSupportsScreenGraphicsCardGamma(s), 1);
    // A fresh prefix reports a build before 22000.
    constexpr double scale = 65280.0;

    Channel red(256), green(256), blue(256);
    ASSERT_EQ(OvGetScreenGraphicsCardGamma(s, red.data(), green.data(), blue.data()), 1);
    EXPECT_EQ(getGammaMaxValue(), scale) << "the full scale the first read fixed";
    // The card's identity is i x 257 while the scale is 65280, so the last entry reads 65535 /
    // 65280, about 1.004.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(red[i], i * 257 / scale) << "identity at " << i;
    EXPECT_EQ(green, red);
    EXPECT_EQ(blue, red);

    Channel curve(256);
    // Entry 128 shows the loss of precision: about 0.731 is written as 47722, whose high byte is
    // 186, and comes back as 186 x 257 = 47802, about 0.732.
    for (int i = 0; i < 256; ++i) curve[i] = std::pow(i / 255.0, 1 / 2.2);
    ASSERT_EQ(OvSetScreenGraphicsCardGamma(s, curve.data(), curve.data(), curve.data()), 1);
    ASSERT_EQ(OvGetScreenGraphicsCardGamma(s, red.data(), nullptr, blue.data()), 1);
    // The card keeps the high byte of each word written and reads it back as
    // that byte x 257: the words 5259, 18545, 34825, 47722, 58455, 65164
    // and 65280 of the curve come back as 20, 72, 136, 186, 228, 254 and 255.
    const struct {
        int entry;
        unsigned highByte;
    } kept[] = {{1, 20}, {16, 72}, {64, 136}, {128, 186}, {200, 228}, {254, 254}, {255, 255}};
    for (const auto& k : kept) EXPECT_EQ(red[k.entry], k.highByte * 257 / scale) << "entry " << k.entry;
    for (int i = 0; i < 256; ++i) EXPECT_EQ(blue[i], red[i]) << "entry " << i;

    Channel inverted(256), identity(256);
    for (int i = 0; i < 256; ++i) {
        inverted[i] = (255 - i) * 257 / scale;
        // Values above 1 are intended at the top end. Each entry becomes the word i x 257 again,
        // whose high byte is i, so this ramp survives the card's eight bits and reads back
        // exactly.
        identity[i] = i * 257 / scale;
    }
    EXPECT_EQ(OvSetScreenGraphicsCardGamma(s, inverted.data(), inverted.data(), inverted.data()), 0)
        << "the driver refuses an inverted ramp";
    EXPECT_EQ(OvSetScreenGraphicsCardGamma(s, identity.data(), identity.data(), identity.data()), 1);
    ASSERT_EQ(OvGetScreenGraphicsCardGamma(s, red.data(), nullptr, nullptr), 1);
    EXPECT_EQ(red, identity);
}

TEST_F(WineGamma, XvfbHasNoRamp) {
    if (!inScenario("gamma-xvfb")) GTEST_SKIP() << "runs in the Wine scenario 'gamma-xvfb'";
    ASSERT_GE(OvFindScreens(), 1);
    OvScreenRef s = OvGetScreenAtIndex(0);
    EXPECT_EQ(OvSupportsScreenGraphicsCardGamma(s), 0);
    Channel red(256, -1);
    EXPECT_EQ(OvGetScreenGraphicsCardGamma(s, red.data(), nullptr, nullptr), 0);
    // A failed read leaves the caller's array as it was.
    EXPECT_EQ(red, Channel(256, -1));
    const Channel half = filled(0.5);
    EXPECT_EQ(OvSetScreenGraphicsCardGamma(s, half.data(), half.data(), half.data()), 0);
}

TEST_F(WineGamma, TheBuildNumberOfTheSystemSelectsTheFullScale) {
    // Needs no screen, since the scale depends on the version alone. The 0 is never compared:
    // outside both scenarios the test is skipped and returns.
    double expected = 0;
    if (inScenario("gamma-build-22631")) expected = 65535.0;
    else if (inScenario("gamma-build-19045")) expected = 65280.0;
    else GTEST_SKIP() << "runs in the Wine scenarios 'gamma-build-22631' and 'gamma-build-19045'";
    EXPECT_EQ(getGammaMaxValue(), expected);
}

#endif  // _WIN32
