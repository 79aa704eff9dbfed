// The ICC profile of a screen: the buffer protocol of OvGetScreenProfile,
// the installation sequence of OvSetScreenProfile per monitor, the delete
// flag and the deletion of a stale installed copy, and clearing.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "alloc_hook.h"
#include "windows/color.h"
#include "forwarding_system.h"
#include "orvel2.h"
#include "platform/sim/sim_machine.h"
#include "windows/screen_win.h"
#include "screen/screen_manager.h"
#include "screen_fixture.h"

using ov::sim::ScopedMachine;
using ov::sim::SimMachine;

namespace {

// The sim's display name and monitor ids. Both the fixture's adapter and the expected call texts
// are built from these constants, so a changed id stays consistent across the two.
const std::string kAdapter = "\\\\.\\DISPLAY1";
const std::string kMonitorA = "MONITOR\\AAA0001\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\0000";
const std::string kMonitorB = "MONITOR\\BBB0001\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\0001";
const std::string kColorDir = "C:\\Windows\\system32\\spool\\drivers\\color";
const std::string kSource = "D:\\calibration\\new.icc";
// The path of the installed copy is the colour directory plus the last component of the source, so
// D:\calibration\new.icc becomes ...\color\new.icc. The expected sequences tell the caller's file
// and its copy apart by these two paths.
const std::string kCopy = kColorDir + "\\new.icc";

struct Profile : ::testing::Test {
    SimMachine m;
    // Declared after the machine, so it is constructed on a live machine and destroyed before it.
    ScopedMachine use{m};

    void SetUp() override {
        m.color.reportPaths = false;  // short texts for the buffer cases
        auto a = screen_fixture::adapter(kAdapter, 0, 0, 1920, 1080, 5);
        ov::sim::SimMonitor ma, mb;
        ma.deviceId = kMonitorA;
        mb.deviceId = kMonitorB;
        mb.stateFlags = 0;  // inactive monitors of the adapter are acted on as well
        // The list copies both monitors, so their ids and flags have to be set before this line;
        // later changes to the locals would not reach the adapter.
        a.monitors = {ma, mb};
        m.display.adapters = {a};
    }
    // Screens are released first, so a handle they hold is not counted as a leak. The machine is a
    // member and is still alive here, which it would not be after the fixture's destructor.
    void TearDown() override {
        OvReleaseScreens();
        EXPECT_EQ(screen_fixture::handlesLeftOpen(m), 0u) << "handles left open";
    }

    // Builds a screen directly, without enumeration, so a test can choose monitor ids and an
    // adapter name the sim does not know. The first id is also passed on its own, and an empty
    // list passes an empty string there. The caller owns the screen, and a handle made from it is
    // valid only while the pointer lives.
    std::unique_ptr<OvScreenWin> makeScreen(std::vector<std::string> ids = {kMonitorA, kMonitorB},
                                            const std::string& name = kAdapter) {
        return std::make_unique<OvScreenWin>(name, ids.empty() ? std::string() : ids[0], ids,
                                             OvRect{0, 0, 1920, 1080}, 32, 60.0, OvScale{1.0, 1.0},
                                             OvScale{1.0, 1.0}, 0, nullptr);
    }

    // The colour-management calls of the journal, "Name(args)", in order.
    std::vector<std::string> colourCalls() const {
        // Filters by exclusion: device context, enumeration, directory and text conversion calls
        // are dropped and everything else is kept. An unexpected system call therefore shows up in
        // the comparison instead of being ignored. The rfind(..., 0) tests are prefix tests, so
        // both conversion functions are dropped whatever follows the prefix.
        std::vector<std::string> out;
        for (const auto& c : m.core.journal())
            if (c.name != "CreateDCA" && c.name != "DeleteDC" && c.name != "EnumICMProfilesW" &&
                c.name != "GetColorDirectoryA" && c.name.rfind("MultiByte", 0) != 0 &&
                c.name.rfind("WideChar", 0) != 0)
                out.push_back(c.name + "(" + c.args + ")");
        return out;
    }
};

OvScreenRef handle(OvScreen* s) { return reinterpret_cast<OvScreenRef>(s); }
// Goes through the base pointer overload, so the derived pointer is converted to OvScreen* before
// the reinterpret_cast. Casting the derived pointer directly would be right only if both had the
// same address.
OvScreenRef handle(const std::unique_ptr<OvScreenWin>& s) { return handle(s.get()); }

// These builders spell a call exactly as the journal records it, with "null" for the null machine
// name. A change in the journal's format has to be made here too.
std::string disassociate(const std::string& p, const std::string& d) {
    return "DisassociateColorProfileFromDeviceW(null, " + p + ", " + d + ")";
}
// The flag is the delete flag: the tests expect 0 when the given path lies in the colour directory
// and 1 when it lies elsewhere and only a copy is to be removed.
std::string uninstall(const std::string& p, int flag) {
    return "UninstallColorProfileW(null, " + p + ", " + std::to_string(flag) + ")";
}
std::string deleteFile(const std::string& p) { return "DeleteFileW(" + p + ")"; }
std::string install(const std::string& p) { return "InstallColorProfileW(null, " + p + ")"; }
std::string associate(const std::string& p, const std::string& d) {
    return "AssociateColorProfileWithDeviceW(null, " + p + ", " + d + ")";
}

}  // namespace

