// The X11 screen logic against a fake X server standing in for the XCB
// layer: the branches a real server cannot be made to take on request (an
// output gone between two requests, the server dying midway through an
// enumeration, odd ramp sizes, requests smaller than a profile). The real
// servers are met in tests/x11/.
#if !defined(_WIN32)
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "edid_bytes.h"
#include "orvel2.h"
#include "platform/sim/sim_machine.h"
#include "platform/system.h"
#include "x11/screen_x11.h"

namespace {

namespace p = ov::platform;
using Bytes = std::vector<std::uint8_t>;

struct FakeOutput {
    p::XId id;
    std::string name;
    std::uint8_t connection = p::kXRandrConnected;
    p::XId crtc = p::kXNone;
    Bytes edid;
};

class FakeX11 final : public p::X11Api {
public:
    static constexpr p::XConnection kConnection = 0x5151;
    static constexpr p::XId kRoot = 0x100;
    static constexpr p::XId kEdidAtom = 0x200;

    // The server's state.
    bool xcbMissing = false;  // no libxcb: connect answers 0
    bool alive = true;
    std::vector<FakeOutput> outputs;
    std::map<p::XId, p::XRandrCrtcInfo> crtcs;
    std::vector<p::XRandrMode> modes;
    p::XId primary = p::kXNone;
    std::set<p::XId> vanished;        // outputs whose info gets an error
    int dieAtOutputInfo = -1;         // the server goes away at this call
    std::map<p::XId, p::XRandrGamma> gamma;
    std::uint32_t maxRequest = 65535;
    int failChangeAt = -1;            // the n-th property change gets an error

    // What the library did.
    int connects = 0, disconnects = 0, outputInfoCalls = 0, changes = 0;
    std::map<p::XId, Bytes> rootProperties;
    std::map<std::string, p::XId> atoms{{"EDID", kEdidAtom}};

