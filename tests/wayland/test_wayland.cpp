// The Wayland screens against real compositors: the project's test
// compositor (outputs, names, fractional scales, gamma control, outputs
// coming and going, a compositor that dies or stalls) and Weston headless
// (what a common compositor announces, with and without Xwayland). Each test
// starts its compositor in a runtime folder of its own and stops it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "live_helpers.h"
#include "orvel2.h"
#include "platform/system.h"
#include "wayland/screen_wayland.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A private runtime folder (mode 0700, as compositors want it).
struct RuntimeDir {
    // mkdtemp fills in the X's in place, which is why path is taken from pattern afterwards. The
    // throw ends the test before a compositor could start without a folder of its own.
    RuntimeDir() {
        std::string pattern = (fs::temp_directory_path() / "ov-wayland-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary runtime folder: " + pattern);
        path = pattern;
        chmod(path.c_str(), 0700);
    }
    // The overload with an error_code is used because a destructor must not throw; what cannot be
    // removed is left behind.
    ~RuntimeDir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string path;
};

// A child process with its standard input and output on pipes.
class Child {
public:
    // Its standard error goes to errors when given, else where the test's goes.
    Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
          const std::string& errors = "") {
        // in feeds the child's standard input and out carries its standard output; in each pair
        // index 0 reads and index 1 writes. When no pipes can be made the object stays without a
        // process, and pid_ and both ends keep their -1.
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            // The child has to drop the parent's ends as well: with in[1] still open in it, it
            // would not see the end of its own standard input.
            close(in[0]), close(in[1]), close(out[0]), close(out[1]);
            if (!errors.empty()) {
                const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                if (fd >= 0) dup2(fd, 2), close(fd);
            }
            // Set after the fork, so the test's own environment is not touched. What env does not
            // name is inherited.
            for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            // execv searches no PATH, so argv[0] has to be a path. When it fails, _exit leaves
            // without running the exit handlers copied from the test process, and wait() gives
            // 127.
            execv(args[0], args.data());
            _exit(127);
        }
        // With out[1] left open here, reads would not come to an end after the child has gone.
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    // stop() does nothing after an earlier stop(), terminate() or wait(), since each of these
    // leaves pid_ at -1.
    ~Child() {
        stop();
        if (input_ >= 0) close(input_);
        if (output_ >= 0) close(output_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The next line of its output, "" when none comes within the wait.
    std::string line(int milliseconds = 5000) {
        // Fixed once, so output that trickles in without a newline cannot extend the wait. A line
        // already in buffer_ is returned before the clock is looked at, and an unfinished one
        // stays there for the next call.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            if (auto newline = buffer_.find('\n'); newline != std::string::npos) {
                std::string l = buffer_.substr(0, newline);
                buffer_.erase(0, newline + 1);
                return l;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return "";
            pollfd fd{output_, POLLIN, 0};
            if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) return "";
            char chunk[4096];
            const ssize_t n = read(output_, chunk, sizeof chunk);
            // The end of the output gives "" just as a timeout does, and so does an empty line:
            // callers cannot tell these apart.
            if (n <= 0) return "";
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    // All it writes until it closes its output (or the wait is over).
    std::string all(int milliseconds = 10000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd fd{output_, POLLIN, 0};
            if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) break;
            char chunk[4096];
            const ssize_t n = read(output_, chunk, sizeof chunk);
            if (n <= 0) break;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
        // Includes lines that arrived during earlier calls and were not taken, and leaves the
        // buffer empty.
        return std::exchange(buffer_, std::string());
    }
    // The first line that starts with prefix, "" when none comes in time.
    std::string lineStartingWith(const std::string& prefix, int milliseconds = 5000) {
        // Lines that do not match are dropped for good, so a test has to ask for lines in the
        // order they are printed. The wait starts anew for each line.
        for (std::string l = line(milliseconds); !l.empty(); l = line(milliseconds))
            if (l.rfind(prefix, 0) == 0) return l;
        return "";
    }
    void send(const std::string& text) {
        const ssize_t n = write(input_, text.data(), text.size());
        (void)n;
    }
    // SIGKILL also ends a process that has stalled. Once waitpid has returned, the process and its
    // connections are gone, so the next library call is sure to meet a dead compositor.
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // SIGTERM, so that it can stop what it started; SIGKILL after a while.
    void terminate() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        // A hundred tries of 50 ms, so five seconds before SIGKILL.
        for (int i = 0; i < 100; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            usleep(50000);
        }
        stop();
    }
    pid_t pid() const { return pid_; }
    // Waits for its end: the exit code, -1 when it did not exit by itself.
    int wait() {
        int status = 0;
        // Has no time limit. pid_ is cleared whatever the result, so a second call gives -1 and
        // the destructor signals no process that has already been reaped.
        const bool ended = pid_ > 0 && waitpid(pid_, &status, 0) == pid_;
        pid_ = -1;
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1, output_ = -1;
    std::string buffer_;
};

constexpr char kSocket[] = "wl-test";

// The test compositor with the given arguments, and this process pointed at
// it as a session's clients are (WAYLAND_DISPLAY, XDG_RUNTIME_DIR).
class TestCompositor {
public:
    // Returns after "ready", or after five seconds without it, so a test asserts ready before
    // anything else. The environment is changed for the whole process and is not put back at the
    // end.
    explicit TestCompositor(std::vector<std::string> args) {
        std::vector<std::string> argv = {OV_TEST_COMPOSITOR, "--socket", kSocket, "--ramp-dir", runtime.path};
        argv.insert(argv.end(), args.begin(), args.end());
        child = std::make_unique<Child>(argv, std::map<std::string, std::string>{{"XDG_RUNTIME_DIR", runtime.path}});
        ready = child->line() == "ready";
        setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
        setenv("WAYLAND_DISPLAY", kSocket, 1);
        // With DISPLAY set, the X server of the session that runs the tests could answer instead.
        unsetenv("DISPLAY");
    }
    // The process is killed first, so a stalled compositor is gone by the time the library lets go
    // of its screens.
    ~TestCompositor() {
        child.reset();
        OvReleaseScreens();
    }
    // Lines printed before the answer, such as "ramp" or "restored", are used up here. An "error"
    // answer does not match either, so a refused command gives false after five seconds of
    // silence.
    bool command(const std::string& text) {
        child->send(text + "\n");
        return child->lineStartingWith("ok", 5000) == "ok";
    }
    // The words of the last ramp the compositor received for the output.
    std::vector<std::uint16_t> ramp(const std::string& output) const {
        std::ifstream in(runtime.path + "/" + output + ".ramp", std::ios::binary);
        // The extra parentheses keep this from being read as a function declaration. A file that
        // does not exist gives no bytes, and so an empty result.
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::uint16_t> words(bytes.size() / 2);
        if (!words.empty()) std::memcpy(words.data(), bytes.data(), words.size() * 2);
        return words;
    }