TEST_F(Profile, GetDeliversTheTextByTheTwoCallProtocol) {
    m.color.associate(kMonitorA, "sRGB.icc");  // 8 bytes
    auto screen = makeScreen();
    // On input, length is the buffer's size; on return it changes only for a null buffer.
    // "sRGB.icc" has 8 characters, so the null call replaces 77 with 9, terminator included. With
    // a buffer of 3 bytes, "sRG" is written and length stays 3, so a caller cannot detect the cut
    // from the result or the length.
    const struct {
        const char* what;
        bool withBuffer;
        unsigned length;
        const char* expected;  // the buffer's first 12 bytes, '#' where untouched
        unsigned lengthAfter;
    } cases[] = {
        {"null buffer asks for the size", false, 77, "############", 9},
        {"the size asked for", true, 9, "sRGB.icc\0###", 9},
        {"more than needed: zero-filled", true, 11, "sRGB.icc\0\0\0#", 11},
        {"exactly the text: no terminator", true, 8, "sRGB.icc####", 8},
        {"too small: cut, no terminator", true, 3, "sRG#########", 3},
        {"zero bytes: nothing written", true, 0, "############", 0},
    };
    for (const auto& c : cases) {
        char buffer[12];
        // Filled with a character the text does not contain, so each byte left alone, including
        // those past the given length, can be told from a written zero.
        std::memset(buffer, '#', sizeof buffer);
        unsigned length = c.length;
        EXPECT_EQ(OvGetScreenProfile(handle(screen), c.withBuffer ? buffer : nullptr, &length), 1) << c.what;
        // Both strings are built with an explicit count of 12, because some expected texts contain
        // zeros and a plain C string comparison would stop at the first one.
        EXPECT_EQ(std::string(buffer, 12), std::string(c.expected, 12)) << c.what;
        EXPECT_EQ(length, c.lengthAfter) << c.what;
    }
}

TEST_F(Profile, WithoutAProfileGetReturnsZeroAndTouchesNothing) {
    auto known = makeScreen();
    // The fixture has only DISPLAY1, so no device context can be created for this name although
    // the monitor id is a known one.
    auto unknownAdapter = makeScreen({kMonitorA}, "\\\\.\\DISPLAY9");
    m.color.addInstalledProfile("sRGB.icc");  // installed, associated with nothing

    // Asks both ways, with a buffer and for the size alone, and requires that neither the bytes
    // nor the length change when the answer is 0.
    auto check = [&](OvScreenRef s, const char* what) {
        char buffer[4] = {'#', '#', '#', '#'};
        unsigned length = 4;
        EXPECT_EQ(OvGetScreenProfile(s, buffer, &length), 0) << what;
        EXPECT_EQ(OvGetScreenProfile(s, nullptr, &length), 0) << what;
        EXPECT_EQ(std::string(buffer, 4), "####") << what;
        EXPECT_EQ(length, 4u) << what;
    };
    check(handle(known), "no profile associated");
    check(handle(unknownAdapter), "no device context");
    // From here on a profile exists, so the next 0 can come only from the failing enumeration. The
    // final call, after the faults are cleared, confirms it by answering 1 for the same screen.
    m.color.associate(kMonitorA, "sRGB.icc");
    m.core.failAlways("EnumICMProfilesW");
    check(handle(known), "enumeration fails");
    m.core.clearFaults();
    unsigned length = 4;
    EXPECT_EQ(OvGetScreenProfile(handle(known), nullptr, &length), 1);
}

