// The X11 screen logic against a fake X server standing in for the XCB
// layer: the branches a real server cannot be made to take on request (an
// output gone between two requests, the server dying midway through an
// enumeration, odd ramp sizes, requests smaller than a profile). The real
// servers are met in tests/x11/.
#if !defined(_WIN32)
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <functional>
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

// One output as the fake server reports it. The defaults describe a connected output without a
// CRTC or an EDID, so a test names just what differs.
struct FakeOutput {
    p::XId id;
    std::string name;
    std::uint8_t connection = p::kXRandrConnected;
    p::XId crtc = p::kXNone;
    Bytes edid;
};

// The fields fall into two groups: state a test sets before calling the library, and counters and
// property maps it reads afterwards. Requests answer false once `alive` is false, which is how a
// dead server looks to the code under test.
class FakeX11 final : public p::X11Api {
public:
    // The two handles differ so that connectionHasError can tell a refused connection by its
    // value. Neither is 0, which connect keeps for a missing libxcb.
    static constexpr p::XConnection kConnection = 0x5151;
    static constexpr p::XConnection kRefused = 0x5152;
    static constexpr p::XId kRoot = 0x100;
    static constexpr p::XId kEdidAtom = 0x200;

    // The server's state.
    bool xcbMissing = false;  // no libxcb: connect answers 0
    // A test may clear this, or dieAtOutputInfo does it partway through an enumeration. Nothing in
    // the fake sets it back, so a test that wants the server to return must do so itself.
    bool alive = true;
    std::vector<FakeOutput> outputs;
    // Keyed by CRTC id. An output may name an id that has no entry here, and randrGetCrtcInfo then
    // answers with an error.
    std::map<p::XId, p::XRandrCrtcInfo> crtcs;
    std::vector<p::XRandrMode> modes;
    p::XId primary = p::kXNone;
    // These outputs stay in the list of screen resources and fail when their info is asked for, as
    // if unplugged between the two requests.
    std::set<p::XId> vanished;        // outputs whose info gets an error
    // Compared with outputInfoCalls, which counts from 0 and keeps running across enumerations. A
    // test that uses it after an earlier OvFindScreens must reset the counter first. At -1 it does
    // not strike.
    int dieAtOutputInfo = -1;         // the server goes away at this call
    // The length of the red vector is the CRTC's ramp size. A CRTC without an entry reports size
    // 0, which means it has no ramp.
    std::map<p::XId, p::XRandrGamma> gamma;
    // Counted in units of four bytes, as the X protocol does: 65535 allows 262,140 bytes a
    // request.
    std::uint32_t maxRequest = 65535;
    // Counts from 0 against `changes`, so 0 fails the first change and 1 the second. The counter
    // is not reset between calls to the library.
    int failChangeAt = -1;            // the n-th property change gets an error
    std::uint32_t randrMinor = 6;     // RandR 1.x
    std::vector<p::XRandrMonitor> monitors;      // RandR 1.5's list, when not empty
    std::vector<p::XXineramaScreen> xinerama;    // Xinerama's, when not empty
    int refuseConnects = 0;           // this many connections are refused first
    bool lyingResources = false;      // the resource database: 4 bytes a piece, "more follows"

    // What the library did.
    int connects = 0, disconnects = 0, outputInfoCalls = 0, changes = 0, propertyReads = 0;
    // Keyed by atom alone, because the fake keeps window properties for the root window and no
    // other.
    std::map<p::XId, Bytes> rootProperties;
    // An entry changes the format that is reported and leaves the stored bytes as they are.
    std::map<p::XId, std::uint8_t> rootFormats;                     // 8 unless named here
    // Holds what was written through RandR. The EDID is served from FakeOutput instead, unless a
    // test stores one here too.
    std::map<std::pair<p::XId, p::XId>, Bytes> outputProperties;    // (output, atom)
    std::map<std::string, p::XId> atoms{{"EDID", kEdidAtom}};