    p::XConnection connect(const char*, int* screen) override {
        if (xcbMissing) return 0;
        ++connects;
        if (screen) *screen = 0;
        return kConnection;
    }
    int connectionHasError(p::XConnection) override { return alive ? 0 : 1; }
    void disconnect(p::XConnection) override { ++disconnects; }
    bool setupScreen(p::XConnection, int screen, p::XScreenSetup& result) override {
        if (!alive || screen != 0) return false;
        result.root = kRoot;
        result.rootDepth = 24;
        result.pixmapFormats = {{1, 1}, {24, 32}, {32, 32}};
        return true;
    }
    std::uint32_t maximumRequestLength(p::XConnection) override { return maxRequest; }
    bool internAtom(p::XConnection, bool onlyIfExists, const char* name, p::XId* atom) override {
        if (!alive) return false;
        auto it = atoms.find(name);
        if (it == atoms.end()) {
            if (onlyIfExists) {
                *atom = p::kXNone;
                return true;
            }
            it = atoms.emplace(name, 0x300 + static_cast<p::XId>(atoms.size())).first;
        }
        *atom = it->second;
        return true;
    }
    bool getProperty(p::XConnection, bool, p::XId window, p::XId property, p::XId, std::uint32_t longOffset,
                     std::uint32_t longLength, p::XProperty& result) override {
        if (!alive) return false;
        const auto it = window == kRoot ? rootProperties.find(property) : rootProperties.end();
        if (it == rootProperties.end()) {
            result = p::XProperty{};
            return true;
        }
        piece(it->second, longOffset, longLength, result);
        return true;
    }
    bool changeProperty(p::XConnection, std::uint8_t mode, p::XId window, p::XId property, p::XId, std::uint8_t,
                        std::uint32_t dataLength, const void* data) override {
        if (!alive || window != kRoot || changes++ == failChangeAt) return false;
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        Bytes& value = rootProperties[property];
        if (mode == p::kXPropModeReplace) value.clear();
        value.insert(value.end(), bytes, bytes + dataLength);
        return true;
    }
    bool deleteProperty(p::XConnection, p::XId, p::XId property) override {
        if (!alive) return false;
        rootProperties.erase(property);
        return true;
    }
    bool randrExtension(p::XConnection, p::XExtension& result) override {
        if (!alive) return false;
        result = p::XExtension{true, 140, 89, 147};
        return true;
    }
    bool randrQueryVersion(p::XConnection, std::uint32_t, std::uint32_t, std::uint32_t* major,
                           std::uint32_t* minor) override {
        *major = 1;
        *minor = 6;
        return alive;
    }
    bool randrGetScreenResourcesCurrent(p::XConnection, p::XId, p::XRandrScreenResources& result) override {
        if (!alive) return false;
        result = p::XRandrScreenResources{};
        for (const auto& o : outputs) result.outputs.push_back(o.id);
        result.modes = modes;
        return true;
    }
    bool randrGetOutputPrimary(p::XConnection, p::XId, p::XId* output) override {
        *output = primary;
        return alive;
    }
    bool randrGetOutputInfo(p::XConnection, p::XId output, std::uint32_t, p::XRandrOutputInfo& result) override {
        if (outputInfoCalls++ == dieAtOutputInfo) alive = false;
        if (!alive || vanished.count(output)) return false;
        for (const auto& o : outputs)
            if (o.id == output) {
                result.connection = o.connection;
                result.crtc = o.crtc;
                result.name = o.name;
                return true;
            }
        return false;
    }
    bool randrGetCrtcInfo(p::XConnection, p::XId crtc, std::uint32_t, p::XRandrCrtcInfo& result) override {
        if (!alive || !crtcs.count(crtc)) return false;
        result = crtcs[crtc];
        return true;
    }
    bool randrGetOutputProperty(p::XConnection, p::XId output, p::XId property, p::XId, std::uint32_t longOffset,
                                std::uint32_t longLength, bool, bool, p::XProperty& result) override {
        if (!alive) return false;
        result = p::XProperty{};
        for (const auto& o : outputs)
            if (o.id == output && property == kEdidAtom && !o.edid.empty()) piece(o.edid, longOffset, longLength, result);
        return true;
    }
    bool randrGetCrtcGammaSize(p::XConnection, p::XId crtc, std::uint16_t* size) override {
        *size = static_cast<std::uint16_t>(gamma.count(crtc) ? gamma[crtc].red.size() : 0);
        return alive;
    }
    bool randrGetCrtcGamma(p::XConnection, p::XId crtc, p::XRandrGamma& result) override {
        if (!alive) return false;
        result = gamma.count(crtc) ? gamma[crtc] : p::XRandrGamma{};
        return true;
    }
    bool randrSetCrtcGamma(p::XConnection, p::XId crtc, std::uint16_t size, const std::uint16_t* red,
                           const std::uint16_t* green, const std::uint16_t* blue) override {
        if (!alive || !gamma.count(crtc) || gamma[crtc].red.size() != size) return false;
        gamma[crtc] = p::XRandrGamma{{red, red + size}, {green, green + size}, {blue, blue + size}};
        return true;
    }

private:
    // What a server answers for a read of a property at an offset: format 8.
    static void piece(const Bytes& value, std::uint32_t longOffset, std::uint32_t longLength, p::XProperty& result) {
        const std::size_t start = std::min<std::size_t>(value.size(), std::size_t{longOffset} * 4);
        const std::size_t n = std::min<std::size_t>(value.size() - start, std::size_t{longLength} * 4);
        result.type = p::kXAtomCardinal;
        result.format = 8;
        result.value.assign(value.begin() + static_cast<long>(start), value.begin() + static_cast<long>(start + n));
        result.bytesAfter = static_cast<std::uint32_t>(value.size() - start - n);
    }
};

// The fake installed as the X server of an otherwise empty system.
class X11Logic : public testing::Test {
protected:
    void SetUp() override {
        OvReleaseScreens();
        system_ = machine_.system();
        system_.x11 = &x;
        p::installSystem(&system_);
    }
    void TearDown() override {
        OvReleaseScreens();
        p::installSystem(nullptr);
    }
    // An output driving its own CRTC at (x, y) with a 60 Hz mode.
    void addScreen(p::XId id, const std::string& name, std::int16_t left, std::int16_t top, std::uint16_t width,
                   std::uint16_t height) {
        const p::XId crtc = 0x40 + id, mode = 0x80 + id;
        x.outputs.push_back(FakeOutput{id, name, p::kXRandrConnected, crtc, {}});
        p::XRandrCrtcInfo info;
        info.x = left;
        info.y = top;
        info.width = width;
        info.height = height;
        info.mode = mode;
        info.rotation = p::kXRandrRotate0;
        x.crtcs[crtc] = info;
        x.modes.push_back(p::XRandrMode{mode, width, height, 60u * 1000u * 1000u, 1000, 1000, 0});
    }
    static std::vector<std::string> names() {
        std::vector<std::string> list;
        for (int i = 0; i < OvGetScreenCount(); ++i)
            list.push_back(OvGetX11ScreenDisplayName(OvGetScreenAtIndex(static_cast<unsigned>(i))));
        return list;
    }