TEST_F(Profile, GetReturnsTheFirstProfileOnlyAsUtf8) {
    // The literal is split because "c" is a hex digit: written in one piece, the escape \x89 would
    // go on into "cran".
    m.color.associate(kMonitorA, "\xC3\x89" "cran.icc");  // "Écran.icc"
    m.color.associate(kMonitorA, "second.icc");
    auto screen = makeScreen();
    unsigned length = 0;
    ASSERT_EQ(OvGetScreenProfile(handle(screen), nullptr, &length), 1);
    // The length counts UTF-8 bytes, not characters: 2 for the first letter, 8 for "cran.icc" and
    // 1 for the terminator make 11.
    EXPECT_EQ(length, 11u);
    std::vector<char> buffer(length);
    ASSERT_EQ(OvGetScreenProfile(handle(screen), buffer.data(), &length), 1);
    EXPECT_STREQ(buffer.data(), "\xC3\x89" "cran.icc");
    std::vector<std::string> gdi;
    for (const auto& c : m.core.journal())
        if (c.name != "WideCharToMultiByte") gdi.push_back(c.name + "(" + c.args + ")");
    // Two calls to the getter, each creating a context, enumerating once and deleting the context,
    // make 6 entries. The conversions are left out because they are not part of the device context
    // sequence.
    ASSERT_EQ(gdi.size(), 6u);
    EXPECT_EQ(gdi[0], "CreateDCA(null, " + kAdapter + ", null, null)");
    EXPECT_EQ(gdi[1].rfind("EnumICMProfilesW(", 0), 0u) << gdi[1];
    EXPECT_EQ(gdi[2].rfind("DeleteDC(", 0), 0u) << "one device context per call, released: " << gdi[2];
}

namespace {

// The sim's device contexts, with the enumeration callback called as the
// system calls it: from frames that no exception can cross, and with the
// callback's first allocation failing.
class SystemFrames final : public ov::test::ForwardingGdi<> {
public:
    using ForwardingGdi::ForwardingGdi;
    // Remembers the library's callback and hands the system the wrapper below in its place. The
    // parameter is passed through unchanged, since it belongs to the library's callback, and a
    // null callback stays null.
    int enumICMProfiles(ov::platform::Handle dc, ov::platform::IcmEnumProc proc, std::intptr_t param) override {
        proc_ = proc;
        return inner_.enumICMProfiles(dc, proc ? &call : nullptr, param);
    }
    // Set once and never reset, so it records an escape in either of the two calls made by the
    // test.
    static inline bool escaped = false;

private:
    // The allocation failure is scoped to the try block, so it hits the library's callback and not
    // the sim's own code around it. An exception that gets this far is recorded and turned into 0,
    // the value that ends an enumeration, so the test can report it instead of crashing.
    static int call(const char16_t* fileName, std::intptr_t param) {
        try {
            ov::test::FailAllocation fail(1);
            return proc_(fileName, param);
        } catch (...) {
            escaped = true;
            return 0;
        }
    }
    // Static because the wrapper is a plain function whose only parameter is already taken by the
    // library's own value.
    static inline ov::platform::IcmEnumProc proc_ = nullptr;
};

}  // namespace

TEST_F(Profile, ACallbackOutOfMemoryLetsNoExceptionIntoTheSystem) {
    // The name has 35 characters, too long for the small-string storage of the common standard
    // libraries. A short name might need no allocation in the callback, and the injected failure
    // would then not occur.
    m.color.associate(kMonitorA, "a-profile-with-a-long-file-name.icc");
    auto screen = makeScreen();
    SystemFrames frames(m.gdi);
    // A copy of the machine's function table with only the GDI part replaced. It is installed by
    // address, so it and the wrapper must outlive their use, and the machine's own table is put
    // back before they go out of scope. The checks in between are EXPECT, since a failing ASSERT
    // would return before that.
    ov::platform::System sys = m.system();
    sys.gdi = &frames;
    ov::platform::installSystem(&sys);
    unsigned length = 0;
    EXPECT_EQ(OvGetScreenProfile(handle(screen), nullptr, &length), 0);
    EXPECT_EQ(OvSetScreenProfile(handle(screen), nullptr), 0) << "no current profile known: nothing cleared";
    ov::platform::installSystem(&m.system());
    EXPECT_FALSE(SystemFrames::escaped) << "an exception left the callback into the system's frames";
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(m.core.callCount("DisassociateColorProfileFromDeviceW"), 0u);
    // One context for the getter and one for the clearing, which first looks up the current
    // profile.
    EXPECT_EQ(m.core.callCount("DeleteDC"), 2u) << "each device context released";
}