    // Declared first and so destroyed last: the folder goes after the compositor that uses it.
    RuntimeDir runtime;
    std::unique_ptr<Child> child;
    bool ready = false;
};

class Wayland : public ::testing::Test {
protected:
    // The library keeps its screens for the whole process, so they are released on both sides of a
    // test: it starts with none, whatever ran before.
    void SetUp() override { OvReleaseScreens(); }
    void TearDown() override { OvReleaseScreens(); }
};

// Looks through the list of the last OvFindScreens. A screen without a name gives null, which must
// not reach the comparison.
OvScreenRef screenNamed(const std::string& name) {
    for (unsigned i = 0; i < static_cast<unsigned>(OvGetScreenCount()); ++i) {
        const char* n = OvGetX11ScreenDisplayName(OvGetScreenAtIndex(i));
        if (n && name == n) return OvGetScreenAtIndex(i);
    }
    return nullptr;
}

// ---- The answers per output --------------------------------------------------

struct OutputCase {
    const char* spec;
    const char* name;
    OvRect bounds;
    // The mode in pixels, turned as the output is; over the size of bounds it gives scale.
    OvSize rendering;
    OvScale scale;
    double refresh;
    int rotation;
};

// DP-2 has 2560 / 2048 = 1.25 across and 1440 / 960 = 1.5 down. The rotation follows from the
// transform's low two bits, a quarter turn each: 6 leaves 2, so 180, and 7 leaves 3, so 270. The
// last spec names no logical size, so the compositor derives 1080x1920.
const OutputCase kOutputs[] = {
    // Scale 2 of a 4K panel.
    {"name=DP-1 mode=3840x2160 refresh=60000 pos=0x0 logical=1920x1080 scale=2", "DP-1", {0, 0, 1920, 1080},
     {3840, 2160}, {2.0, 2.0}, 60.0, 0},
    // 1.5: the integer scale announced (2) is not the true one.
    {"name=HDMI-A-1 mode=1920x1080 refresh=59940 pos=1920x0 logical=1280x720 scale=2", "HDMI-A-1",
     {1920, 0, 1280, 720}, {1920, 1080}, {1.5, 1.5}, 59.94, 0},
    // A quarter turn: the mode is the panel's, the desktop's sides are swapped.
    {"name=eDP-1 mode=1920x1200 refresh=144000 pos=3200x0 logical=1200x1920 transform=1", "eDP-1",
     {3200, 0, 1200, 1920}, {1200, 1920}, {1.0, 1.0}, 144.0, 90},
    // Flipped and turned by 180: its angle. Different scales per axis.
    {"name=DP-2 mode=2560x1440 refresh=75000 pos=0x1080 logical=2048x960 transform=6", "DP-2",
     {0, 1080, 2048, 960}, {2560, 1440}, {1.25, 1.5}, 75.0, 180},
    {"name=DP-3 mode=1920x1080 refresh=60000 pos=5000x0 transform=7", "DP-3", {5000, 0, 1080, 1920},
     {1080, 1920}, {1.0, 1.0}, 60.0, 270},
};

TEST_F(Wayland, EveryOutputIsAScreenWithItsAnswers) {
    std::vector<std::string> args;
    for (const OutputCase& c : kOutputs) args.insert(args.end(), {"--output", c.spec});
    TestCompositor compositor(args);
    ASSERT_TRUE(compositor.ready);
    ASSERT_EQ(OvFindScreens(), static_cast<int>(std::size(kOutputs)));
    for (unsigned i = 0; i < std::size(kOutputs); ++i) {
        const OutputCase& c = kOutputs[i];
        SCOPED_TRACE(c.spec);
        OvScreenRef s = OvGetScreenAtIndex(i);  // in the order announced
        // An assertion rather than an expectation: on the wrong screen the checks below would all
        // mislead.
        ASSERT_STREQ(OvGetX11ScreenDisplayName(s), c.name);
        EXPECT_TRUE(OvRectEqual(OvGetScreenBounds(s), c.bounds));
        const OvSize rendering = OvGetScreenRenderingSize(s);
        EXPECT_EQ(rendering.width, c.rendering.width);
        EXPECT_EQ(rendering.height, c.rendering.height);
        EXPECT_EQ(OvGetScreenScale(s).x, c.scale.x);
        EXPECT_EQ(OvGetScreenScale(s).y, c.scale.y);
        EXPECT_EQ(OvGetScreenPixelRatio(s).x, c.scale.x);
        EXPECT_EQ(OvGetScreenPixelRatio(s).y, c.scale.y);
        // Compared exactly. The compositor sends thousandths of a hertz, and 59940 / 1000.0 is the
        // same double as 59.94, while a product with 0.001 need not be.
        EXPECT_EQ(OvGetScreenRefreshRate(s), c.refresh);
        EXPECT_EQ(OvGetScreenRotation(s), c.rotation);
        EXPECT_EQ(OvGetScreenColorDepth(s), 32);
        EXPECT_EQ(OvIsScreenPrimary(s), i == 0 ? 1 : 0);
        EXPECT_EQ(OvIsScreenMirroring(s), 0);
        EXPECT_EQ(OvGetScreenEdid(s), nullptr);  // no DRM connectors here
    }
    EXPECT_EQ(OvGetX11ScreenEventBase(), 0);
}

// Without xdg-output: the output's position and its mode over its integer
// scale; the name only from wl_output version 4. Version 1 announces no
// scale (and no done).
TEST_F(Wayland, WithoutXdgOutputTheIntegerScaleCounts) {
    // The bounds are the mode over the scale: 3840 / 2 = 1920. At version 1 no scale event comes,
    // so the scale counts as 1 and the bounds are the mode itself.
    struct Case {
        int outputVersion;
        const char* name;
        OvRect bounds;
        double scale;
    } cases[] = {
        {4, "DP-1", {1920, 0, 1920, 1080}, 2.0},
        {3, nullptr, {1920, 0, 1920, 1080}, 2.0},
        {1, nullptr, {1920, 0, 3840, 2160}, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outputVersion);
        // The logical size is a decoy: with xdg-output off it is not sent, and a library that used
        // it would arrive at a scale of 3840 / 1280 = 3.
        TestCompositor compositor({"--no-xdg-output", "--output-version", std::to_string(c.outputVersion), "--output",
                                   "name=DP-1 mode=3840x2160 pos=1920x0 logical=1280x720 scale=2"});
        ASSERT_TRUE(compositor.ready);
        ASSERT_EQ(OvFindScreens(), 1);
        OvScreenRef s = OvGetScreenAtIndex(0);
        EXPECT_TRUE(OvRectEqual(OvGetScreenBounds(s), c.bounds));
        EXPECT_EQ(OvGetScreenScale(s).x, c.scale);
        EXPECT_EQ(OvGetScreenScale(s).y, c.scale);
        EXPECT_EQ(OvGetScreenRenderingSize(s).width, 3840);
        // The compositor sends the name as the model too, so null also shows that the model is not
        // passed off as a name.
        if (c.name) EXPECT_STREQ(OvGetX11ScreenDisplayName(s), c.name);
        else EXPECT_EQ(OvGetX11ScreenDisplayName(s), nullptr);
        EXPECT_EQ(OvIsScreenPrimary(s), 1);  // none at (0, 0): the first
    }
}