    FakeX11 x;
    ov::sim::SimMachine machine_;
    p::System system_{};
};

TEST_F(X11Logic, OnlyConnectedOutputsThatDriveACrtcWithAModeAreScreens) {
    addScreen(1, "A", 0, 0, 800, 600);
    x.outputs.push_back(FakeOutput{2, "disconnected", 1, 0x41, {}});
    x.outputs.push_back(FakeOutput{3, "no-crtc", p::kXRandrConnected, p::kXNone, {}});
    addScreen(4, "crtc-off", 800, 0, 800, 600);
    x.crtcs[0x44].mode = p::kXNone;
    addScreen(5, "E", 1600, 0, 1024, 768);
    EXPECT_EQ(OvFindScreens(), 2);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "E"}));
    EXPECT_EQ(OvGetScreenColorDepth(OvGetScreenAtIndex(0)), 32) << "bits per pixel of depth 24";
    EXPECT_DOUBLE_EQ(OvGetScreenRefreshRate(OvGetScreenAtIndex(1)), 60.0);
}

TEST_F(X11Logic, WithoutXcbThereAreNoScreensAndNothingToGiveBack) {
    addScreen(1, "A", 0, 0, 800, 600);
    x.xcbMissing = true;
    EXPECT_EQ(OvFindScreens(), 0);
    EXPECT_EQ(OvGetX11ScreenEventBase(), 0);
    EXPECT_FALSE(ovX11DisplayAvailable());
    OvReleaseScreens();
    EXPECT_EQ(x.disconnects, 0);
    x.xcbMissing = false;
    EXPECT_TRUE(ovX11DisplayAvailable());
    EXPECT_EQ(OvFindScreens(), 1);
}

TEST_F(X11Logic, APrimaryThatIsNoScreenLeavesItToTheScreenAtTheOrigin) {
    addScreen(1, "right", 800, 0, 800, 600);
    addScreen(2, "left", 0, 0, 800, 600);
    x.outputs.push_back(FakeOutput{3, "off", 1, p::kXNone, {}});
    for (const p::XId primary : {p::XId{3}, p::kXNone}) {
        x.primary = primary;
        ASSERT_EQ(OvFindScreens(), 2);
        EXPECT_EQ(OvIsScreenPrimary(OvGetScreenAtIndex(0)), 0) << primary;
        EXPECT_EQ(OvIsScreenPrimary(OvGetScreenAtIndex(1)), 1) << primary;
    }
    x.primary = 1;
    ASSERT_EQ(OvFindScreens(), 2);
    EXPECT_EQ(OvIsScreenPrimary(OvGetScreenAtIndex(0)), 1);
    EXPECT_EQ(OvIsScreenPrimary(OvGetScreenAtIndex(1)), 0) << "a named primary overrides the origin";
}

TEST_F(X11Logic, AnOutputGoneMidwayIsLeftOutButAServerGoneEmptiesTheList) {
    addScreen(1, "A", 0, 0, 800, 600);
    addScreen(2, "B", 800, 0, 800, 600);
    addScreen(3, "C", 1600, 0, 800, 600);
    x.vanished = {2};
    EXPECT_EQ(OvFindScreens(), 2);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "C"}));

    // The server dies while the third output is asked for.
    x.vanished.clear();
    x.outputInfoCalls = 0;
    x.dieAtOutputInfo = 2;
    EXPECT_EQ(OvFindScreens(), 0) << "no list cut short";
    EXPECT_EQ(OvGetX11ScreenEventBase(), 0);
    // Back again: the next enumeration connects anew.
    x.alive = true;
    x.dieAtOutputInfo = -1;
    const int before = x.connects;
    EXPECT_EQ(OvFindScreens(), 3);
    EXPECT_EQ(x.connects, before + 1);
    EXPECT_EQ(OvGetX11ScreenEventBase(), 89);
    OvReleaseScreens();
    EXPECT_EQ(x.disconnects, x.connects) << "every connection is given back";
}