TEST_F(Profile, SupportAnswers) {
    auto screen = makeScreen({});
    EXPECT_EQ(OvSupportsScreenProfile(handle(screen)), 1);
    EXPECT_TRUE(m.core.journal().empty()) << "support needs no system call";
}

TEST_F(Profile, SetRunsTheSequenceForEveryMonitorInOrderAndKeepsTheSource) {
    m.color.addFile(kSource, {1, 2, 3});
    auto screen = makeScreen();
    ASSERT_EQ(OvSetScreenProfile(handle(screen), kSource.c_str()), 1);
    // For the first monitor nothing is installed yet, so the uninstallation fails and the stale
    // copy is deleted by hand. For the second the uninstallation succeeds and that deletion is
    // skipped. Disassociating and associating take the caller's path; only the uninstallation and
    // the deletion take the copy's.
    EXPECT_EQ(colourCalls(), (std::vector<std::string>{
                                 disassociate(kSource, kMonitorA), uninstall(kCopy, 1), deleteFile(kCopy),
                                 install(kSource), associate(kSource, kMonitorA),
                                 // now installed: the copy is removed by the uninstallation itself
                                 disassociate(kSource, kMonitorB), uninstall(kCopy, 1), install(kSource),
                                 associate(kSource, kMonitorB)}));
    // Two monitors with two queries each make 4: the directory is looked up again for each
    // monitor, not kept.
    EXPECT_EQ(m.core.callCount("GetColorDirectoryA"), 4u) << "size, then text, once per monitor";
    EXPECT_EQ(m.color.profilesOf(kMonitorA), std::vector<std::string>{"new.icc"});
    EXPECT_EQ(m.color.profilesOf(kMonitorB), std::vector<std::string>{"new.icc"});
    EXPECT_EQ(m.color.files.at(kSource), (std::vector<std::uint8_t>{1, 2, 3})) << "the caller's file survives";
    EXPECT_TRUE(m.color.hasFile(kCopy));

    // The same file again: the installed copy is replaced, the source kept.
    m.color.addFile(kSource, {4, 5});
    EXPECT_EQ(OvSetScreenProfile(handle(screen), kSource.c_str()), 1);
    EXPECT_TRUE(m.color.hasFile(kSource));
    EXPECT_EQ(m.color.files.at(kCopy), (std::vector<std::uint8_t>{4, 5}));
    // Still the one deletion from the first run: the profile was installed throughout the second,
    // so each uninstallation succeeded.
    EXPECT_EQ(m.core.callCount("DeleteFileW"), 1u);
}

TEST_F(Profile, SetSucceedsWhenAnyMonitorSucceeds) {
    // Only installing and associating decide the result; failures of the three clean-up steps are
    // ignored. If the first installation fails, monitor A is not associated but B still is, giving
    // 1 association and the answer 1. If each installation fails, there are 0 associations and the
    // answer is 0.
    const struct {
        const char* failing;
        std::size_t nth;  // 0: always
        int expected;
        std::size_t associations;
    } cases[] = {
        {"AssociateColorProfileWithDeviceW", 1, 1, 2},
        {"AssociateColorProfileWithDeviceW", 2, 1, 2},
        {"AssociateColorProfileWithDeviceW", 0, 0, 2},
        {"InstallColorProfileW", 1, 1, 1},
        {"InstallColorProfileW", 0, 0, 0},
        {"DisassociateColorProfileFromDeviceW", 0, 1, 2},
        {"DeleteFileW", 0, 1, 2},
        {"UninstallColorProfileW", 0, 1, 2},
    };
    for (const auto& c : cases) {
        // A new machine per case keeps faults, call counts and installed profiles from carrying
        // over. It needs the fixture's adapters copied in, or the monitor ids would be unknown to
        // it.
        SimMachine fresh;
        ScopedMachine useFresh(fresh);
        fresh.display.adapters = m.display.adapters;
        fresh.color.addFile(kSource);
        if (c.nth) fresh.core.failNth(c.failing, c.nth);
        else fresh.core.failAlways(c.failing);
        auto screen = makeScreen();
        EXPECT_EQ(OvSetScreenProfile(handle(screen), kSource.c_str()), c.expected) << c.failing << " " << c.nth;
        EXPECT_EQ(fresh.core.callCount("AssociateColorProfileWithDeviceW"), c.associations)
            << c.failing << " " << c.nth << ": every monitor is tried, an association only after installing";
        EXPECT_EQ(fresh.core.totalOpen(), 0u);
    }
}