// Output version 3 with xdg-output (as Weston offers): the name is xdg-output's.
TEST_F(Wayland, TheNameComesFromXdgOutputBeforeVersion4) {
    // At version 3 the compositor sends no name event for wl_output, which leaves the one of
    // xdg-output.
    TestCompositor compositor({"--output-version", "3", "--output", "name=HDMI-A-2 mode=1920x1080"});
    ASSERT_TRUE(compositor.ready);
    ASSERT_EQ(OvFindScreens(), 1);
    EXPECT_STREQ(OvGetX11ScreenDisplayName(OvGetScreenAtIndex(0)), "HDMI-A-2");
}

TEST_F(Wayland, PrimaryAtTheOriginElseTheFirstAndMirroringForEqualBounds) {
    // Both outputs are 1920x1080, so equal positions mean equal bounds. Two at the origin are both
    // primary; two that share another place mirror each other as well, but there the first alone
    // is primary.
    struct Case {
        const char* positions[2];
        int primary[2];
        int mirroring[2];
    } cases[] = {
        {{"0x0", "1920x0"}, {1, 0}, {0, 0}},
        {{"1920x0", "0x0"}, {0, 1}, {0, 0}},
        {{"100x0", "2020x0"}, {1, 0}, {0, 0}},
        {{"0x0", "0x0"}, {1, 1}, {1, 1}},
        {{"1920x0", "1920x0"}, {1, 0}, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.positions[0]) + " " + c.positions[1]);
        TestCompositor compositor({"--output", std::string("name=DP-1 pos=") + c.positions[0], "--output",
                                   std::string("name=DP-2 pos=") + c.positions[1]});
        ASSERT_TRUE(compositor.ready);
        ASSERT_EQ(OvFindScreens(), 2);
        for (unsigned i = 0; i < 2; ++i) {
            EXPECT_EQ(OvIsScreenPrimary(OvGetScreenAtIndex(i)), c.primary[i]) << "screen " << i;
            EXPECT_EQ(OvIsScreenMirroring(OvGetScreenAtIndex(i)), c.mirroring[i]) << "screen " << i;
        }
    }
}

TEST_F(Wayland, OutputsAddedOrRemovedAreSeenByTheNextFind) {
    TestCompositor compositor({"--output", "name=DP-1 gamma=256"});
    ASSERT_TRUE(compositor.ready);
    ASSERT_EQ(OvFindScreens(), 1);
    OvScreenRef first = OvGetScreenAtIndex(0);
    // command() waits for "ok", so the output exists before the next find starts.
    ASSERT_TRUE(compositor.command("add name=HDMI-A-1 pos=1920x0 mode=1280x1024"));
    ASSERT_EQ(OvFindScreens(), 2);
    EXPECT_STREQ(OvGetX11ScreenDisplayName(OvGetScreenAtIndex(1)), "HDMI-A-1");
    EXPECT_TRUE(OvRectEqual(OvGetScreenBounds(OvGetScreenAtIndex(1)), OvRect{1920, 0, 1280, 1024}));

    ASSERT_TRUE(compositor.command("remove DP-1"));
    ASSERT_EQ(OvFindScreens(), 1);
    EXPECT_STREQ(OvGetX11ScreenDisplayName(OvGetScreenAtIndex(0)), "HDMI-A-1");
    EXPECT_EQ(OvIsScreenPrimary(OvGetScreenAtIndex(0)), 1);  // the first, now
    (void)first;  // invalid since the second find, as on every system
}

// ---- Gamma ---------------------------------------------------------------------

// Ramps whose resampled words are known without the library: linear ramps
// stay linear, a constant stays constant.
struct Ramp {
    double red[256], green[256], blue[256];
    Ramp() {
        // Dividing by 255 puts the ends at exactly 0 and 1, so they become the words 0 and 65535
        // at each size.
        for (int i = 0; i < 256; ++i) {
            red[i] = i / 255.0;
            green[i] = 0.5;
            blue[i] = 1.0 - i / 255.0;
        }
    }
};

// The layout the control expects: red, then green, then blue, size words each. At size 256 t is j
// / 255, and 65535 / 255 is 257, so word 128 is 32896 in red and 32639 in blue. size must be at
// least 2, or t divides by zero.
std::vector<std::uint16_t> expectedWords(std::size_t size) {
    std::vector<std::uint16_t> words(3 * size);
    for (std::size_t j = 0; j < size; ++j) {
        const double t = static_cast<double>(j) / static_cast<double>(size - 1);
        words[j] = static_cast<std::uint16_t>(std::lround(65535.0 * t));
        words[size + j] = 32768;  // 0.5 of 65535, rounded half up
        words[2 * size + j] = static_cast<std::uint16_t>(std::lround(65535.0 * (1.0 - t)));
    }
    return words;
}

TEST_F(Wayland, GammaIsResampledToTheControlsSizeWordForWord) {
    // 256 is the ramp's own size; the other two need values between its entries.
    const std::size_t sizes[] = {256, 1024, 4096};
    std::vector<std::string> args;
    for (std::size_t size : sizes)
        args.insert(args.end(), {"--output", "name=OUT-" + std::to_string(size) + " gamma=" + std::to_string(size)});
    TestCompositor compositor(args);
    ASSERT_TRUE(compositor.ready);
    ASSERT_EQ(OvFindScreens(), 3);
    const Ramp ramp;
    for (std::size_t size : sizes) {
        const std::string name = "OUT-" + std::to_string(size);
        SCOPED_TRACE(name);
        OvScreenRef s = screenNamed(name);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(OvSupportsScreenGraphicsCardGamma(s), 1);
        ASSERT_EQ(OvSetScreenGraphicsCardGamma(s, ramp.red, ramp.green, ramp.blue), 1);
        // This wait has to come before ramp(): the compositor writes the file and then prints the
        // line, so the file is complete once the line is here.
        EXPECT_EQ(compositor.child->lineStartingWith("ramp " + name),
                  "ramp " + name + " " + std::to_string(3 * size) + " sealed");
        EXPECT_EQ(compositor.ramp(name), expectedWords(size));

        // Read back: the ramp set, as its words say it.
        double red[256], green[256], blue[256];
        ASSERT_EQ(OvGetScreenGraphicsCardGamma(s, red, green, blue), 1);
        for (int i = 0; i < 256; ++i) {
            // Rounding to 16 bits moves a value by at most half a step of 1/65535, and a value
            // between two such words by no more. Green has the same word throughout, so its
            // tolerance just covers the arithmetic in doubles.
            EXPECT_NEAR(red[i], ramp.red[i], 0.5 / 65535) << i;
            EXPECT_NEAR(green[i], 32768.0 / 65535, 1e-12) << i;
            EXPECT_NEAR(blue[i], ramp.blue[i], 0.5 / 65535) << i;
        }
    }
}

