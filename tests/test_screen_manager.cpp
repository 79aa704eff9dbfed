// The screen record and the manager's lookups, on hand-made lists: no system
// is involved.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "alloc_hook.h"
#include "windows/screen_win.h"

namespace {

// An EDID record that counts its destructions.
struct CountedEdid : OvEdid {
    // The base gets no bytes to parse; serial number and product name are then set directly, so a
    // lookup test can choose any text without building a valid EDID block.
    explicit CountedEdid(int& destroyed, std::string serial = {}, std::string product = {})
        : OvEdid(Bytes{}), destroyed_(destroyed) {
        serialNumber = std::move(serial);
        productName = std::move(product);
    }
    // Overriding the base's virtual destructor makes the count work when a screen deletes the
    // record through an OvEdid pointer.
    ~CountedEdid() override { ++destroyed_; }
    // A reference to the test's counter, which must outlive the record. Tests therefore declare
    // the counter before the manager or screen that owns the record.
    int& destroyed_;
};

// A screen that keeps every answer of the base record.
struct PlainScreen : OvScreen {
    using OvScreen::OvScreen;
};

// The caller owns the returned screen, and the screen owns edid. Pushing the screen into a
// manager's list hands both over, and the manager deletes them.
OvScreenWin* makeScreen(OvRect bounds, OvEdid* edid = nullptr, std::string deviceName = "\\\\.\\DISPLAY1",
                        std::string deviceId = "MONITOR\\ABC1234\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\0000") {
    return new OvScreenWin(deviceName, deviceId, {deviceId}, bounds, 32, 60.0, OvScale{1.25, 1.25},
                           OvScale{1.0, 1.0}, 0, edid);
}

}  // namespace

// The caller's texts and list are gone or changed once the enumeration moves
// on: what the record answers must be its own copies, and the screens of one
// adapter, made from one list, must each keep it whole.
TEST(ScreenRecord, WindowsRecordOwnsCopiesOfWhatItWasGiven) {
    int destroyed = 0;
    auto* edid = new CountedEdid(destroyed);
    std::string name = "\\\\.\\DISPLAY2";
    std::vector<std::string> ids = {"MONITOR\\A\\{g}\\0000", "MONITOR\\B\\{g}\\0001"};
    // Long enough that a text is kept on the heap, not inside the string.
    ids.push_back(std::string(100, 'c'));
    std::unique_ptr<OvScreenWin> first(new OvScreenWin(name, ids[1], ids, OvRect{0, 0, 1080, 1920}, 24, 60.0,
                                                       OvScale{1.5, 1.5}, OvScale{1.0, 1.0}, 90, edid));
    std::unique_ptr<OvScreenWin> second(new OvScreenWin(name, ids[0], first->monitorIds, OvRect{0, 0, 1080, 1920},
                                                        24, 60.0, OvScale{1.5, 1.5}, OvScale{1.0, 1.0}, 90, nullptr));
    const std::vector<std::string> given = ids;
    name.assign(40, 'x');
    for (std::string& id : ids) id.assign(120, 'y');
    ids.clear();
    ids.shrink_to_fit();
    EXPECT_STREQ(first->getWindowsDeviceName(), "\\\\.\\DISPLAY2");
    EXPECT_STREQ(first->getWindowsDeviceId(), "MONITOR\\B\\{g}\\0001");
    EXPECT_EQ(first->monitorIds, given);
    first.reset();
    EXPECT_EQ(destroyed, 1) << "the record destroys its EDID record";
    EXPECT_EQ(second->monitorIds, given) << "a record outlives the one whose list it shares";
    EXPECT_STREQ(second->getWindowsDeviceId(), "MONITOR\\A\\{g}\\0000");
}