TEST_F(Profile, SetWithoutMonitorsCallsNothing) {
    auto screen = makeScreen({});
    // With no monitor to act on, not even the colour directory is queried.
    EXPECT_EQ(OvSetScreenProfile(handle(screen), kSource.c_str()), 0);
    EXPECT_TRUE(m.core.journal().empty());
}

TEST_F(Profile, TheDeleteFlagAndTheDeletionFollowTheColourDirectory) {
    // A path lies in the directory only if it starts with it, ignoring the case of ASCII letters.
    // Then the path itself is uninstalled with flag 0 and nothing is deleted, even if the
    // uninstallation fails. Otherwise the target is the directory, a backslash and the text after
    // the last separator of either kind: D:\p/q\r/a.icc gives ...\color\a.icc, with flag 1 and a
    // deletion if it was not installed.
    const struct {
        const char* what;
        std::string directory;  // "-": the query fails
        std::string path;
        bool installed;
        std::vector<std::string> expected;  // uninstall [delete] install
    } cases[] = {
        {"in the directory, letter case aside", kColorDir, "c:\\WINDOWS\\System32\\SPOOL\\drivers\\Color\\a.icc",
         false, {uninstall("c:\\WINDOWS\\System32\\SPOOL\\drivers\\Color\\a.icc", 0),
                 install("c:\\WINDOWS\\System32\\SPOOL\\drivers\\Color\\a.icc")}},
        {"in the directory and installed", kColorDir, kColorDir + "\\a.icc", true,
         {uninstall(kColorDir + "\\a.icc", 0), install(kColorDir + "\\a.icc")}},
        {"elsewhere, not installed: the stale copy is deleted", kColorDir, "D:\\p\\a.icc", false,
         {uninstall(kColorDir + "\\a.icc", 1), deleteFile(kColorDir + "\\a.icc"), install("D:\\p\\a.icc")}},
        {"elsewhere, installed: the uninstallation removes the copy", kColorDir, "D:\\p\\a.icc", true,
         {uninstall(kColorDir + "\\a.icc", 1), install("D:\\p\\a.icc")}},
        {"the directory further in the path", kColorDir, "D:\\" + kColorDir + "\\a.icc", false,
         {uninstall(kColorDir + "\\a.icc", 1), deleteFile(kColorDir + "\\a.icc"),
          install("D:\\" + kColorDir + "\\a.icc")}},
        {"only a to z compare regardless of case", "C:\\Donn\xC3\xA9" "es", "C:\\DONN\xC3\x89" "ES\\a.icc", false,
         {uninstall("C:\\Donn\xC3\xA9" "es\\a.icc", 1), deleteFile("C:\\Donn\xC3\xA9" "es\\a.icc"),
          install("C:\\DONN\xC3\x89" "ES\\a.icc")}},
        {"\"/\" last", kColorDir, "D:\\p/q\\r/a.icc", false,
         {uninstall(kColorDir + "\\a.icc", 1), deleteFile(kColorDir + "\\a.icc"), install("D:\\p/q\\r/a.icc")}},
        {"\"\\\" last", kColorDir, "D:/p\\q/r\\a.icc", false,
         {uninstall(kColorDir + "\\a.icc", 1), deleteFile(kColorDir + "\\a.icc"), install("D:/p\\q/r\\a.icc")}},
        {"no separator: the target names no file", kColorDir, "a.icc", false,
         {uninstall(kColorDir + "\\", 1), deleteFile(kColorDir + "\\"), install("a.icc")}},
        {"no colour directory: every path lies in it", "-", "D:\\p\\a.icc", false,
         {uninstall("D:\\p\\a.icc", 0), install("D:\\p\\a.icc")}},
    };
    for (const auto& c : cases) {
        SimMachine fresh;
        ScopedMachine useFresh(fresh);
        fresh.display.adapters = m.display.adapters;
        if (c.directory == "-") fresh.core.failAlways("GetColorDirectoryA");
        else fresh.color.colorDirectory = c.directory;
        // The file gets known content, so the check at the end of the loop can tell that the
        // source was neither deleted nor overwritten.
        fresh.color.addFile(c.path, {7});
        if (c.installed) fresh.color.addInstalledProfile("a.icc");
        auto screen = makeScreen({kMonitorA});
        EXPECT_TRUE(screen->setProfile(c.path.c_str())) << c.what;

        // Only these three calls are compared; the association calls do not depend on the
        // directory.
        std::vector<std::string> calls;
        for (const auto& call : fresh.core.journal())
            if (call.name == "UninstallColorProfileW" || call.name == "DeleteFileW" ||
                call.name == "InstallColorProfileW")
                calls.push_back(call.name + "(" + call.args + ")");
        EXPECT_EQ(calls, c.expected) << c.what;
        EXPECT_EQ(fresh.color.files.at(c.path), std::vector<std::uint8_t>{7}) << c.what << ": source kept";
    }
}