TEST_F(Wayland, GammaControlKeptAfterTheScreensAreReleased) {
    TestCompositor compositor({"--output", "name=DP-1 gamma=256"});
    ASSERT_TRUE(compositor.ready);
    ASSERT_EQ(OvFindScreens(), 1);
    const Ramp ramp;
    ASSERT_EQ(OvSetScreenGraphicsCardGamma(OvGetScreenAtIndex(0), ramp.red, ramp.green, ramp.blue), 1);
    ASSERT_THAT(compositor.child->lineStartingWith("ramp DP-1"), HasSubstr("sealed"));
    // A new manager and list: the control, and the ramp, stay.
    OvReleaseScreens();
    ASSERT_EQ(OvFindScreens(), 1);
    double red[256], green[256], blue[256];
    EXPECT_EQ(OvGetScreenGraphicsCardGamma(OvGetScreenAtIndex(0), red, green, blue), 1);
    // The last word is 65535, which divides back to exactly 1.
    EXPECT_EQ(red[255], 1.0);
    // The line would come if the control had been destroyed. The wait is short because a passing
    // test sits through it in full.
    EXPECT_EQ(compositor.child->lineStartingWith("restored", 300), "");
}

TEST_F(Wayland, NoGammaWhereTheCompositorGivesNoRamp) {
    // For the last two sizes the compositor does grant the control, so the library has to turn
    // them down itself. 65537 entries are one more than there are 16-bit values; 4294967295 of
    // them would take 25769803770 bytes, which does not fit in 32 bits.
    struct Case {
        const char* why;
        std::vector<std::string> args;
        const char* command;
    } cases[] = {
        {"no protocol", {"--no-gamma-control", "--output", "name=DP-1 gamma=256"}, nullptr},
        {"size 0", {"--output", "name=DP-1 gamma=0"}, nullptr},
        {"another client holds it", {"--output", "name=DP-1 gamma=256"}, "hold DP-1"},
        {"a size past any card's", {"--output", "name=DP-1 gamma=65537"}, nullptr},
        {"the largest size the protocol can say", {"--output", "name=DP-1 gamma=4294967295"}, nullptr},
    };
    const Ramp ramp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TestCompositor compositor(c.args);
        ASSERT_TRUE(compositor.ready);
        // The hold has to be in place before the library asks for a control.
        if (c.command) ASSERT_TRUE(compositor.command(c.command));
        ASSERT_EQ(OvFindScreens(), 1);
        OvScreenRef s = OvGetScreenAtIndex(0);
        EXPECT_EQ(OvSupportsScreenGraphicsCardGamma(s), 0);
        EXPECT_EQ(OvSetScreenGraphicsCardGamma(s, ramp.red, ramp.green, ramp.blue), 0);
        double red[256], green[256], blue[256];
        EXPECT_EQ(OvGetScreenGraphicsCardGamma(s, red, green, blue), 0);
        // The compositor writes a file for a complete ramp, so no words means that none arrived.
        EXPECT_EQ(compositor.ramp("DP-1").size(), 0u);
        // Releases the screens while the compositor still runs; its destructor would kill it
        // first.
        OvReleaseScreens();
    }
}

// A control the compositor ends undoes the ramp: get and support say so.
TEST_F(Wayland, AFailedControlKeepsNoRamp) {
    TestCompositor compositor({"--output", "name=DP-1 gamma=256"});
    ASSERT_TRUE(compositor.ready);
    ASSERT_EQ(OvFindScreens(), 1);
    OvScreenRef s = OvGetScreenAtIndex(0);
    const Ramp ramp;
    ASSERT_EQ(OvSetScreenGraphicsCardGamma(s, ramp.red, ramp.green, ramp.blue), 1);
    // The control ends between two calls of the library, so the next one has to notice that rather
    // than answer from the ramp it set before.
    ASSERT_TRUE(compositor.command("fail DP-1"));
    double red[256], green[256], blue[256];
    EXPECT_EQ(OvGetScreenGraphicsCardGamma(s, red, green, blue), 0);
    // A new control can be had, and holds the next ramp.
    EXPECT_EQ(OvSupportsScreenGraphicsCardGamma(s), 1);
    EXPECT_EQ(OvSetScreenGraphicsCardGamma(s, ramp.red, ramp.green, ramp.blue), 1);
    EXPECT_EQ(OvGetScreenGraphicsCardGamma(s, red, green, blue), 1);
}

// The protocol cannot read a ramp: before this process sets one, get fails.
// Asking for support leaves the control free for other clients.
TEST_F(Wayland, GammaGetFailsUntilARampIsSet) {
    TestCompositor compositor({"--output", "name=DP-1 gamma=256"});
    ASSERT_TRUE(compositor.ready);
    ASSERT_EQ(OvFindScreens(), 1);
    OvScreenRef s = OvGetScreenAtIndex(0);
    ASSERT_EQ(OvSupportsScreenGraphicsCardGamma(s), 1);
    // Support is found out by taking a control and reading its size. This line shows that the
    // control was destroyed again rather than kept.
    EXPECT_THAT(compositor.child->lineStartingWith("restored"), "restored DP-1");
    double red[256], green[256], blue[256];
    EXPECT_EQ(OvGetScreenGraphicsCardGamma(s, red, green, blue), 0);
}

// ---- A compositor that goes away or stalls --------------------------------------------

TEST_F(Wayland, ACompositorGoneBetweenCallsGivesZeroAnswers) {
    TestCompositor compositor({"--output", "name=DP-1 gamma=256"});
    ASSERT_TRUE(compositor.ready);
    ASSERT_EQ(OvFindScreens(), 1);
    OvScreenRef s = OvGetScreenAtIndex(0);
    // Killed rather than told to quit, so the socket file stays in the folder with no one
    // listening, and the find below cannot connect.
    compositor.child->stop();
    const Ramp ramp;
    // The handle may still be used here: no find or release has come since it was obtained.
    EXPECT_EQ(OvSupportsScreenGraphicsCardGamma(s), 0);
    EXPECT_EQ(OvSetScreenGraphicsCardGamma(s, ramp.red, ramp.green, ramp.blue), 0);
    EXPECT_EQ(OvFindScreens(), 0);
    EXPECT_EQ(OvGetScreenCount(), 0);
}