    // Refused connections are counted in `connects` as well, so comparing it with `disconnects`
    // also shows whether the library gives back a connection that failed.
    p::XConnection connect(const char*, int* screen) override {
        // Returns before counting: without the library there is no connection to give back, and
        // both counters stay 0.
        if (xcbMissing) return 0;
        ++connects;
        if (screen) *screen = 0;
        if (refuseConnects > 0) {
            --refuseConnects;
            return kRefused;
        }
        // A dead server hands out this handle too. The caller learns of the failure from
        // connectionHasError, since a handle other than 0 does not mean success.
        return kConnection;
    }
    int connectionHasError(p::XConnection c) override {
        // A refused connection reports its own error code whatever the server's state; an
        // established one reports 1 from the moment the server dies.
        return c == kRefused ? p::kXConnectionError : alive ? 0 : 1;
    }
    void disconnect(p::XConnection) override { ++disconnects; }
    bool setupScreen(p::XConnection, int screen, p::XScreenSetup& result) override {
        if (!alive || screen != 0) return false;
        result.root = kRoot;
        result.rootDepth = 24;
        // Pairs of depth and bits per pixel. The root has depth 24, stored in 32 bits, which is
        // why the tests expect a color depth of 32 and not 24.
        result.pixmapFormats = {{1, 1}, {24, 32}, {32, 32}};
        return true;
    }
    std::uint32_t maximumRequestLength(p::XConnection) override { return maxRequest; }
    bool internAtom(p::XConnection, bool onlyIfExists, const char* name, p::XId* atom) override {
        if (!alive) return false;
        auto it = atoms.find(name);
        if (it == atoms.end()) {
            // An unknown name is a successful reply carrying None, not a failed request. The
            // caller has to check the atom as well as the return value.
            if (onlyIfExists) {
                *atom = p::kXNone;
                return true;
            }
            // The map grows and is not shrunk, so its size yields a fresh id each time. With EDID
            // already present, the first new name gets 0x301.
            it = atoms.emplace(name, 0x300 + static_cast<p::XId>(atoms.size())).first;
        }
        *atom = it->second;
        return true;
    }
    bool getProperty(p::XConnection, bool, p::XId window, p::XId property, p::XId, std::uint32_t longOffset,
                     std::uint32_t longLength, p::XProperty& result) override {
        if (!alive) return false;
        ++propertyReads;
        // The offset is ignored: a reader that keeps asking for the rest gets the same four bytes
        // again and again, with a gigabyte still announced.
        if (lyingResources && property == p::kXAtomResourceManager) {
            result = p::XProperty{p::kXAtomString, 8, 1u << 30, {'X', 'f', 't', '.'}};
            return true;
        }
        // A window other than the root is treated as having no properties. A missing property is a
        // successful, empty reply, as from a real server, and not an error.
        const auto it = window == kRoot ? rootProperties.find(property) : rootProperties.end();
        if (it == rootProperties.end()) {
            result = p::XProperty{};
            return true;
        }
        piece(it->second, longOffset, longLength, result);
        // Must follow piece, which sets format 8.
        if (rootFormats.count(property)) result.format = rootFormats[property];
        return true;
    }
    bool changeProperty(p::XConnection, std::uint8_t mode, p::XId window, p::XId property, p::XId, std::uint8_t,
                        std::uint32_t dataLength, const void* data) override {
        // The order of the tests matters: a change is counted only when the server is alive and
        // the window is the root. The failing change is counted too, so exactly one fails for a
        // given failChangeAt. Nothing is stored for it, while earlier pieces remain.
        if (!alive || window != kRoot || changes++ == failChangeAt) return false;
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        Bytes& value = rootProperties[property];
        // Replace drops the old value first; another mode appends. A profile sent in pieces
        // therefore grows by a replace followed by appends.
        if (mode == p::kXPropModeReplace) value.clear();
        // The length is taken as a count of bytes, which fits data of format 8, where an item is
        // one byte.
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
        // The 89 is the event base that OvGetX11ScreenEventBase is expected to return while a
        // connection is up.
        result = p::XExtension{true, 140, 89, 147};
        return true;
    }
    bool randrQueryVersion(p::XConnection, std::uint32_t, std::uint32_t, std::uint32_t* major,
                           std::uint32_t* minor) override {
        *major = 1;
        *minor = randrMinor;
        return alive;
    }
    bool randrGetScreenResourcesCurrent(p::XConnection, p::XId, p::XRandrScreenResources& result) override {
        if (!alive) return false;
        result = p::XRandrScreenResources{};
        // Lists every output, including those that are disconnected, vanished or without a CRTC.
        // Sorting them out is left to the library.
        for (const auto& o : outputs) result.outputs.push_back(o.id);
        result.modes = modes;
        return true;
    }
    bool randrGetOutputPrimary(p::XConnection, p::XId, p::XId* output) override {
        *output = primary;
        return alive;
    }
    bool randrGetOutputInfo(p::XConnection, p::XId output, std::uint32_t, p::XRandrOutputInfo& result) override {
        // The server dies before this call is answered. With dieAtOutputInfo at 2, two outputs are
        // reported and the third request fails along with everything after it.
        if (outputInfoCalls++ == dieAtOutputInfo) alive = false;
        // Both cases look the same here, a failed request. The library can tell them apart by
        // asking whether the connection has an error.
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
        // The empty result stands unless one of the lookups below fills it, so an output without
        // the property gives a successful reply with no value.
        result = p::XProperty{};
        for (const auto& o : outputs)
            if (o.id == output && property == kEdidAtom && !o.edid.empty()) piece(o.edid, longOffset, longLength, result);
        const auto it = outputProperties.find({output, property});
        if (it != outputProperties.end()) piece(it->second, longOffset, longLength, result);
        return true;
    }
    bool randrChangeOutputProperty(p::XConnection, p::XId output, p::XId property, p::XId, std::uint8_t,
                                   std::uint8_t mode, std::uint32_t items, const void* data) override {
        if (!alive) return false;
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        Bytes& value = outputProperties[{output, property}];
        if (mode == p::kXPropModeReplace) value.clear();
        value.insert(value.end(), bytes, bytes + items);
        return true;
    }
    bool randrDeleteOutputProperty(p::XConnection, p::XId output, p::XId property) override {
        if (!alive) return false;
        outputProperties.erase({output, property});
        return true;
    }
    bool randrGetMonitors(p::XConnection, p::XId, std::vector<p::XRandrMonitor>& result) override {
        // Fails below RandR 1.5 even when `monitors` is filled, so a test can leave the list in
        // place and change just the version.
        if (!alive || randrMinor < 5) return false;
        result = monitors;
        return true;
    }
    bool xineramaQueryScreens(p::XConnection, std::vector<p::XXineramaScreen>& result) override {
        // An empty list counts as a server without Xinerama.
        if (!alive || xinerama.empty()) return false;
        result = xinerama;
        return true;
    }
    // A CRTC without a ramp gives size 0 and still a successful reply; false is kept for a dead
    // server.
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
        // A ramp of another size than the CRTC's is refused, so the library has to resample its
        // 256 entries before it sends them.
        if (!alive || !gamma.count(crtc) || gamma[crtc].red.size() != size) return false;
        gamma[crtc] = p::XRandrGamma{{red, red + size}, {green, green + size}, {blue, blue + size}};
        return true;
    }