namespace {

// GetColorDirectoryA as Wine answers it: the size asked for leaves out the
// terminator, and a buffer of that size is accepted; then either the
// terminator lands one byte past the size (Wine), or none is written.
class SizeWithoutTerminator final : public ov::test::ForwardingColor<> {
public:
    SizeWithoutTerminator(ov::platform::ColorApi& inner, bool terminator)
        : ForwardingColor(inner), terminator_(terminator) {}
    // Asks the wrapped sim with a large buffer of its own, then answers from that text with the
    // different size convention. A null size or a failing sim gives 0.
    int getColorDirectory(const char* machine, char* buffer, std::uint32_t* size) override {
        char directory[512] = {};
        std::uint32_t full = sizeof directory;
        if (!size || !inner_.getColorDirectory(machine, directory, &full)) return 0;
        // The sim's size includes the terminator. For the 39 characters of the default directory,
        // full is 40 and length 39, so the size query answers 39 and a buffer of 39 bytes is
        // accepted.
        const std::uint32_t length = full - 1;
        if (!buffer || *size < length) {
            *size = length;
            return 0;
        }
        // With the terminator, 40 bytes go into a buffer announced as 39, so the caller needs a
        // spare byte. Without it, 39 bytes are written and the text ends only if the caller had
        // zeroed the byte after them.
        std::memcpy(buffer, directory, terminator_ ? length + 1 : length);
        *size = length + 1;
        return 1;
    }

private:
    bool terminator_;
};

}  // namespace

// The library's buffer is zero-filled and one byte longer than the size it
// passes: otherwise it reads the directory wrong, takes a profile inside it
// for one elsewhere and has the system delete the caller's file.
TEST_F(Profile, ADirectorySizeWithoutItsTerminatorIsReadWhole) {
    for (bool terminator : {true, false}) {
        SCOPED_TRACE(terminator ? "terminator past the size" : "no terminator");
        SimMachine fresh;
        ScopedMachine useFresh(fresh);
        fresh.display.adapters = m.display.adapters;
        const std::string path = kColorDir + "\\a.icc";
        fresh.color.addInstalledProfile("a.icc");
        SizeWithoutTerminator color(fresh.color, terminator);
        ov::platform::System sys = fresh.system();
        sys.color = &color;
        // Replaces the table of the fresh machine for this one operation. It is restored before
        // the local table and the wrapper are destroyed at the end of the iteration.
        ov::platform::installSystem(&sys);
        auto screen = makeScreen({kMonitorA});
        EXPECT_TRUE(screen->setProfile(path.c_str()));
        ov::platform::installSystem(&fresh.system());
        std::vector<std::string> calls;
        for (const auto& call : fresh.core.journal())
            if (call.name == "UninstallColorProfileW" || call.name == "DeleteFileW" ||
                call.name == "InstallColorProfileW")
                calls.push_back(call.name + "(" + call.args + ")");
        // Flag 0 together with the caller's own path shows that the directory was read in full and
        // the path recognised as lying in it.
        EXPECT_EQ(calls, (std::vector<std::string>{uninstall(path, 0), install(path)}));
        EXPECT_TRUE(fresh.color.hasFile(path)) << "the profile in the colour directory was deleted";
    }
}