TEST_F(X11Logic, EdidsAreParsedAndBytesThatAreNoEdidGiveNone) {
    addScreen(1, "good", 0, 0, 800, 600);
    addScreen(2, "bad", 800, 0, 800, 600);
    x.outputs[0].edid = edid_bytes::makeEdid("X11 MONITOR", "SN-1");
    x.outputs[1].edid = x.outputs[0].edid;
    x.outputs[1].edid[0] = 0x01;  // header broken
    ASSERT_EQ(OvFindScreens(), 2);
    OvEdidRef edid = OvGetScreenEdid(OvGetScreenAtIndex(0));
    ASSERT_NE(edid, nullptr);
    EXPECT_STREQ(OvGetEdidProductName(edid), "X11 MONITOR");
    EXPECT_EQ(OvGetScreenEdid(OvGetScreenAtIndex(1)), nullptr);
}

// Ramps of sizes other than 256 are resampled linearly both ways.
TEST_F(X11Logic, RampsAreResampledToAndFromTheCrtcSize) {
    addScreen(1, "A", 0, 0, 800, 600);
    std::vector<double> linear(256), wild(256);
    for (int i = 0; i < 256; ++i) linear[i] = i / 255.0;
    for (const std::size_t size : {std::size_t{1024}, std::size_t{16}, std::size_t{2}}) {
        SCOPED_TRACE(size);
        x.gamma[0x41] = p::XRandrGamma{std::vector<std::uint16_t>(size), std::vector<std::uint16_t>(size),
                                       std::vector<std::uint16_t>(size)};
        ASSERT_EQ(OvFindScreens(), 1);
        OvScreenRef s = OvGetScreenAtIndex(0);
        ASSERT_EQ(OvSupportsScreenGraphicsCardGamma(s), 1);
        ASSERT_EQ(OvSetScreenGraphicsCardGamma(s, linear.data(), linear.data(), linear.data()), 1);
        // The CRTC's entries lie on the same line, in words of 65535.
        const auto& red = x.gamma[0x41].red;
        for (std::size_t j = 0; j < size; ++j)
            ASSERT_EQ(red[j], std::lround(65535.0 * static_cast<double>(j) / static_cast<double>(size - 1))) << j;
        std::vector<double> back(256);
        ASSERT_EQ(OvGetScreenGraphicsCardGamma(s, back.data(), nullptr, nullptr), 1);
        for (int i = 0; i < 256; ++i) ASSERT_NEAR(back[i], linear[i], 1.0 / 65535) << i;
    }
    // Out of range is clamped, NaN is 0.
    x.gamma[0x41] = p::XRandrGamma{std::vector<std::uint16_t>(256), std::vector<std::uint16_t>(256),
                                   std::vector<std::uint16_t>(256)};
    for (int i = 0; i < 256; ++i) wild[i] = i % 3 == 0 ? -0.5 : i % 3 == 1 ? 7.0 : std::numeric_limits<double>::quiet_NaN();
    ASSERT_EQ(OvSetScreenGraphicsCardGamma(OvGetScreenAtIndex(0), wild.data(), linear.data(), linear.data()), 1);
    EXPECT_EQ(x.gamma[0x41].red[0], 0);
    EXPECT_EQ(x.gamma[0x41].red[1], 65535);
    EXPECT_EQ(x.gamma[0x41].red[2], 0);
    // No ramp at all.
    x.gamma.clear();
    EXPECT_EQ(OvSupportsScreenGraphicsCardGamma(OvGetScreenAtIndex(0)), 0);
    EXPECT_EQ(OvSetScreenGraphicsCardGamma(OvGetScreenAtIndex(0), linear.data(), linear.data(), linear.data()), 0);
}