private:
    // What a server answers for a read of a property at an offset: format 8.
    static void piece(const Bytes& value, std::uint32_t longOffset, std::uint32_t longLength, p::XProperty& result) {
        // Offsets and lengths come in units of four bytes. Of a 10,000 byte value, offset 0 and
        // length 1024 give 4,096 bytes with 5,904 left after them. An offset past the end is
        // clamped and gives an empty piece.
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
        // The library's screen list is global to the process, so what an earlier test left is
        // released before the system beneath it changes.
        OvReleaseScreens();
        system_ = machine_.system();
        // The system holds a pointer to the member `x`. Assigning a new FakeX11 to `x` resets the
        // fake and leaves this pointer valid.
        system_.x11 = &x;
        p::installSystem(&system_);
    }
    void TearDown() override {
        // Released while the fake is still installed, because releasing disconnects through it.
        OvReleaseScreens();
        p::installSystem(nullptr);
    }
    // An output driving its own CRTC at (x, y) with a 60 Hz mode.
    void addScreen(p::XId id, const std::string& name, std::int16_t left, std::int16_t top, std::uint16_t width,
                   std::uint16_t height) {
        // The ids follow from the output's: output 1 gets CRTC 0x41 and mode 0x81. The tests rely
        // on this when they reach into `crtcs` and `gamma`.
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
        // A clock of 60,000,000 over 1000 x 1000 total pixels gives exactly 60 Hz.
        x.modes.push_back(p::XRandrMode{mode, width, height, 60u * 1000u * 1000u, 1000, 1000, 0});
    }
    // Reads the names back through the public API in index order, so comparing the result checks
    // the order of the screens as well as the choice.
    static std::vector<std::string> names() {
        std::vector<std::string> list;
        for (int i = 0; i < OvGetScreenCount(); ++i)
            list.push_back(OvGetX11ScreenDisplayName(OvGetScreenAtIndex(static_cast<unsigned>(i))));
        return list;
    }

public:
    // Public because the checks in WhatTheLibraryMustNotTakeForAnAnswer reach it through an
    // X11Logic reference, where a protected member would not be accessible.
    FakeX11 x;

protected:
    ov::sim::SimMachine machine_;
    p::System system_{};
};