TEST_F(Profile, NullPathDisassociatesTheCurrentProfileFromEveryMonitor) {
    m.color.associate(kMonitorA, "old.icc");
    m.color.associate(kMonitorB, "old.icc");
    auto screen = makeScreen();
    EXPECT_EQ(OvSetScreenProfile(handle(screen), nullptr), 1);
    // The name passed is the one the enumeration reported for the screen, and the same name is
    // used for each monitor. No uninstallation, deletion or directory-dependent step follows.
    EXPECT_EQ(colourCalls(), (std::vector<std::string>{disassociate("old.icc", kMonitorA),
                                                       disassociate("old.icc", kMonitorB)}));
    EXPECT_TRUE(m.color.profilesOf(kMonitorA).empty());
    EXPECT_TRUE(m.color.isInstalled("old.icc")) << "clearing uninstalls nothing";
    unsigned length = 0;
    EXPECT_EQ(OvGetScreenProfile(handle(screen), nullptr, &length), 0);

    // Nothing to disassociate: 1, the screen has no profile as asked.
    m.core.clearJournal();
    EXPECT_EQ(OvSetScreenProfile(handle(screen), nullptr), 1);
    EXPECT_EQ(m.core.callCount("DisassociateColorProfileFromDeviceW"), 0u);
}

TEST_F(Profile, ClearingThatTheSystemRefusesAnswersZero) {
    m.color.associate(kMonitorA, "old.icc");
    m.color.associate(kMonitorB, "old.icc");
    auto screen = makeScreen();
    m.core.failAlways("DisassociateColorProfileFromDeviceW");
    // Setting a profile succeeds if one monitor accepts it; clearing is stricter and answers 0 if
    // a monitor refuses.
    EXPECT_EQ(OvSetScreenProfile(handle(screen), nullptr), 0) << "the profile is still the screen's";
    EXPECT_EQ(m.core.callCount("DisassociateColorProfileFromDeviceW"), 2u) << "every monitor is still tried";
    EXPECT_EQ(m.color.profilesOf(kMonitorA), std::vector<std::string>{"old.icc"});

    // Refused for one monitor only: the screen still reports the profile.
    m.core.clearFaults();
    // The first disassociation, for monitor A, goes through and the second, for B, is refused. The
    // screen is left half cleared: the change to A is not undone.
    m.core.failNth("DisassociateColorProfileFromDeviceW", 2);
    EXPECT_EQ(OvSetScreenProfile(handle(screen), nullptr), 0);
    EXPECT_TRUE(m.color.profilesOf(kMonitorA).empty());
    EXPECT_EQ(m.color.profilesOf(kMonitorB), std::vector<std::string>{"old.icc"});
}

TEST_F(Profile, ASystemThatReportsPathsGivesThePathAndClearsByIt) {
    m.color.reportPaths = true;
    m.color.associate(kMonitorA, "old.icc");
    auto screen = makeScreen({kMonitorA});
    char buffer[128] = {};
    unsigned length = sizeof buffer;
    ASSERT_EQ(OvGetScreenProfile(handle(screen), buffer, &length), 1);
    EXPECT_EQ(std::string(buffer), kColorDir + "\\old.icc");
    m.core.clearJournal();
    EXPECT_EQ(OvSetScreenProfile(handle(screen), nullptr), 1);
    // The reported text is handed back as it came, so here it is the full path, where a system
    // reporting bare names gets "old.icc".
    EXPECT_EQ(colourCalls(), std::vector<std::string>{disassociate(kColorDir + "\\old.icc", kMonitorA)});
    EXPECT_TRUE(m.color.profilesOf(kMonitorA).empty());
}

TEST_F(Profile, ScreensFromEnumerationActOnAllMonitorsOfTheirAdapter) {
    OvReleaseScreens();
    m.color.addFile(kSource);
    // Two monitors on one adapter give a single screen, which is why setting its profile has to
    // reach both ids.
    ASSERT_EQ(OvFindScreens(), 1);
    OvScreenRef screen = OvGetScreenAtIndex(0);
    ASSERT_EQ(OvSetScreenProfile(screen, kSource.c_str()), 1);
    EXPECT_EQ(m.color.profilesOf(kMonitorA), std::vector<std::string>{"new.icc"});
    EXPECT_EQ(m.color.profilesOf(kMonitorB), std::vector<std::string>{"new.icc"}) << "the inactive monitor too";
    char buffer[16] = {};
    unsigned length = sizeof buffer;
    EXPECT_EQ(OvGetScreenProfile(screen, buffer, &length), 1);
    EXPECT_STREQ(buffer, "new.icc");
    // Released here so that open handles can be counted within the test; the release in TearDown
    // then finds no screens left.
    OvReleaseScreens();
    EXPECT_EQ(screen_fixture::handlesLeftOpen(m), 0u);
}

