// The Wayland logic against a fake client library: what a real compositor
// cannot be made to do on request (no client library at all, a compositor
// that stops answering at a chosen moment, outputs without a current mode),
// with every connection the library opens given back.
#include <gtest/gtest.h>

#if !defined(_WIN32)  // the Wayland backend is for other hosts
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "orvel2.h"
#include "platform/sim/sim_machine.h"
#include "platform/sim/sim_testing.h"
#include "platform/system.h"

namespace {

namespace p = ov::platform;

struct FakeOutputSpec {
    std::string name;
    std::int32_t width, height;
    bool currentMode = true;
};

// A compositor inside the client library: requests queue their answers, a
// read makes them ready, dispatching delivers them. A stalled compositor
// never has anything to read.
class FakeWayland final : public p::WaylandApi {
public:
    bool missing = false;  // no libwayland-client: connect answers 0
    bool stalled = false;
    std::vector<FakeOutputSpec> outputs;
    int connects = 0, disconnects = 0, timeouts = 0;

    p::WlConnection connect(const char*) override {
        if (missing) return 0;
        ++connects;
        return ++next_;
    }
    void disconnect(p::WlConnection) override { ++disconnects; }
    int getError(p::WlConnection) override { return 0; }
    int flush(p::WlConnection) override { return 0; }
    int prepareRead(p::WlConnection) override { return ready_.empty() ? 0 : -1; }
    int readEvents(p::WlConnection) override {
        ready_.insert(ready_.end(), sent_.begin(), sent_.end());
        sent_.clear();
        return 0;
    }
    void cancelRead(p::WlConnection) override {}
    int dispatchPending(p::WlConnection) override {
        while (!ready_.empty()) {
            auto event = ready_.front();
            ready_.pop_front();
            event();
        }
        return 0;
    }
    int waitConnection(p::WlConnection, bool writable, int) override {
        if (writable) return p::kWlWaitReady;
        if (stalled || sent_.empty()) {
            ++timeouts;
            return p::kWlWaitTimeout;
        }
        return p::kWlWaitReady;
    }
    p::WlObject getRegistry(p::WlConnection, p::WaylandListener* l) override {
        const p::WlObject registry = ++next_;
        for (std::uint32_t i = 0; i < outputs.size(); ++i)
            send([=] { l->global(registry, 10 + i, "wl_output", 4); });
        return registry;
    }
    p::WlObject sync(p::WlConnection, p::WaylandListener* l) override {
        const p::WlObject callback = ++next_;
        send([=] { l->callbackDone(callback, 0); });
        return callback;
    }
    p::WlObject bind(p::WlObject, std::uint32_t name, p::WlGlobal, std::uint32_t, p::WaylandListener* l) override {
        const p::WlObject o = ++next_;
        const FakeOutputSpec spec = outputs.at(name - 10);
        send([=] {
            l->outputGeometry(o, 0, 0, 600, 340, 0, "fake", "fake", p::kWlTransformNormal);
            l->outputMode(o, spec.currentMode ? p::kWlOutputModeCurrent : 0, spec.width, spec.height, 60000);
            l->outputScale(o, 1);
            l->outputName(o, spec.name.c_str());
            l->outputDone(o);
        });
        return o;
    }
    p::WlObject getXdgOutput(p::WlObject, p::WlObject, p::WaylandListener*) override { return 0; }
    p::WlObject getGammaControl(p::WlObject, p::WlObject, p::WaylandListener*) override { return 0; }
    bool setGamma(p::WlObject, const std::uint16_t*, std::size_t) override { return false; }
    void destroy(p::WlObject) override {}
    std::uint32_t version(p::WlObject) override { return 4; }

private:
    void send(std::function<void()> event) {
        if (!stalled) sent_.push_back(std::move(event));
    }
    std::uintptr_t next_ = 0x1000;
    std::deque<std::function<void()>> sent_, ready_;
};

// The fake as the compositor of an otherwise empty system (no X server, a
// simulated machine without displays).
class WaylandLogic : public testing::Test {
protected:
    void SetUp() override {
        OvReleaseScreens();
        system_ = machine_.system();
        system_.wayland = &wayland;
        p::installSystem(&system_);
    }
    void TearDown() override {
        OvReleaseScreens();
        p::installSystem(nullptr);
    }

    FakeWayland wayland;
    ov::sim::SimMachine machine_;
    p::System system_{};
};

TEST_F(WaylandLogic, ACompositorThatAnswersIsChosenElseTheNextBackend) {
    struct Case {
        const char* what;
        bool missing, stalled;
        int screens;
    } cases[] = {
        {"answers", false, false, 1},
        {"no client library", true, false, 0},
        {"never answers", false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OvReleaseScreens();
        wayland = FakeWayland{};
        wayland.outputs = {{"WL-1", 1920, 1080}};
        wayland.missing = c.missing;
        wayland.stalled = c.stalled;
        EXPECT_EQ(OvFindScreens(), c.screens);
        if (c.screens) EXPECT_STREQ(OvGetX11ScreenDisplayName(OvGetScreenAtIndex(0)), "WL-1");
        else EXPECT_EQ(OvGetX11ScreenDisplayName(OvGetScreenAtIndex(0)), nullptr);
        // A compositor that does not answer is given up, and let go.
        if (c.stalled) EXPECT_GT(wayland.timeouts, 0);
        if (!c.screens) EXPECT_EQ(wayland.disconnects, wayland.connects);
    }
}

TEST_F(WaylandLogic, ACompositorThatStallsMidSessionGivesZeroAnswersAndIsLetGo) {
    wayland.outputs = {{"WL-1", 1920, 1080}, {"WL-2", 1280, 1024}};
    ASSERT_EQ(OvFindScreens(), 2);
    wayland.stalled = true;
    EXPECT_EQ(OvFindScreens(), 0);
    EXPECT_EQ(OvGetScreenAtIndex(0), nullptr);
    EXPECT_EQ(wayland.disconnects, wayland.connects);
    // Answering again: the next find connects anew.
    wayland.stalled = false;
    EXPECT_EQ(OvFindScreens(), 2);
}

TEST_F(WaylandLogic, AnOutputWithoutACurrentModeIsNoScreen) {
    wayland.outputs = {{"WL-1", 1920, 1080, false}, {"WL-2", 1280, 1024}, {"WL-3", 0, 0}};
    ASSERT_EQ(OvFindScreens(), 1);
    EXPECT_STREQ(OvGetX11ScreenDisplayName(OvGetScreenAtIndex(0)), "WL-2");
    EXPECT_EQ(OvIsScreenPrimary(OvGetScreenAtIndex(0)), 1);
}

}  // namespace
#endif