// The disconnected output names CRTC 0x41, which exists and has a mode, so its connection state is
// the one thing that rules it out. The other two rejected outputs are connected and fail on the
// CRTC or its mode.
TEST_F(X11Logic, OutputsThatDriveACrtcWithAModeAndAreNotDisconnectedAreScreens) {
    addScreen(1, "A", 0, 0, 800, 600);
    x.outputs.push_back(FakeOutput{2, "disconnected", p::kXRandrDisconnected, 0x41, {}});
    x.outputs.push_back(FakeOutput{3, "no-crtc", p::kXRandrConnected, p::kXNone, {}});
    addScreen(4, "crtc-off", 800, 0, 800, 600);
    x.crtcs[0x44].mode = p::kXNone;
    addScreen(5, "E", 1600, 0, 1024, 768);
    // Some drivers cannot tell: the server's monitor list keeps such an output.
    addScreen(6, "unknown", 2624, 0, 800, 600);
    x.outputs.back().connection = p::kXRandrUnknownConnection;
    EXPECT_EQ(OvFindScreens(), 3);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "E", "unknown"}));
    EXPECT_EQ(OvGetScreenColorDepth(OvGetScreenAtIndex(0)), 32) << "bits per pixel of depth 24";
    EXPECT_DOUBLE_EQ(OvGetScreenRefreshRate(OvGetScreenAtIndex(1)), 60.0);
}

TEST_F(X11Logic, WithoutXcbThereAreNoScreensAndNothingToGiveBack) {
    addScreen(1, "A", 0, 0, 800, 600);
    x.xcbMissing = true;
    EXPECT_EQ(OvFindScreens(), 0);
    EXPECT_NE(ovX11NoScreensReason().find("XCB"), std::string::npos) << ovX11NoScreensReason();
    EXPECT_EQ(OvGetX11ScreenEventBase(), 0);
    OvReleaseScreens();
    EXPECT_EQ(x.disconnects, 0);
    // The absence of XCB must not be remembered: the next enumeration tries again, and its success
    // clears the reason.
    x.xcbMissing = false;
    EXPECT_EQ(OvFindScreens(), 1);
    EXPECT_EQ(ovX11NoScreensReason(), "");
}

TEST_F(X11Logic, APrimaryThatIsNoScreenLeavesItToTheScreenAtTheOrigin) {
    addScreen(1, "right", 800, 0, 800, 600);
    addScreen(2, "left", 0, 0, 800, 600);
    x.outputs.push_back(FakeOutput{3, "off", 1, p::kXNone, {}});
    // Output 3 exists but drives no CRTC, and None names no output. Both must fall back to the
    // screen at (0, 0), which is second in the list, so picking the first screen would fail.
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
    // The enumeration above already used up calls, so the count starts over to make 2 mean the
    // third output.
    x.outputInfoCalls = 0;
    x.dieAtOutputInfo = 2;
    EXPECT_EQ(OvFindScreens(), 0) << "no list cut short";
    EXPECT_EQ(OvGetX11ScreenEventBase(), 0);
    // Back again: the next enumeration connects anew.
    x.alive = true;
    x.dieAtOutputInfo = -1;
    // The dead connection must not be used again, so exactly one new connect is expected after the
    // server returns.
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
    // An EDID opens with a zero byte. The output stays a screen with this one changed, and just
    // its EDID is expected to be null.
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
    // One size above 256 and one below exercise both directions, and 2 is the smallest ramp that
    // still has two distinct ends.
    for (const std::size_t size : {std::size_t{1024}, std::size_t{16}, std::size_t{2}}) {
        SCOPED_TRACE(size);
        // The vectors start as zeros and fix the CRTC's ramp size, so a value found there later
        // came from the library.
        x.gamma[0x41] = p::XRandrGamma{std::vector<std::uint16_t>(size), std::vector<std::uint16_t>(size),
                                       std::vector<std::uint16_t>(size)};
        ASSERT_EQ(OvFindScreens(), 1);
        OvScreenRef s = OvGetScreenAtIndex(0);
        ASSERT_EQ(OvSupportsScreenGraphicsCardGamma(s), 1);
        ASSERT_EQ(OvSetScreenGraphicsCardGamma(s, linear.data(), linear.data(), linear.data()), 1);
        // The CRTC's entries lie on the same line, in words of 65535.
        const auto& red = x.gamma[0x41].red;
        // With 16 entries, entry 5 is 65535 * 5 / 15 = 21845. Both ends must be hit exactly: entry
        // 0 is 0 and the last is 65535.
        for (std::size_t j = 0; j < size; ++j)
            ASSERT_EQ(red[j], std::lround(65535.0 * static_cast<double>(j) / static_cast<double>(size - 1))) << j;
        std::vector<double> back(256);
        // Null pointers for green and blue ask for the red ramp alone.
        ASSERT_EQ(OvGetScreenGraphicsCardGamma(s, back.data(), nullptr, nullptr), 1);
        // The tolerance is one step of a 16-bit word. Rounding moves an entry by at most half a
        // step, and linear interpolation between entries does not enlarge that.
        for (int i = 0; i < 256; ++i) ASSERT_NEAR(back[i], linear[i], 1.0 / 65535) << i;
    }
    // Out of range is clamped, NaN is 0.
    x.gamma[0x41] = p::XRandrGamma{std::vector<std::uint16_t>(256), std::vector<std::uint16_t>(256),
                                   std::vector<std::uint16_t>(256)};
    // Repeats -0.5, 7.0 and NaN. The CRTC has 256 entries here, so entries map one to one and no
    // neighbour is mixed into the first three, which are checked below.
    for (int i = 0; i < 256; ++i) wild[i] = i % 3 == 0 ? -0.5 : i % 3 == 1 ? 7.0 : std::numeric_limits<double>::quiet_NaN();
    ASSERT_EQ(OvSetScreenGraphicsCardGamma(OvGetScreenAtIndex(0), wild.data(), linear.data(), linear.data()), 1);
    EXPECT_EQ(x.gamma[0x41].red[0], 0);
    EXPECT_EQ(x.gamma[0x41].red[1], 65535);
    EXPECT_EQ(x.gamma[0x41].red[2], 0);
    // No ramp at all.
    x.gamma.clear();
    // The screens are not enumerated again after the ramps are gone, so the answer has to come
    // from the server's present state.
    EXPECT_EQ(OvSupportsScreenGraphicsCardGamma(OvGetScreenAtIndex(0)), 0);
    EXPECT_EQ(OvSetScreenGraphicsCardGamma(OvGetScreenAtIndex(0), linear.data(), linear.data(), linear.data()), 0);
}