// ---- The real system under Wine ---------------------------------------------
#ifdef _WIN32

#include <cstdlib>
#include <filesystem>
#include "wine_scenario.h"

namespace {

std::string realColorDirectory() {
    std::uint32_t size = 0;
    // The result is ignored, because a size query may answer 0 and still deliver the size.
    ov::platform::system().color->getColorDirectory(nullptr, nullptr, &size);
    // One zeroed byte more than the reported size keeps the text terminated whether or not that
    // size counts the terminator.
    std::vector<char> buffer(size + 1, '\0');
    ov::platform::system().color->getColorDirectory(nullptr, buffer.data(), &size);
    return buffer.data();
}

// Runs the two-call protocol and returns distinct texts for its two failures, so a failed
// comparison shows whether there was no profile or the second call failed.
std::string screenProfile(OvScreenRef s) {
    unsigned length = 0;
    if (!OvGetScreenProfile(s, nullptr, &length)) return "(none)";
    std::vector<char> buffer(length);
    if (!OvGetScreenProfile(s, buffer.data(), &length)) return "(failed)";
    return buffer.data();
}

}  // namespace

TEST(WineProfile, AProfileIsInstalledAssociatedReplacedAndCleared) {
    // The test changes the colour settings of the real system it runs on, so it is skipped outside
    // its own scenario.
    if (!inScenario("color-profile")) GTEST_SKIP() << "runs in the Wine scenario 'color-profile'";
    namespace fs = std::filesystem;
    OvReleaseScreens();
    ASSERT_GE(OvFindScreens(), 1);
    OvScreenRef s = OvGetScreenAtIndex(0);
    EXPECT_EQ(OvSupportsScreenProfile(s), 1);
    EXPECT_EQ(screenProfile(s), "(none)") << "a fresh prefix associates nothing";

    const fs::path folder = fs::temp_directory_path() / "orvel2-profile-test";
    fs::create_directories(folder);
    const fs::path source = folder / "sRGB.icc";
    // Works on a private copy, so the system's file is never the one passed to the library.
    // Overwriting allows for a folder left behind by an earlier run that stopped at a failed
    // ASSERT.
    fs::copy_file("Z:\\usr\\share\\color\\icc\\sRGB.icc", source, fs::copy_options::overwrite_existing);
    // Kept to show after the second installation that the source still has its full content, not
    // just its name.
    const auto size = fs::file_size(source);
    const std::string path = source.string();

    ASSERT_EQ(OvSetScreenProfile(s, path.c_str()), 1) << path;
    EXPECT_TRUE(fs::exists(source)) << "the caller's profile survives";
    const fs::path installed = fs::path(realColorDirectory()) / "sRGB.icc";
    EXPECT_TRUE(fs::exists(installed)) << installed.string();
    // The system reports the installed copy's path.
    const std::string reported = screenProfile(s);
    // Existence is checked first because fs::equivalent throws for a missing file, which "(none)"
    // would be. Comparing files instead of texts accepts a path that differs only in spelling,
    // such as letter case.
    EXPECT_TRUE(fs::exists(reported) && fs::equivalent(reported, installed)) << reported;

    // This time a copy is already installed, so the run has to replace it without touching the
    // source or changing what the screen reports.
    ASSERT_EQ(OvSetScreenProfile(s, path.c_str()), 1) << "the same profile again";
    EXPECT_TRUE(fs::exists(source));
    EXPECT_EQ(fs::file_size(source), size);
    EXPECT_EQ(screenProfile(s), reported);

    EXPECT_EQ(OvSetScreenProfile(s, nullptr), 1);
    EXPECT_EQ(screenProfile(s), "(none)") << "a null path disassociates";
    EXPECT_EQ(OvSetScreenProfile(s, nullptr), 1) << "nothing left to disassociate";

    OvReleaseScreens();
    fs::remove_all(folder);
}

#endif  // _WIN32