// What a caller draws into is the desktop rectangle's size, whatever the
// rotation and scale; the pixel ratio is the record's own, not the scale.
TEST(ScreenRecord, RenderingSizeIsTheBoundsAndPixelRatioItsOwn) {
    OvScreenWin s("\\\\.\\DISPLAY1", "", {}, OvRect{-1080, 0, 1080, 1920}, 24, 60.0, OvScale{1.5, 1.25},
                  OvScale{2.0, 1.75}, 90, nullptr);
    const OvSize size = s.getRenderingSize();
    EXPECT_EQ(size.width, 1080);
    EXPECT_EQ(size.height, 1920);
    EXPECT_EQ(s.getPixelRatio().x, 2.0);
    EXPECT_EQ(s.getPixelRatio().y, 1.75);
    EXPECT_FALSE(s.primary) << "only the enumeration marks a record";
    EXPECT_FALSE(s.mirroring);
    EXPECT_FALSE(s.gammaChecked) << "the gamma answer is computed on first use";
}

TEST(ScreenRecord, FailedConstructionStillDestroysTheEdidOnce) {
    // The texts are long enough that a std::string cannot keep them in its internal buffer, so
    // copying them allocates and gives the loop more places to fail.
    const std::string name(64, 'n');
    const std::string id(200, 'i');
    const std::vector<std::string> ids(3, id);
    // Round n lets the n-th allocation fail. Starting at 1 and going up reaches each allocation of
    // the constructor in turn, without the test knowing how many there are.
    for (std::size_t n = 1;; ++n) {
        int destroyed = 0;
        // Allocated before the fault is armed, so the failure hits the screen's constructor and
        // not the test's own setup.
        auto* edid = new CountedEdid(destroyed);
        bool threw = false;
        {
            // The inner block ends the fault before the expectation below, whose message may
            // itself allocate.
            ov::test::FailAllocation fail(n);
            try {
                OvScreenWin s(name, id, ids, OvRect{0, 0, 1, 1}, 32, 60.0, OvScale{1, 1}, OvScale{1, 1}, 0, edid);
            } catch (const std::bad_alloc&) {
                threw = true;
            }
        }
        // Holds on both paths. If the constructor throws, no screen destructor runs, so the
        // constructor has to free the EDID it was given; if it succeeds, the local screen frees it
        // on leaving the try block.
        EXPECT_EQ(destroyed, 1) << "allocation " << n;
        if (!threw) break;  // every copy made: all allocations tried
    }
}

TEST(ScreenRecord, EmptyNamesAreEmptyTextsNotNull) {
    std::unique_ptr<OvScreenWin> s(
        new OvScreenWin("", "", {}, OvRect{-1920, 0, 1920, 1080}, 32, 60.0, OvScale{1, 1}, OvScale{1, 1}, 0, nullptr));
    // Null is the base record's answer for a screen without Windows names, so an empty name must
    // stay distinguishable from it.
    ASSERT_NE(s->getWindowsDeviceName(), nullptr);
    ASSERT_NE(s->getWindowsDeviceId(), nullptr);
    EXPECT_STREQ(s->getWindowsDeviceName(), "");
    EXPECT_STREQ(s->getWindowsDeviceId(), "");
    EXPECT_TRUE(s->monitorIds.empty());
    EXPECT_EQ(s->getRenderingSize().width, 1920);
}

TEST(ScreenRecord, BaseRecordAnswersNeutrally) {
    PlainScreen s(OvRect{0, 0, 800, 600}, 16, 75.0, OvScale{2.0, 2.0}, 180, nullptr);
    EXPECT_EQ(s.getPixelRatio().x, 2.0);  // the base's pixel ratio is its scale
    EXPECT_EQ(s.getWindowsDeviceName(), nullptr);
    EXPECT_EQ(s.getWindowsDeviceId(), nullptr);
    EXPECT_EQ(s.getX11DisplayName(), nullptr);
    EXPECT_FALSE(s.supportsProfile());
    EXPECT_EQ(s.getProfile(), "");
    EXPECT_FALSE(s.setProfile("x.icc"));
    // One array can stand for all three channels because the base refuses both gamma calls.
    double ramp[256] = {};
    EXPECT_FALSE(s.supportsGraphicsCardGamma());
    EXPECT_FALSE(s.getGraphicsCardGamma(ramp, ramp, ramp));
    EXPECT_FALSE(s.setGraphicsCardGamma(ramp, ramp, ramp));
}