// An ICC-shaped file of `size` bytes in the test's temporary folder.
std::string profileFile(std::size_t size, std::uint8_t fill) {
    // The size must be at least 40, since bytes up to index 39 are written. The rest keeps the
    // fill value, which sets one test's profile apart from another's.
    Bytes bytes(size, fill);
    // The profile's own length, big-endian as ICC headers store it: 10000 becomes 00 00 27 10.
    bytes[0] = static_cast<std::uint8_t>(size >> 24);
    bytes[1] = static_cast<std::uint8_t>(size >> 16);
    bytes[2] = static_cast<std::uint8_t>(size >> 8);
    bytes[3] = static_cast<std::uint8_t>(size);
    // The signature "acsp" that an ICC header carries at offset 36.
    bytes[36] = 'a';
    bytes[37] = 'c';
    bytes[38] = 's';
    bytes[39] = 'p';
    // The name depends on the size alone, so a second call with the same size overwrites the first
    // file. Tests that need two profiles at once use different sizes.
    const std::string path = testing::TempDir() + "x11-profile-" + std::to_string(size) + ".icc";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

TEST_F(X11Logic, AProfileLargerThanARequestGoesInPiecesAndOneCutShortIsRemoved) {
    addScreen(1, "A", 0, 0, 800, 600);
    addScreen(2, "B", 800, 0, 800, 600);
    // 10,000 bytes do not fit into two requests of 4,400, so at least three changes are needed for
    // the profile.
    x.maxRequest = 1100;  // 4,400 bytes a request
    const std::string path = profileFile(10000, 0x5A);
    ASSERT_EQ(OvFindScreens(), 2);
    // The second screen is used so that the property's number shows: index 1 must write
    // _ICC_PROFILE_1.
    ASSERT_EQ(OvSetScreenProfile(OvGetScreenAtIndex(1), path.c_str()), 1);
    const p::XId atom = x.atoms.at("_ICC_PROFILE_1");
    EXPECT_EQ(x.rootProperties[atom].size(), 10000u);
    EXPECT_GE(x.changes, 4) << "three pieces and the version";
    EXPECT_EQ(x.rootProperties[x.atoms.at("_ICC_PROFILE_IN_X_VERSION")], (Bytes{4}));
    // Uses count because operator[] would insert an empty entry and so create the property whose
    // absence is checked.
    EXPECT_EQ(x.rootProperties.count(x.atoms.at("_ICC_PROFILE")), 0u) << "the first screen's property is untouched";
    EXPECT_EQ(x.outputProperties[std::make_pair(p::XId{2}, x.atoms.at("_ICC_PROFILE"))].size(), 10000u) << "the output's own copy, whole";

    const std::string other = profileFile(9000, 0x33);
    // Starts the count over, since failChangeAt is compared with a running total. The first piece
    // then replaces the old profile and the second is refused, leaving a fragment that the library
    // must delete. The old profile does not come back.
    x.changes = 0;
    x.failChangeAt = 1;  // the second piece
    EXPECT_EQ(OvSetScreenProfile(OvGetScreenAtIndex(1), other.c_str()), 0);
    EXPECT_EQ(x.rootProperties.count(atom), 0u) << "half a profile is left behind";
}

// The field numbers _ICC_PROFILE_n by the server's monitors (RandR 1.5),
// else by Xinerama's screens, else in the order of the screen resources.
TEST_F(X11Logic, ProfilesAreNumberedAsOtherProgramsNumberTheMonitors) {
    addScreen(1, "A", 0, 0, 800, 600);
    addScreen(2, "B", 800, 0, 800, 600);
    addScreen(3, "C", 1600, 0, 800, 600);
    p::XRandrMonitor b, c, a;
    b.outputs = {2};
    c.outputs = {3};
    a.outputs = {1};
    // The monitor order B, A, C gives A number 1, B none and C number 2. In that first case
    // Xinerama lists just C's rectangle, which would make C the unnumbered one if it were
    // consulted. In the second the fake refuses the monitor list, and Xinerama's rectangles,
    // matched by position, give the order C, A, B.
    struct Case {
        const char* server;
        std::uint32_t randrMinor;
        std::vector<p::XRandrMonitor> monitors;
        std::vector<p::XXineramaScreen> xinerama;
        std::vector<std::string> properties;  // of A, B, C
    } cases[] = {
        {"RandR 1.5, B primary", 6, {b, a, c}, {{1600, 0, 800, 600}}, {"_ICC_PROFILE_1", "_ICC_PROFILE", "_ICC_PROFILE_2"}},
        {"RandR 1.4, Xinerama", 4, {b, a, c}, {{1600, 0, 800, 600}, {0, 0, 800, 600}, {800, 0, 800, 600}},
         {"_ICC_PROFILE_1", "_ICC_PROFILE_2", "_ICC_PROFILE"}},
        {"RandR 1.4 alone", 4, {b, a, c}, {}, {"_ICC_PROFILE", "_ICC_PROFILE_1", "_ICC_PROFILE_2"}},
    };
    const std::string path = profileFile(200, 0x11);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.server);
        x.randrMinor = k.randrMinor;
        x.monitors = k.monitors;
        x.xinerama = k.xinerama;
        // Leftovers from the previous case would let the counts below succeed for the wrong
        // reason.
        x.rootProperties.clear();
        ASSERT_EQ(OvFindScreens(), 3);
        for (unsigned i = 0; i < 3; ++i) {
            ASSERT_EQ(OvSetScreenProfile(OvGetScreenAtIndex(i), path.c_str()), 1);
            const p::XId atom = x.atoms.at(k.properties[i]);
            EXPECT_EQ(x.rootProperties.count(atom), 1u) << i;
            // A null path clears the profile. Checking both the appearance and the removal shows
            // that setting and clearing use the same number.
            ASSERT_EQ(OvSetScreenProfile(OvGetScreenAtIndex(i), nullptr), 1);
            EXPECT_EQ(x.rootProperties.count(atom), 0u) << i;
        }
        // Gives the connection back, so the next case connects to a server with its own RandR
        // version.
        OvReleaseScreens();
    }
}