TEST_F(Wayland, ACompositorThatDiesOrStallsMidCallGivesZeroAnswers) {
    // get_xdg_output is received during the find, the other two not before a gamma call. A stalled
    // compositor keeps its socket open, so there the calls return just because the library limits
    // its own wait.
    struct Case {
        const char* how;
        const char* request;
    } cases[] = {
        {"--die-on", "get_xdg_output"},   {"--stall-on", "get_xdg_output"},
        {"--die-on", "get_gamma_control"}, {"--stall-on", "get_gamma_control"},
        {"--die-on", "set_gamma"},         {"--stall-on", "set_gamma"},
    };
    const Ramp ramp;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.how) + " " + c.request);
        TestCompositor compositor({c.how, c.request, "--output", "name=DP-1 gamma=256"});
        ASSERT_TRUE(compositor.ready);
        const int found = OvFindScreens();
        if (std::strcmp(c.request, "get_xdg_output") == 0) {
            EXPECT_EQ(found, 0);
            EXPECT_EQ(OvGetScreenAtIndex(0), nullptr);
        } else {
            ASSERT_EQ(found, 1);
            OvScreenRef s = OvGetScreenAtIndex(0);
            EXPECT_EQ(OvSetScreenGraphicsCardGamma(s, ramp.red, ramp.green, ramp.blue), 0);
            // The calls after the one that failed must give 0 as well, rather than report a ramp
            // the compositor did not confirm.
            double red[256], green[256], blue[256];
            EXPECT_EQ(OvGetScreenGraphicsCardGamma(s, red, green, blue), 0);
            EXPECT_EQ(OvSupportsScreenGraphicsCardGamma(s), 0);
        }
        // Index 2 is 'd' in "--die-on" and 's' in "--stall-on". The line proves that the
        // compositor got as far as the request, so the zeros do not come from an earlier failure.
        EXPECT_FALSE(compositor.child->lineStartingWith(c.how[2] == 'd' ? "dying" : "stalling").empty());
        OvReleaseScreens();
    }
}