// An ICC-shaped file of `size` bytes in the test's temporary folder.
std::string profileFile(std::size_t size, std::uint8_t fill) {
    Bytes bytes(size, fill);
    bytes[0] = static_cast<std::uint8_t>(size >> 24);
    bytes[1] = static_cast<std::uint8_t>(size >> 16);
    bytes[2] = static_cast<std::uint8_t>(size >> 8);
    bytes[3] = static_cast<std::uint8_t>(size);
    bytes[36] = 'a';
    bytes[37] = 'c';
    bytes[38] = 's';
    bytes[39] = 'p';
    const std::string path = testing::TempDir() + "x11-profile-" + std::to_string(size) + ".icc";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

TEST_F(X11Logic, AProfileLargerThanARequestGoesInPiecesAndOneCutShortIsRemoved) {
    addScreen(1, "A", 0, 0, 800, 600);
    addScreen(2, "B", 800, 0, 800, 600);
    x.maxRequest = 1100;  // 4,400 bytes a request
    const std::string path = profileFile(10000, 0x5A);
    ASSERT_EQ(OvFindScreens(), 2);
    ASSERT_EQ(OvSetScreenProfile(OvGetScreenAtIndex(1), path.c_str()), 1);
    const p::XId atom = x.atoms.at("_ICC_PROFILE_1");
    EXPECT_EQ(x.rootProperties[atom].size(), 10000u);
    EXPECT_GE(x.changes, 4) << "three pieces and the version";
    EXPECT_EQ(x.rootProperties[x.atoms.at("_ICC_PROFILE_IN_X_VERSION")], (Bytes{4}));
    EXPECT_EQ(x.atoms.count("_ICC_PROFILE"), 0u) << "the first screen's property is untouched";

    const std::string other = profileFile(9000, 0x33);
    x.changes = 0;
    x.failChangeAt = 1;  // the second piece
    EXPECT_EQ(OvSetScreenProfile(OvGetScreenAtIndex(1), other.c_str()), 0);
    EXPECT_EQ(x.rootProperties.count(atom), 0u) << "half a profile is left behind";
}

TEST(X11Values, RefreshRatesCountInterlacedAndDoubleScannedLines) {
    struct Case {
        std::uint32_t flags;
        std::uint16_t htotal, vtotal;
        double rate;
    } cases[] = {
        {0, 2200, 1125, 60.0},
        {p::kXRandrModeInterlace, 2200, 1125, 120.0},
        {p::kXRandrModeDoubleScan, 2200, 1125, 30.0},
        {p::kXRandrModeInterlace | p::kXRandrModeDoubleScan, 2200, 1125, 60.0},
        {0, 0, 1125, 0.0},
        {0, 2200, 0, 0.0},
    };
    for (const Case& c : cases) {
        const p::XRandrMode mode{1, 1920, 1080, 148500000, c.htotal, c.vtotal, c.flags};
        EXPECT_DOUBLE_EQ(ovX11RefreshRate(mode), c.rate) << c.flags << " " << c.htotal << "x" << c.vtotal;
    }
}

TEST(X11Values, RotationsIgnoreReflections) {
    const std::pair<std::uint16_t, int> cases[] = {{1, 0}, {2, 90}, {4, 180}, {8, 270}, {2 | 16, 90}, {8 | 32, 270}, {0, 0}};
    for (const auto& [bits, degrees] : cases) EXPECT_EQ(ovX11Rotation(bits), degrees) << bits;
}

TEST(X11Values, XftDpiIsReadFromTheResourceDatabase) {
    const std::pair<const char*, double> cases[] = {
        {"Xft.dpi:\t120\n", 120.0},
        {"Xcursor.size:\t24\nXft.dpi:\t144\nXft.antialias:\t1\n", 144.0},
        {"Xft.dpi: 96.5", 96.5},
        {"Xft.dpi:\t120\nXft.dpi:\t168\n", 168.0},  // the later entry wins
        {"Xft.dpix:\t120\n*dpi:\t120\n", 0.0},
        {"Xft.dpi:\tlarge\n", 0.0},
        {"Xft.dpi:\t-96\n", 0.0},
        {"Xft.dpi:\t120 dots\n", 0.0},
        {"", 0.0},
    };
    for (const auto& [text, dpi] : cases) EXPECT_DOUBLE_EQ(ovX11XftDpi(text), dpi) << text;
}

}  // namespace
#endif