TEST_F(X11Logic, TheOutputsOwnProfileIsWrittenClearedAndReadWhenTheRootHasNone) {
    addScreen(1, "A", 0, 0, 800, 600);
    const std::string path = profileFile(300, 0x22);
    ASSERT_EQ(OvFindScreens(), 1);
    OvScreenRef s = OvGetScreenAtIndex(0);
    ASSERT_EQ(OvSetScreenProfile(s, path.c_str()), 1);
    const p::XId atom = x.atoms.at("_ICC_PROFILE");
    ASSERT_EQ(x.outputProperties.count(std::make_pair(p::XId{1}, atom)), 1u);
    // Both copies must hold the same bytes, since other programs may read either one.
    EXPECT_EQ(x.outputProperties[std::make_pair(p::XId{1}, atom)], x.rootProperties[atom]);
    ASSERT_EQ(OvSetScreenProfile(s, nullptr), 1);
    EXPECT_EQ(x.outputProperties.count(std::make_pair(p::XId{1}, atom)), 0u) << "clear leaves the output's copy";
    EXPECT_EQ(x.rootProperties.count(atom), 0u);

    // Another program put a profile on the output only.
    Bytes other(300, 0x33);
    other[2] = 0x01;
    other[3] = 0x2C;
    other[36] = 'a', other[37] = 'c', other[38] = 's', other[39] = 'p';
    // Written straight into the fake, not through the library. The root's property was cleared
    // above, so the output is the only place left to find a profile.
    x.outputProperties[{1, atom}] = other;
    unsigned length = 0;
    // The first call, with a null buffer, asks for the length; the second fills a buffer of that
    // size.
    ASSERT_EQ(OvGetScreenProfile(s, nullptr, &length), 1);
    std::string answer(length, '\0');
    ASSERT_EQ(OvGetScreenProfile(s, answer.data(), &length), 1);
    // Cuts the string at the terminating NUL, which the length may include.
    answer.resize(answer.find('\0'));
    FILE* f = std::fopen(answer.c_str(), "rb");
    ASSERT_NE(f, nullptr) << answer;
    // Larger than the 300 bytes expected, so a file that is too long would show up in the
    // comparison.
    Bytes got(400);
    got.resize(std::fread(got.data(), 1, got.size(), f));
    std::fclose(f);
    EXPECT_EQ(got, other);
}