TEST_F(Wayland, WithoutACompositorOrDisplayThereAreNoScreens) {
    // Not even a runtime folder: nothing to look for, and nothing said about it.
    unsetenv("XDG_RUNTIME_DIR");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("DISPLAY");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(OvFindScreens(), 0);
    // libwayland prints an error of its own when it is asked to connect without XDG_RUNTIME_DIR,
    // so silence means that the library looked first.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    OvReleaseScreens();

    RuntimeDir empty;
    setenv("XDG_RUNTIME_DIR", empty.path.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("DISPLAY");
    // This time there is a folder, but no socket in it.
    EXPECT_EQ(OvFindScreens(), 0);
    // wayland-0 in the runtime folder is the default socket.
    TestCompositor compositor({"--output", "name=DP-1"});
    ASSERT_TRUE(compositor.ready);
    OvReleaseScreens();
    // The constructor set this again. Renaming the socket file is enough to move it: connecting
    // goes by the path, and the compositor goes on listening on the same socket.
    unsetenv("WAYLAND_DISPLAY");
    fs::rename(compositor.runtime.path + "/" + kSocket, compositor.runtime.path + "/wayland-0");
    EXPECT_EQ(OvFindScreens(), 1);
}

// ---- EDIDs from the DRM connectors ------------------------------------------------------

std::vector<std::uint8_t> edidFile() {
    // A missing file gives no bytes instead of an error, so a test that depends on the contents
    // should check the size.
    std::ifstream in(OV_SOURCE_DIR "/examples/edid/nec-pa272w.bin", std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A tree of files in memory; a file without bytes given as null is unreadable.
class FakeFiles final : public ov::platform::FileApi {
public:
    // Listings and contents are kept apart, so a connector can be listed without having an edid
    // file. files holds pointers, so the vectors behind them must outlive this object.
    std::map<std::string, std::vector<std::string>> folders;
    std::map<std::string, const std::vector<std::uint8_t>*> files;

    bool listDirectory(const char* path, std::vector<std::string>& names) override {
        auto f = folders.find(path);
        if (f == folders.end()) return false;
        names = f->second;
        return true;
    }
    bool readFile(const char* path, std::size_t limit, std::vector<std::uint8_t>& bytes, bool& more) override {
        auto f = files.find(path);
        if (f == files.end() || !f->second) return false;
        // At most limit bytes are handed over, and more says whether the file goes on past them.
        // Without more, a file that is too long but starts well would look valid.
        bytes.assign(f->second->begin(), f->second->begin() + std::min(limit, f->second->size()));
        more = f->second->size() > limit;
        return true;
    }
};

TEST(WaylandDrmEdid, TheConnectorOfTheOutputsNameGivesTheEdid) {
    const std::vector<std::uint8_t> edid = edidFile();
    ASSERT_EQ(edid.size(), 256u);
    const std::vector<std::uint8_t> empty;
    std::vector<std::uint8_t> oversized = edid;
    // It starts with a complete EDID, so its length alone can rule it out: 256 blocks of 128 bytes
    // are 32768, and this is one byte more.
    oversized.resize(256 * 128 + 1);
    FakeFiles fake;
    // Real connectors of two cards, mixed with entries that are no connectors and names that come
    // close to the pattern.
    fake.folders["/sys/class/drm"] = {"card0",         "card0-DP-10",      "card0-eDP-1", "card0-HDMI-A-1",
                                      "card1-DP-3",    "version",          "renderD128",  "card0-DP-4",
                                      "card0-DP-5",    "cardX-DP-6",       "card0DP-7"};
    fake.files["/sys/class/drm/card0-DP-10/edid"] = &edid;
    fake.files["/sys/class/drm/card0-eDP-1/edid"] = &empty;
    fake.files["/sys/class/drm/card0-HDMI-A-1/edid"] = nullptr;  // unreadable
    fake.files["/sys/class/drm/card1-DP-3/edid"] = &edid;
    fake.files["/sys/class/drm/card0-DP-4/edid"] = &oversized;
    fake.files["/sys/class/drm/cardX-DP-6/edid"] = &edid;
    fake.files["/sys/class/drm/card0DP-7/edid"] = &edid;
    // DP-6 and DP-7 do have a valid edid file, so it is the folder's name that rules them out. The
    // name with "../" must not lead back to the file of DP-10.
    struct Case {
        const char* connector;
        bool found;
    } cases[] = {
        {"DP-10", true},  {"DP-3", true},  // on a second card too
        {"DP-1", false},                   // DP-10 is another connector
        {"eDP-1", false},                  // empty: nothing connected
        {"HDMI-A-1", false},               // unreadable
        {"DP-4", false},                   // larger than any EDID
        {"DP-5", false},                   // no edid file
        {"DP-6", false},  {"DP-7", false}, // not named cardN-NAME
        {"", false},      {"../card0-DP-10", false},
    };
    for (const Case& c : cases) {
        // The caller owns the result, so the unique_ptr deletes it at the end of each round.
        std::unique_ptr<OvEdid> got(ovDrmConnectorEdid(fake, c.connector));
        EXPECT_EQ(got != nullptr, c.found) << c.connector;
        if (got) EXPECT_STREQ(OvGetEdidSerialNumber(reinterpret_cast<OvEdidRef>(got.get())), "3Y101897TW");
    }
    // Here even /sys/class/drm is missing, so listDirectory gives false.
    FakeFiles noDrm;
    EXPECT_EQ(ovDrmConnectorEdid(noDrm, "DP-10"), nullptr);
}

TEST_F(Wayland, AScreenHasTheEdidOfItsConnector) {
    const std::vector<std::uint8_t> edid = edidFile();
    FakeFiles fake;
    fake.folders["/sys/class/drm"] = {"card0-DP-1", "card0-DP-2"};
    fake.files["/sys/class/drm/card0-DP-2/edid"] = &edid;
    // A copy of the default system in which the file access alone is replaced: the real Wayland
    // connection is used together with made-up connectors.
    ov::platform::System system = ov::platform::defaultSystem();
    system.files = &fake;
    // What is installed is a pointer to a local variable, so it has to be taken out again before
    // the function ends.
    ov::platform::detail::installedSystem.store(&system);
    TestCompositor compositor({"--output", "name=DP-1", "--output", "name=DP-2 pos=1920x0"});
    ASSERT_TRUE(compositor.ready);
    // The answers are copied out here and checked after the pointer is cleared, so the
    // expectations run with the fake already gone.
    const int found = OvFindScreens();
    const bool noEdidOnDp1 = OvGetScreenEdid(screenNamed("DP-1")) == nullptr;
    OvEdidRef edidOfDp2 = OvGetScreenEdid(screenNamed("DP-2"));
    const std::string serial = edidOfDp2 ? OvGetEdidSerialNumber(edidOfDp2) : "";
    OvReleaseScreens();
    ov::platform::detail::installedSystem.store(nullptr);
    EXPECT_EQ(found, 2);
    EXPECT_TRUE(noEdidOnDp1);
    EXPECT_EQ(serial, "3Y101897TW");
}

// ---- ovinfo ----------------------------------------------------------------------

// ovinfo's output and exit code, run to its end.
struct ToolRun {
    std::string out;
    int exit = -1;
};
// The tool inherits this process's environment, so it meets the compositor the test has started.
// Its output is read before the wait because it could block on a full pipe and not end.
ToolRun ovinfo(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {OV_OVINFO};
    argv.insert(argv.end(), args.begin(), args.end());
    Child child(argv, {});
    ToolRun run;
    run.out = child.all();
    run.exit = child.wait();
    return run;
}

TEST_F(Wayland, OvinfoNamesTheSourceOfEachScreen) {
    TestCompositor compositor({"--output", "name=DP-1"});
    ASSERT_TRUE(compositor.ready);
    const ToolRun json = ovinfo({"--json", "screens"});
    ASSERT_EQ(json.exit, 0) << json.out;
    EXPECT_THAT(json.out, HasSubstr("\"source\": \"wayland\""));
    EXPECT_THAT(json.out, HasSubstr("\"x11DisplayName\": \"DP-1\""));
    // The columns are padded, hence " +", and the newline makes the source the last one.
    EXPECT_THAT(ovinfo({"screens"}).out, ::testing::ContainsRegex("fixed +wayland\n"));
}

// The compositor puts its ramp back when ovinfo ends: ovinfo says so, and
// --hold keeps the ramp, and the control, until interrupted.
TEST_F(Wayland, OvinfoHoldsTheRampUntilInterrupted) {
    TestCompositor compositor({"--output", "name=DP-1 gamma=256"});
    ASSERT_TRUE(compositor.ready);
    // ovinfo has ended when this returns, and its disconnection destroys the control. That is why
    // both a "ramp" and a "restored" line are due below, in this order.
    const ToolRun set = ovinfo({"gamma", "set", "--gamma", "2.2"});
    EXPECT_EQ(set.exit, 0) << set.out;
    EXPECT_THAT(set.out, HasSubstr("only while ovinfo runs; --hold keeps it"));
    EXPECT_EQ(compositor.child->lineStartingWith("ramp DP-1"), "ramp DP-1 768 sealed");
    EXPECT_EQ(compositor.child->lineStartingWith("restored"), "restored DP-1");

    Child held({OV_OVINFO, "--hold", "gamma", "reset"}, {});
    // Each call takes a line off the output, so these two check two different lines in their
    // order.
    EXPECT_THAT(held.lineStartingWith("screen 0"), HasSubstr("loaded the linear ramp"));
    EXPECT_THAT(held.lineStartingWith("screen 0"), HasSubstr("holding the ramp until interrupted"));
    EXPECT_EQ(compositor.child->lineStartingWith("ramp DP-1"), "ramp DP-1 768 sealed");
    std::vector<std::uint16_t> linear(768);
    // Within a channel the words rise in steps of 257, from 0 to 255 * 257 = 65535; i % 256 starts
    // again at each channel.
    for (int i = 0; i < 768; ++i) linear[i] = static_cast<std::uint16_t>((i % 256) * 257);
    EXPECT_EQ(compositor.ramp("DP-1"), linear);
    // Held: another client gets no control of the output.
    ASSERT_EQ(OvFindScreens(), 1);
    const Ramp ramp;
    // This process is the other client: the compositor refuses it a control while the one of
    // ovinfo owns the output.
    EXPECT_EQ(OvSetScreenGraphicsCardGamma(OvGetScreenAtIndex(0), ramp.red, ramp.green, ramp.blue), 0);
    EXPECT_EQ(compositor.child->lineStartingWith("restored", 200), "");

    kill(held.pid(), SIGINT);
    EXPECT_THAT(held.lineStartingWith("screen 0"), HasSubstr("released the ramp"));
    // 0 means that ovinfo handled the signal and exited; a process ended by SIGINT would give -1.
    EXPECT_EQ(held.wait(), 0);
    EXPECT_EQ(compositor.child->lineStartingWith("restored"), "restored DP-1");
}

// ---- Weston headless --------------------------------------------------------------

// Weston's headless backend with one 1920x1080 output, in a runtime folder
// of its own; with Xwayland, the X display it listens on.
class Weston {
public:
    explicit Weston(std::vector<std::string> args) {
        const std::string log = runtime.path + "/weston.log";
        // No shell or keyboard clients of its own: nothing but the compositor.
        const std::string config = runtime.path + "/weston.ini";
        // The temporary stream closes at the end of the statement, so the file is complete before
        // Weston starts.
        std::ofstream(config) << "[core]\nshell=fullscreen-shell.so\n[input-method]\npath=\n";
        std::vector<std::string> argv = {OV_WESTON,      "--backend=headless-backend.so", "--socket=wl-weston",
                                         "--width=1920", "--height=1080",                "--config=" + config,
                                         "--log=" + log};
        argv.insert(argv.end(), args.begin(), args.end());
        child = std::make_unique<Child>(argv, std::map<std::string, std::string>{{"XDG_RUNTIME_DIR", runtime.path}},
                                        runtime.path + "/stderr");
        const bool xwayland = std::find(args.begin(), args.end(), "--xwayland") != args.end();
        // Up to 300 rounds of 50 ms, 15 seconds. The socket file is the sign that Weston is up.
        // With Xwayland the log has to name the display as well; it is read from its start in each
        // round, since it may still be growing.
        for (int i = 0; i < 300 && !ready; ++i) {
            usleep(50000);
            if (!fs::exists(runtime.path + "/wl-weston")) continue;
            if (!xwayland) {
                ready = true;
                break;
            }
            std::ifstream in(log);
            std::string line;
            while (std::getline(in, line))
                if (auto at = line.find("xserver listening on display "); at != std::string::npos) {
                    xDisplay = line.substr(at + std::strlen("xserver listening on display "));
                    ready = true;
                }
        }
        setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
        setenv("WAYLAND_DISPLAY", "wl-weston", 1);
        unsetenv("DISPLAY");
    }
    // The other way round than in TestCompositor: the library disconnects first, and SIGTERM gives
    // Weston the chance to stop Xwayland, which SIGKILL could leave running.
    ~Weston() {
        OvReleaseScreens();
        child->terminate();
    }

    RuntimeDir runtime;
    std::unique_ptr<Child> child;
    bool ready = false;
    std::string xDisplay;
};

// The three calls have to agree that there is no ramp, whether Weston or Xwayland answers.
void expectNoRamp(OvScreenRef s) {
    const Ramp ramp;
    EXPECT_EQ(OvSupportsScreenGraphicsCardGamma(s), 0);
    EXPECT_EQ(OvSetScreenGraphicsCardGamma(s, ramp.red, ramp.green, ramp.blue), 0);
    double red[256], green[256], blue[256];
    EXPECT_EQ(OvGetScreenGraphicsCardGamma(s, red, green, blue), 0);
}

TEST_F(Wayland, WestonAtScale2) {
    Weston weston({"--scale=2"});
    ASSERT_TRUE(weston.ready);
    ASSERT_EQ(OvFindScreens(), 1);
    OvScreenRef s = OvGetScreenAtIndex(0);
    // Here --width and --height are the size of the desktop, and the mode is twice that: 3840 /
    // 1920 is the scale of 2.
    EXPECT_TRUE(OvRectEqual(OvGetScreenBounds(s), OvRect{0, 0, 1920, 1080}));
    EXPECT_EQ(OvGetScreenRenderingSize(s).width, 3840);
    EXPECT_EQ(OvGetScreenRenderingSize(s).height, 2160);
    EXPECT_EQ(OvGetScreenScale(s).x, 2.0);
    EXPECT_EQ(OvGetScreenScale(s).y, 2.0);
    EXPECT_EQ(OvGetScreenRefreshRate(s), 60.0);
    EXPECT_EQ(OvGetScreenRotation(s), 0);
    EXPECT_EQ(OvIsScreenPrimary(s), 1);
    EXPECT_NE(OvGetX11ScreenDisplayName(s), nullptr);  // xdg-output's name: Weston's wl_output is version 3
    expectNoRamp(s);  // Weston has no gamma control
}

TEST_F(Wayland, WestonTransforms) {
    // A quarter turn swaps the sides of the 1920x1080 output, and a flip does not change the
    // angle. The transform is a start option, so each case runs a Weston of its own.
    struct Case {
        const char* transform;
        int rotation;
        OvRect bounds;
    } cases[] = {
        {"rotate-90", 90, {0, 0, 1080, 1920}},    {"rotate-180", 180, {0, 0, 1920, 1080}},
        {"rotate-270", 270, {0, 0, 1080, 1920}},  {"flipped-rotate-90", 90, {0, 0, 1080, 1920}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transform);
        Weston weston({std::string("--transform=") + c.transform});
        ASSERT_TRUE(weston.ready);
        ASSERT_EQ(OvFindScreens(), 1);
        OvScreenRef s = OvGetScreenAtIndex(0);
        EXPECT_EQ(OvGetScreenRotation(s), c.rotation);
        EXPECT_TRUE(OvRectEqual(OvGetScreenBounds(s), c.bounds));
        EXPECT_EQ(OvGetScreenRenderingSize(s).width, c.bounds.width);
        EXPECT_EQ(OvGetScreenScale(s).x, 1.0);
    }
}

// Both reachable, as in every Wayland session with Xwayland: the compositor
// answers, with the scale only it knows.
TEST_F(Wayland, WestonWithXwaylandIsAnsweredFromWayland) {
    Weston weston({"--scale=2", "--xwayland"});
    ASSERT_TRUE(weston.ready);
    // The constructor cleared DISPLAY; set again, it lets either backend find a server.
    setenv("DISPLAY", weston.xDisplay.c_str(), 1);
    ASSERT_EQ(OvFindScreens(), 1);
    OvScreenRef s = OvGetScreenAtIndex(0);
    EXPECT_EQ(OvGetScreenScale(s).x, 2.0);
    EXPECT_EQ(OvGetScreenRenderingSize(s).width, 3840);
    // XWAYLAND0 is the name the X11 backend gives, as the next test shows, so meeting it here
    // would mean that the wrong backend answered.
    EXPECT_STRNE(OvGetX11ScreenDisplayName(s), "XWAYLAND0");
    expectNoRamp(s);
}

// Only Xwayland reachable: the X11 backend answers what it can tell, and no
// ramp, since Xwayland's changes nothing on screen.
TEST_F(Wayland, XwaylandAloneHasNoRamp) {
    Weston weston({"--scale=2", "--xwayland"});
    ASSERT_TRUE(weston.ready);
    RuntimeDir empty;
    // An empty runtime folder and no WAYLAND_DISPLAY hide the compositor, while Xwayland, which is
    // already running, stays reachable through DISPLAY.
    setenv("XDG_RUNTIME_DIR", empty.path.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("DISPLAY", weston.xDisplay.c_str(), 1);
    ASSERT_EQ(OvFindScreens(), 1);
    OvScreenRef s = OvGetScreenAtIndex(0);
    ASSERT_STREQ(OvGetX11ScreenDisplayName(s), "XWAYLAND0");
    EXPECT_TRUE(OvRectEqual(OvGetScreenBounds(s), OvRect{0, 0, 1920, 1080}));
    expectNoRamp(s);
    // Xwayland ends with this test, so DISPLAY must not point later ones at it.
    unsetenv("DISPLAY");
}

// ---- Profiles through colord -------------------------------------------------

// colord on a private system bus (scripts/colord-bus.sh), this process
// pointed at it; both stopped at the end.
class ColordBus {
public:
    ColordBus() {
        const std::string script = std::string(OV_SOURCE_DIR) + "/scripts/colord-bus.sh";
        // bash takes the script as $0 and the folder as $1, loads the script and prints two
        // process ids. If the output starts with anything else the scan fails and both ids become
        // 0, which the test checks for.
        FILE* pipe = popen(("bash -c '. \"$0\" && ov_start_colord \"$1\" >&2 && echo $ov_bus_pid $ov_colord_pid' " + script +
                            " " + dir.path + " 2>&1")
                               .c_str(),
                           "r");
        if (!pipe) return;
        if (std::fscanf(pipe, "%d %d", &bus, &colord) != 2) bus = colord = 0;
        pclose(pipe);
        setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + dir.path + "/bus.sock").c_str(), 1);
    }
    ~ColordBus() {
        // The check on pid matters: kill with 0 would signal the whole process group, the test
        // included.
        for (pid_t pid : {colord, bus})
            if (pid > 0) kill(pid, SIGCONT), kill(pid, SIGKILL);
        // /dev/null is not a folder, so nothing can exist at this address: later tests find no
        // system bus rather than the machine's own.
        setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/dev/null/no-system-bus", 1);
    }
    static std::string call(const std::string& arguments) {
        // Standard error is merged in, so the message of a failed call shows up in the assertion's
        // text.
        return run("gdbus call --system --dest org.freedesktop.ColorManager " + arguments + " 2>&1");
    }
    static std::string run(const std::string& command) {
        std::string text;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return text;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
        // The command's exit status is not passed on; callers judge by the text.
        pclose(pipe);
        return text;
    }

    RuntimeDir dir;
    pid_t bus = 0, colord = 0;
};


// Without colord or without a device a Wayland screen has no profiles;
// with the device a settings daemon makes for its connector, colord's
// default is the screen's profile both ways.
TEST_F(Wayland, ProfilesAreColordsWhereItHoldsADeviceForTheConnector) {
    TestCompositor compositor({"--output", "name=DP-1"});
    ASSERT_TRUE(compositor.ready);
    ASSERT_EQ(OvFindScreens(), 1);
    OvScreenRef s = OvGetScreenAtIndex(0);
    // The screen is found before colord runs, so the same handle has to give new answers as colord
    // and then the device appear.
    EXPECT_EQ(OvSupportsScreenProfile(s), 0) << "no colord";

    ColordBus colord;
    ASSERT_GT(colord.colord, 0) << "colord did not start";
    EXPECT_EQ(OvSupportsScreenProfile(s), 0) << "no device";
    // A prefix that ends in a dot: each use adds the method's name and its arguments.
    const std::string manager = "--object-path /org/freedesktop/ColorManager --method org.freedesktop.ColorManager.";
    const std::string made = ColordBus::call(manager + "CreateDevice xrandr-DP-1 normal "
                                             "\"{'Kind': 'display', 'Mode': 'physical', 'XRANDR_name': 'DP-1'}\"");
    // colord forms the object path from the device id with the hyphens replaced, so xrandr-DP-1
    // becomes xrandr_DP_1.
    ASSERT_THAT(made, HasSubstr("/devices/xrandr_DP_1")) << made;
    const std::string device = "/org/freedesktop/ColorManager/devices/xrandr_DP_1";
    EXPECT_EQ(OvSupportsScreenProfile(s), 1);
    // Supported but empty: the device exists and has no profile yet.
    EXPECT_EQ(ov::live::screenProfile(s), "");

    // A real profile made unique by its date, so that colord knows it by no other file.
    std::ifstream in("/usr/share/color/icc/colord/sRGB.icc", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An ICC header is 128 bytes long. The check also makes sure that index 30, written next,
    // exists.
    ASSERT_GT(bytes.size(), 128u);
    bytes[30] = 'w';
    const std::string path = colord.dir.path + "/screen.icc";
    std::ofstream(path, std::ios::binary) << bytes;
    ASSERT_EQ(OvSetScreenProfile(s, path.c_str()), 1);
    EXPECT_THAT(ColordBus::run("colormgr device-get-default-profile " + device), HasSubstr("Filename:      " + path));
    EXPECT_EQ(ov::live::screenProfile(s), path);
    const ToolRun json = ovinfo({"--json", "screens"});
    EXPECT_THAT(json.out, HasSubstr("\"profileSource\": \"colord\"")) << json.out;

    const std::string srgb = "/usr/share/color/icc/colord/sRGB.icc";
    const std::string system = ColordBus::call(manager + "FindProfileByFilename " + srgb);
    const std::size_t at = system.find("/org/");
    ASSERT_NE(at, std::string::npos) << system;
    // gdbus prints the object path in single quotes, so it runs from "/org/" up to the next quote.
    const std::string profile = system.substr(at, system.find('\'', at) - at);
    // The profile has to be added to the device before it can be made its default.
    ColordBus::run("colormgr device-add-profile " + device + " " + profile);
    ColordBus::run("colormgr device-make-profile-default " + device + " " + profile);
    EXPECT_EQ(ov::live::screenProfile(s), srgb) << "made default with colormgr";

    // Null takes the current default off the device. It had path and then srgb, so the first
    // removal brings path back and the second leaves none.
    ASSERT_EQ(OvSetScreenProfile(s, nullptr), 1);
    EXPECT_EQ(ov::live::screenProfile(s), path) << "the default removed: the one before it is the default";
    ASSERT_EQ(OvSetScreenProfile(s, nullptr), 1);
    EXPECT_THAT(ColordBus::run("colormgr device-get-default-profile " + device), HasSubstr("no assigned profile"));

    kill(colord.colord, SIGKILL);
    // colord is not a child of this process, so waitpid cannot be used. Signal 0 asks whether it
    // still exists, up to 100 times at 20 ms, so for two seconds.
    for (int i = 0; i < 100 && kill(colord.colord, 0) == 0; ++i) usleep(20000);
    EXPECT_EQ(OvSupportsScreenProfile(s), 0) << "colord gone";
    EXPECT_EQ(OvSetScreenProfile(s, path.c_str()), 0);
}

}  // namespace