TEST(ScreenManager, DestroysEachRecordAndItsEdidOnce) {
    int destroyed = 0;
    {
        OvScreenManagerWin m;
        m.screens.push_back(makeScreen({0, 0, 10, 10}, new CountedEdid(destroyed)));
        m.screens.push_back(makeScreen({10, 0, 10, 10}));
        m.screens.push_back(makeScreen({20, 0, 10, 10}, new CountedEdid(destroyed)));
        m.clearScreens();
        EXPECT_TRUE(m.screens.empty());
        // Three screens but only two EDIDs: the count is 2, and the screen without an EDID is
        // deleted without trouble.
        EXPECT_EQ(destroyed, 2);
        // The list can be filled again after clearScreens. This record is freed by the manager's
        // destructor at the end of the block, which brings the count to 3.
        m.screens.push_back(makeScreen({0, 0, 10, 10}, new CountedEdid(destroyed)));
        m.screens.push_back(nullptr);  // skipped, not a fault
    }
    EXPECT_EQ(destroyed, 3);
}

TEST(ScreenManager, EmptyListFindsNothing) {
    OvScreenManager m;
    // The base manager has no system to ask, so update leaves the list empty.
    m.update();
    EXPECT_TRUE(m.screens.empty());
    EXPECT_TRUE(m.getScreensForMonitor("", "").empty());
    EXPECT_EQ(m.getScreenForMonitor("", "", 0), nullptr);
    EXPECT_TRUE(m.getScreensForPoint({0, 0}).empty());
    EXPECT_EQ(m.getScreenForPoint({0, 0}, 0), nullptr);
    EXPECT_EQ(m.getX11EventBase(), 0);
}

TEST(ScreenManager, MonitorLookupMatchesSerialFullyAndProductUpToFirstHyphen) {
    // Declared before the manager: locals are destroyed in reverse order, and the records still
    // add to this counter when the manager deletes them.
    int destroyed = 0;
    OvScreenManagerWin m;
    // Positions: 0 AB12, 1 AB12-K, 2 no EDID, 3 empty product, 4 -Z, 5 Q-T, 6 empty serial, 7 AB12 again.
    m.screens.push_back(makeScreen({0, 0, 1, 1}, new CountedEdid(destroyed, "SN1", "AB12")));
    m.screens.push_back(makeScreen({1, 0, 1, 1}, new CountedEdid(destroyed, "SN1", "AB12-K")));
    m.screens.push_back(makeScreen({2, 0, 1, 1}));
    m.screens.push_back(makeScreen({3, 0, 1, 1}, new CountedEdid(destroyed, "SN2", "")));
    m.screens.push_back(makeScreen({4, 0, 1, 1}, new CountedEdid(destroyed, "SN2", "-Z")));
    m.screens.push_back(makeScreen({5, 0, 1, 1}, new CountedEdid(destroyed, "SN3", "Q-T")));
    m.screens.push_back(makeScreen({6, 0, 1, 1}, new CountedEdid(destroyed, "", "E1")));
    m.screens.push_back(makeScreen({7, 0, 1, 1}, new CountedEdid(destroyed, "SN1", "AB12")));

    struct Case {
        const char* serial;
        const char* product;
        std::vector<int> expected;  // positions in the list
    };
    // Both product names are cut at their first hyphen and then compared whole. AB12-W becomes
    // AB12 and finds AB12 and AB12-K, while AB1 finds nothing because a mere prefix is not enough.
    // A leading hyphen leaves an empty name, so -W finds both the empty product and -Z.
    const Case cases[] = {
        {"SN1", "AB12-W", {0, 1, 7}},
        {"SN1", "AB12", {0, 1, 7}},
        {"SN1", "AB1", {}},
        {"SN1", "ab12", {}},
        {"sn1", "AB12", {}},     // letter case counts
        {"SN1 ", "AB12", {}},    // no trimming
        {"SN2", "-W", {3, 4}},   // hyphen first: empty or hyphen-led names only
        {"SN2", "", {3, 4}},
        {"SN3", "Q-R-S", {5}},   // only the first hyphen counts
        {"", "E1", {6}},         // empty serial number matches the empty argument
        {"", "", {}},            // a screen without EDID never matches
    };
    for (const Case& c : cases) {
        std::vector<OvScreen*> expected;
        // Positions are turned into pointers here, and comparing the vectors also checks that
        // matches come back in list order.
        for (int i : c.expected) expected.push_back(m.screens[i]);
        EXPECT_EQ(m.getScreensForMonitor(c.serial, c.product), expected)
            << "serial '" << c.serial << "' product '" << c.product << "'";
    }
    EXPECT_EQ(m.getScreenForMonitor("SN1", "AB12", 1), m.screens[1]);
    // The index runs over the matches 0, 1 and 7, so match 2 is the screen at position 7.
    EXPECT_EQ(m.getScreenForMonitor("SN1", "AB12", 2), m.screens[7]);
    EXPECT_EQ(m.getScreenForMonitor("SN1", "AB12", 3), nullptr);
    EXPECT_EQ(m.getScreenForMonitor("SN1", "AB12", 4294967295u), nullptr);
}