// Each case is a server (or a caller) that a careless reader gets wrong.
TEST_F(X11Logic, WhatTheLibraryMustNotTakeForAnAnswer) {
    // Each check gets the fixture with one fresh screen, "A", and changes the fake before it
    // enumerates.
    struct Case {
        const char* name;
        std::function<void(X11Logic&)> check;
    } cases[] = {
        {"RandR 1.2 has no current screen resources",
         [](X11Logic& t) {
             t.x.randrMinor = 2;
             EXPECT_EQ(OvFindScreens(), 0);
             EXPECT_NE(ovX11NoScreensReason().find("older than 1.3 (it has 1.2)"), std::string::npos)
                 << ovX11NoScreensReason();
             EXPECT_EQ(OvGetX11ScreenEventBase(), 0);
         }},
        {"an _ICC_PROFILE of format 32 is no profile",
         [](X11Logic& t) {
             ASSERT_EQ(OvFindScreens(), 1);
             const std::string path = profileFile(256, 0x44);
             ASSERT_EQ(OvSetScreenProfile(OvGetScreenAtIndex(0), path.c_str()), 1);
             const p::XId atom = t.x.atoms.at("_ICC_PROFILE");
             t.x.rootFormats[atom] = 32;
             // The output's own copy would otherwise answer in place of the root's property and
             // hide the result.
             t.x.outputProperties.clear();
             unsigned length = 0;
             EXPECT_EQ(OvGetScreenProfile(OvGetScreenAtIndex(0), nullptr, &length), 0);
         }},
        {"an EDID property is read up to 32 KiB, not further",
         [](X11Logic& t) {
             Bytes edid = edid_bytes::makeEdid("BIG", "SN-BIG");
             // The value is 36,864 bytes, a valid EDID padded with zeros. The reader has to stop
             // at 32,768 and still parse what it has.
             edid.resize(32768 + 4096, 0);
             t.x.outputs[0].edid = edid;
             ASSERT_EQ(OvFindScreens(), 1);
             OvEdidRef e = OvGetScreenEdid(OvGetScreenAtIndex(0));
             ASSERT_NE(e, nullptr);
             EXPECT_EQ(OvGetEdidByteSize(e), 32768);
         }},
        {"a profile set by a relative path is answered after a change of directory",
         [](X11Logic&) {
             ASSERT_EQ(OvFindScreens(), 1);
             const std::string full = profileFile(512, 0x55);
             const std::string folder = full.substr(0, full.rfind('/'));
             const std::string name = full.substr(full.rfind('/') + 1);
             char before[4096];
             ASSERT_NE(getcwd(before, sizeof before), nullptr);
             ASSERT_EQ(chdir(folder.c_str()), 0);
             ASSERT_EQ(OvSetScreenProfile(OvGetScreenAtIndex(0), name.c_str()), 1);
             // From here the bare file name no longer leads to the profile, so the library must
             // have kept an absolute path.
             ASSERT_EQ(chdir("/"), 0);
             unsigned length = 0;
             ASSERT_EQ(OvGetScreenProfile(OvGetScreenAtIndex(0), nullptr, &length), 1);
             std::string answer(length, '\0');
             ASSERT_EQ(OvGetScreenProfile(OvGetScreenAtIndex(0), answer.data(), &length), 1);
             answer.resize(answer.find('\0'));
             // The temporary folder may be reached through a symbolic link, while getcwd gives a
             // resolved path, so the expected name is resolved too. With a null buffer realpath
             // allocates the result, hence the free below.
             char* real = realpath(full.c_str(), nullptr);
             EXPECT_EQ(answer, real ? real : full);
             std::free(real);
             ASSERT_EQ(chdir(before), 0);
         }},
        {"a resource database that says more follows after every 4 bytes",
         [](X11Logic& t) {
             t.x.lyingResources = true;
             ASSERT_EQ(OvFindScreens(), 1);
             // The four bytes "Xft." hold no complete entry, so the scale stays at its default of
             // 1.
             EXPECT_EQ(OvGetScreenScale(OvGetScreenAtIndex(0)).x, 1.0);
             EXPECT_LE(t.x.propertyReads, 2) << "the reader follows the lie";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets state and counters in place. The screens of the previous case were released at
        // the end of its pass, so that disconnect is not counted on the new fake.
        x = FakeX11{};
        addScreen(1, "A", 0, 0, 800, 600);
        c.check(*this);
        OvReleaseScreens();
    }
}

TEST_F(X11Logic, ARefusedConnectionIsTriedOnceMore) {
    addScreen(1, "A", 0, 0, 800, 600);
    x.refuseConnects = 1;
    EXPECT_EQ(OvFindScreens(), 1) << "a server resetting refuses for a moment";
    // One refused attempt and one that succeeds.
    EXPECT_EQ(x.connects, 2);
    OvReleaseScreens();
    x.refuseConnects = 2;
    EXPECT_EQ(OvFindScreens(), 0);
    // Two refusals add two attempts to the earlier two. A third attempt would have succeeded, so
    // the empty list also shows that the library stopped.
    EXPECT_EQ(x.connects, 4) << "only once more";
    EXPECT_NE(ovX11NoScreensReason().find("display"), std::string::npos) << ovX11NoScreensReason();
    OvReleaseScreens();
    // Refused connections are included: XCB returns an object for a failed connection too, and it
    // has to be disconnected like any other.
    EXPECT_EQ(x.disconnects, x.connects);
}

// The rate is the clock over the total pixels: 148,500,000 / (2200 * 1125) = 60. Interlacing
// halves the lines a pass and doubles the rate, double scanning does the reverse, and together
// they cancel out. A total of 0 must give 0 and not a division by zero.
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
    // The low four bits select the rotation, and 16 and 32 are the reflections, which must not
    // change the angle. With no bit set the answer is 0 degrees.
    const std::pair<std::uint16_t, int> cases[] = {{1, 0}, {2, 90}, {4, 180}, {8, 270}, {2 | 16, 90}, {8 | 32, 270}, {0, 0}};
    for (const auto& [bits, degrees] : cases) EXPECT_EQ(ovX11Rotation(bits), degrees) << bits;
}

TEST(X11Values, XftDpiIsLookedUpAsXftLooksItUp) {
    // Pairs of a resource database's text and the dpi expected from it, where 0.0 means no usable
    // entry. The last cases fix the upper limit: 1536 is accepted and 1537 is not.
    const std::pair<const char*, double> cases[] = {
        {"Xft.dpi:\t120\n", 120.0},
        {"Xcursor.size:\t24\nXft.dpi:\t144\nXft.antialias:\t1\n", 144.0},
        {"Xft.dpi: 96.5", 96.5},
        {"Xft.dpi:\t120\nXft.dpi:\t168\n", 168.0},  // the later of two equal entries
        // What GLFW answers 1.25 for: loose bindings, the class, the leading number.
        {"*dpi:\t120\n", 120.0},
        {"Xft*dpi:\t120\n", 120.0},
        {"Xft.Dpi:\t120\n", 120.0},
        {"Xft.dpi:\t120abc\n", 120.0},
        {"Xft.dpi:\t120 dots\n", 120.0},
        {"?.dpi:\t120\n", 120.0},
        // The most specific entry wins, wherever it stands.
        {"Xft.dpi:\t120\n*dpi:\t144\n", 120.0},
        {"*dpi:\t144\nXft.dpi:\t120\n", 120.0},
        {"Xft.Dpi:\t144\nXft.dpi:\t120\n", 120.0},  // a name beats a class
        {"Xft*dpi:\t144\nXft.dpi:\t120\n", 120.0},  // tight beats loose
        {"*Dpi:\t144\nXft*dpi:\t120\n", 120.0},     // the first level decides first
        {"?.dpi:\t144\nXft*dpi:\t120\n", 120.0},    // a name at the first level beats '?'
        // Entries that do not match the query.
        {"Xft.dpix:\t120\n", 0.0},
        {"Foo.dpi:\t120\n", 0.0},
        {"Xft.dpi.x:\t120\n", 0.0},
        {"Xft.dpi\n", 0.0},
        {"! Xft.dpi:\t120\n", 0.0},
        // Values no screen has.
        {"Xft.dpi:\tlarge\n", 0.0},
        {"Xft.dpi:\t-96\n", 0.0},
        {"Xft.dpi:\t0\n", 0.0},
        {"Xft.dpi:\t1e9\n", 0.0},
        {"Xft.dpi:\tinf\n", 0.0},
        {"Xft.dpi:\tnan\n", 0.0},
        {"Xft.dpi:\t1537\n", 0.0},
        {"Xft.dpi:\t1536\n", 1536.0},
        {"", 0.0},
    };
    for (const auto& [text, dpi] : cases) EXPECT_DOUBLE_EQ(ovX11XftDpi(text), dpi) << text;
}

}  // namespace
#endif