TEST(ScreenManager, PointLookupIsHalfOpenAndDoesNotOverflow) {
    OvScreenManagerWin m;
    m.screens.push_back(makeScreen({-1920, 0, 1920, 1080}));      // 0
    m.screens.push_back(makeScreen({0, 0, 1920, 1080}));          // 1
    m.screens.push_back(makeScreen({0, 0, 1920, 1080}));          // 2, mirrors 1
    // INT_MAX - 10 + 100 does not fit an int, so the lookup must not form the right edge in that
    // type: the overflow would be undefined and could turn the edge negative.
    m.screens.push_back(makeScreen({INT_MAX - 10, 0, 100, 10}));  // 3, far edge past INT_MAX

    struct Case {
        OvPoint point;
        std::vector<int> expected;
    };
    // Left and top edges belong to a screen, right and bottom edges do not. The point INT_MAX lies
    // 10 to the right of the last screen's left edge, within its width of 100, while INT_MAX - 11
    // is one pixel short of it. The INT_MIN point catches a plain int subtraction, which would
    // overflow.
    const Case cases[] = {
        {{-1920, 0}, {0}},
        {{-1, 1079}, {0}},
        {{0, 0}, {1, 2}},
        {{1919, 1079}, {1, 2}},
        {{1920, 0}, {}},
        {{0, 1080}, {}},
        {{-1921, 0}, {}},
        {{INT_MAX, 5}, {3}},
        {{INT_MAX - 11, 5}, {}},
        {{INT_MIN, INT_MIN}, {}},
    };
    for (const Case& c : cases) {
        std::vector<OvScreen*> expected;
        for (int i : c.expected) expected.push_back(m.screens[i]);
        EXPECT_EQ(m.getScreensForPoint(c.point), expected) << "point " << c.point.x << ", " << c.point.y;
    }
    EXPECT_EQ(m.getScreenForPoint({5, 5}, 0), m.screens[1]);
    EXPECT_EQ(m.getScreenForPoint({5, 5}, 1), m.screens[2]);
    // Two screens contain (5, 5), so index 2 is the first without an answer.
    EXPECT_EQ(m.getScreenForPoint({5, 5}, 2), nullptr);
    EXPECT_EQ(m.getScreenForPoint({5, 5}, 4294967295u), nullptr);
}
