// Display profiles through colord against a fake system bus that answers as
// colord does (its error names and object paths measured on colord 1.4):
// the branches a real colord cannot be made to take on request (a device
// gone between two calls, an import raced by another client, a bus that
// cannot pass descriptors, calls eating the shared deadline). The real
// colord is met in tests/x11/test_colord.cpp.
#if !defined(_WIN32)
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "colord/colord_profiles.h"
#include "colord/md5.h"
#include "edid/edid.h"
#include "edid_bytes.h"
#include "platform/sim/sim_machine.h"
#include "platform/sim/sim_testing.h"
#include "platform/system.h"

namespace {

namespace p = ov::platform;
namespace cd = ov::colord;
using Reach = cd::Reach;
using Values = std::vector<p::DBusValue>;

// The answer that means "there is none". The tests expect it to end in Reach::kNone, whereas a
// call without any reply ends in Reach::kFailed, so the two must not be mixed up.
constexpr const char* kNotFound = "org.freedesktop.ColorManager.NotFound";

// The profiles are object paths and their order matters: the first is the device's default.
struct FakeDevice {
    std::string id;
    std::string outputName;  // metadata XRANDR_name; empty: none
    std::vector<std::string> profiles;
};

struct FakeProfile {
    std::string id;
    std::string filename;
};

// Stands in for the bus connection and for colord behind it, all in memory. A test sets the
// switches and fills the maps, runs one library operation and then reads the recorded calls and
// the changed maps.
class FakeColordBus final : public p::DBusApi {
public:
    // The bus and colord.
    bool busUp = true, colordUp = true, stalled = false, canPassFds = true;
    // Searches walk this map in the order of the object paths and answer with the first match.
    std::map<std::string, FakeDevice> devices;    // by object path
    std::map<std::string, FakeProfile> profiles;  // by object path
    // Another client imports the same bytes just before the library does.
    bool raceImport = false;
    // Every device vanishes once a device has been found.
    bool vanishOnFind = false;
    std::chrono::milliseconds delay{0};  // of every answer

    // What the library did.
    std::vector<std::string> methods;
    // One entry per call in the order sent, failed calls and the greeting to the bus included. The
    // deadline test compares neighbouring entries.
    std::vector<int> timeouts;
    std::string importedBytes;  // read from the descriptor it passed
    int opened = 0, closed = 0;

    // 0 stands for no connection; 7 is an arbitrary nonzero handle that the other methods ignore.
    // A refused open is not counted, so opened and closed are equal when each connection that was
    // really opened has been closed.
    p::DBusConnectionHandle openSystemBus(p::DBusFailure& error) override {
        if (!busUp) {
            error = {p::kDBusErrorFileNotFound, "no socket"};
            return 0;
        }
        ++opened;
        return 7;
    }
    void close(p::DBusConnectionHandle) override { ++closed; }
    bool canSendUnixFd(p::DBusConnectionHandle) override { return canPassFds; }

    // The order of the steps decides which failure a test sees. The call is recorded first, so
    // failing ones count too; then come the delay, the bus's own greeting, a missing colord, text
    // that cannot be sent and a colord that stays silent.
    bool call(p::DBusConnectionHandle, const char* destination, const char* path, const char*,
              const char* method, const Values& args, int timeoutMs, Values& reply, p::DBusFailure& error) override {
        reply.clear();
        methods.push_back(method);
        timeouts.push_back(timeoutMs);
        // Sleeps for the caller's timeout and not for the whole delay, so a call uses up exactly
        // the time it was granted before it fails.
        if (delay.count() > timeoutMs) {  // libdbus gives up
            std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
            return fail(error, p::kDBusErrorNoReply);
        }
        if (delay.count()) std::this_thread::sleep_for(delay);
        // Answered before colordUp is looked at, because the bus itself is there even when colord
        // is not.
        if (std::string(destination) == "org.freedesktop.DBus") return true;  // Hello
        if (!colordUp) return fail(error, p::kDBusErrorServiceUnknown);
        // As the layer refuses what D-Bus cannot carry (here: any byte above 0x7f).
        for (const p::DBusValue& a : args)
            for (unsigned char c : a.text)
                if (c > 0x7f) return fail(error, p::kDBusErrorInvalidArgs);
        if (stalled) return fail(error, p::kDBusErrorNoReply);
        const std::string m = method, at = path;
        // A missing argument reads as empty text, so the branches below need no count checks of
        // their own.
        const auto text = [&](std::size_t i) { return i < args.size() ? args[i].text : std::string(); };

        if (m == "FindDeviceByProperty" || m == "FindDeviceById") {
            for (const auto& [object, d] : devices)
                if (m == "FindDeviceById" ? d.id == text(0) : (text(0) == "XRANDR_name" && d.outputName == text(1))) {
                    reply.push_back(p::DBusValue::objectPath(object));
                    // The path has to be in the reply before the map is cleared, since object
                    // refers into the map. The return must follow at once, as the loop cannot go
                    // on over erased entries.
                    if (vanishOnFind) devices.clear();
                    return true;
                }
            return fail(error, kNotFound);
        }
        if (m == "FindProfileById" || m == "FindProfileByFilename") {
            for (const auto& [object, pr] : profiles) {
                // For a name without a slash rfind gives npos, and npos + 1 wraps to 0, so the
                // whole name is its own base name.
                const std::string base = pr.filename.substr(pr.filename.rfind('/') + 1);
                if (m == "FindProfileById" ? pr.id == text(0) : (pr.filename == text(0) || base == text(0))) {
                    reply.push_back(p::DBusValue::objectPath(object));
                    return true;
                }
            }
            return fail(error, kNotFound);
        }
        if (m == "CreateProfileWithFd" || m == "CreateProfile") {
            // The rival's profile gets the same id, so the loop below finds it and this very call
            // fails with AlreadyExists. The library then has to look the profile up again.
            if (raceImport) profiles["/profiles/raced"] = FakeProfile{text(0), "/elsewhere/raced.icc"};
            for (const auto& [object, pr] : profiles)
                if (pr.id == text(0)) return fail(error, "org.freedesktop.ColorManager.AlreadyExists");
            // The property map is the last argument of both methods; the variant with a descriptor
            // carries it in front of the map, at index 2.
            const p::DBusValue& map = args.back();
            std::string filename;
            for (const auto& [key, value] : map.entries)
                if (key == "Filename") filename = value;
            if (m == "CreateProfileWithFd") {
                char buffer[4096];
                ssize_t n;
                // Reads at an explicit offset, so the position of the library's descriptor is not
                // moved. The offset is the number of bytes gathered so far, so importedBytes has
                // to be empty when such an import begins.
                while ((n = ::pread(args[2].fd, buffer, sizeof buffer, static_cast<off_t>(importedBytes.size()))) > 0)
                    importedBytes.append(buffer, static_cast<std::size_t>(n));
            }
            const std::string object = "/profiles/" + text(0);
            profiles[object] = FakeProfile{text(0), filename};
            reply.push_back(p::DBusValue::objectPath(object));
            return true;
        }
        // The property's name is not looked at; the object decides. A device gives its list of
        // profiles, a profile gives its filename, and an object that is gone gives UnknownMethod.
        if (m == "Get") {
            if (devices.count(at)) {
                p::DBusValue list;
                list.kind = p::DBusValue::Kind::kArray;
                for (const std::string& object : devices[at].profiles) list.items.push_back(p::DBusValue::objectPath(object));
                reply.push_back(list);
                return true;
            }
            if (profiles.count(at)) {
                reply.push_back(p::DBusValue::string(profiles[at].filename));
                return true;
            }
            return fail(error, "org.freedesktop.DBus.Error.UnknownMethod");
        }
        if (!devices.count(at)) return fail(error, "org.freedesktop.DBus.Error.UnknownMethod");
        std::vector<std::string>& list = devices[at].profiles;
        // AddProfile has another argument in front of the profile's path; the other device methods
        // take the path first.
        const std::string object = m == "AddProfile" ? text(1) : text(0);
        const auto found = std::find(list.begin(), list.end(), object);
        if (m == "AddProfile") {
            if (found != list.end()) return fail(error, "org.freedesktop.ColorManager.Device.ProfileAlreadyAdded");
            list.push_back(object);
            return true;
        }
        // A profile must have been added to the device before it can be removed or made the
        // default, so the library has to keep to that order.
        if (found == list.end()) return fail(error, "org.freedesktop.ColorManager.Device.ProfileDoesNotExist");
        // Removing ends here. Making a profile the default is the same removal followed by an
        // insertion at the front, so the others keep their order.
        list.erase(found);
        if (m == "MakeProfileDefault") list.insert(list.begin(), object);
        return true;
    }

private:
    // Returns false so that a branch can set the error and leave in one statement.
    static bool fail(p::DBusFailure& error, const char* name) {
        error = {name, "fake"};
        return false;
    }
};

// An ICC profile as far as the header goes.
std::string iccFile(const std::string& name, char fill) {
    // 200 bytes whose first four give that size, big-endian: 0, 0, 0, 200. The signature stands at
    // offset 36. The fill character makes each file's bytes, and so its MD5 and profile id, differ
    // from those of files with another fill.
    std::string bytes(200, fill);
    bytes[0] = bytes[1] = 0;
    bytes[2] = 0;
    bytes[3] = static_cast<char>(200);
    bytes.replace(36, 4, "acsp");
    const std::string path = testing::TempDir() + name;
    // The stream is a temporary that ends with this statement, so the file is written out and
    // closed before its path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string md5Of(const std::string& bytes) {
    return cd::md5Hex(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// Puts the fake bus into an otherwise simulated system for each test. The installed pointer refers
// to a member of the fixture, so TearDown has to take it back before the fixture is destroyed.
class ColordLogic : public testing::Test {
protected:
    void SetUp() override {
        system_ = machine_.system();
        system_.dbus = &bus;
        p::installSystem(&system_);
    }
    void TearDown() override { p::installSystem(nullptr); }

    // The device starts without profiles. The returned object path is the key a test uses to fill
    // or check it in bus.devices.
    std::string addDevice(const std::string& id, const std::string& outputName) {
        const std::string object = "/devices/" + id;
        bus.devices[object] = FakeDevice{id, outputName, {}};
        return object;
    }
    std::string addProfile(const std::string& id, const std::string& filename) {
        const std::string object = "/profiles/" + id;
        bus.profiles[object] = FakeProfile{id, filename};
        return object;
    }
    bool called(const std::string& method) const {
        return std::find(bus.methods.begin(), bus.methods.end(), method) != bus.methods.end();
    }

    FakeColordBus bus;
    ov::sim::SimMachine machine_;
    p::System system_{};
    // Has no EDID, so its device id is made from the output's name: "xrandr-DP-1".
    const cd::Display dp1{"DP-1", nullptr};
};

TEST(ColordValues, Md5MatchesTheRfcAndEveryPaddingBoundary) {
    const struct {
        std::string text, md5;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {std::string(55, 'x'), "04364420e25c512fd958a70738aa8f72"},  // the length still fits the block
        {std::string(56, 'x'), "668a72d5ba17f08e62dabcafad6db14b"},  // it needs a second
        {std::string(64, 'x'), "c1bb4f81d892b2d57947682aeb252456"},
    };
    for (const auto& c : cases) EXPECT_EQ(md5Of(c.text), c.md5) << c.text.size() << " bytes";
}

TEST(ColordValues, DeviceIdsAreTheSettingsDaemons) {
    // The parser's result is owned by the caller, and the Display values below merely point to it,
    // so both records must live until the last check.
    const std::unique_ptr<OvEdid> named(parseEdid(edid_bytes::makeEdid("PA272W", "71100411TW")));
    const std::unique_ptr<OvEdid> numbered(parseEdid(edid_bytes::makeEdid("PA272W", "")));
    ASSERT_TRUE(named && numbered);
    EXPECT_EQ(cd::deviceId({"DP-1", named.get()}), "xrandr-ABC-PA272W-71100411TW");
    EXPECT_EQ(cd::deviceId({"DP-1", numbered.get()}), "xrandr-ABC-PA272W-1") << "the serial id, in decimal";
    EXPECT_EQ(cd::deviceId({"HDMI-A-1", nullptr}), "xrandr-HDMI-A-1");
}

TEST_F(ColordLogic, TheOutputsNameFindsTheDeviceBeforeTheId) {
    const std::unique_ptr<OvEdid> edid(parseEdid(edid_bytes::makeEdid("PA272W", "SN1")));
    const std::string byName = addDevice("xrandr-DP-1", "DP-1");
    // Has no output name, so it can be reached through its id alone. That lets the checks tell by
    // the path which way the device was found.
    const std::string byId = addDevice("xrandr-ABC-PA272W-SN1", "");
    bus.devices[byName].profiles = {addProfile("a", "/icc/a.icc")};
    bus.devices[byId].profiles = {addProfile("b", "/icc/b.icc")};
    std::string path;
    EXPECT_EQ(cd::defaultProfile({"DP-1", edid.get()}, path), Reach::kDevice);
    EXPECT_EQ(path, "/icc/a.icc");
    EXPECT_EQ(cd::defaultProfile({"DP-2", edid.get()}, path), Reach::kDevice);
    EXPECT_EQ(path, "/icc/b.icc") << "no device of DP-2's name: the EDID's id";
    // The search by name is refused as an invalid argument here and not answered with NotFound;
    // the search by id must still follow.
    EXPECT_EQ(cd::defaultProfile({"DP-\xff", edid.get()}, path), Reach::kDevice) << "a name D-Bus cannot carry";
    EXPECT_EQ(path, "/icc/b.icc");
    EXPECT_EQ(cd::defaultProfile({"DP-3", nullptr}, path), Reach::kNone);
    EXPECT_EQ(bus.opened, bus.closed) << "every connection is closed";
}

TEST_F(ColordLogic, NoBusNoColordOrNoDeviceLeaveItToTheScreensOwnStore) {
    const std::string a = iccFile("none.icc", 'n');
    for (const char* what : {"no bus", "no colord", "no device"}) {
        // Each round takes away one thing. In the third both bus and colord answer, and the device
        // map is simply empty.
        bus.busUp = std::string(what) != "no bus";
        bus.colordUp = std::string(what) != "no colord";
        bus.methods.clear();
        // A marker that shows the path is emptied even if no device was found, so a caller cannot
        // mistake an old value for a result.
        std::string path = "untouched";
        EXPECT_EQ(cd::findDevice(dp1), Reach::kNone) << what;
        EXPECT_EQ(cd::defaultProfile(dp1, path), Reach::kNone) << what;
        EXPECT_EQ(path, "") << what;
        EXPECT_EQ(cd::setDefaultProfile(dp1, a.c_str()), Reach::kNone) << what;
        EXPECT_EQ(cd::setDefaultProfile(dp1, nullptr), Reach::kNone) << what;
        EXPECT_FALSE(called("CreateProfileWithFd") || called("CreateProfile") || called("CreateDevice")) << what;
    }
}

TEST_F(ColordLogic, AColordThatDoesNotAnswerFailsEveryOperation) {
    addDevice("xrandr-DP-1", "DP-1");
    bus.stalled = true;
    const std::string a = iccFile("stalled.icc", 's');
    std::string path;
    // The device exists, but no answer says so. The result must be kFailed and not kNone, which is
    // reserved for a display that colord does not handle.
    EXPECT_EQ(cd::findDevice(dp1), Reach::kFailed);
    EXPECT_EQ(cd::defaultProfile(dp1, path), Reach::kFailed);
    EXPECT_EQ(cd::setDefaultProfile(dp1, a.c_str()), Reach::kFailed);
    EXPECT_EQ(cd::setDefaultProfile(dp1, nullptr), Reach::kFailed);
    for (int timeout : bus.timeouts) EXPECT_LE(timeout, cd::kDeadlineMs);
}

TEST_F(ColordLogic, AllCallsOfAnOperationShareOneDeadline) {
    addDevice("xrandr-DP-1", "DP-1");
    // Four such calls would need the whole deadline plus 200 ms. After three of them at most a
    // quarter less 150 ms is left, so the fourth cannot be answered in time.
    bus.delay = std::chrono::milliseconds(cd::kDeadlineMs / 4 + 50);
    const std::string a = iccFile("slow.icc", 'w');
    EXPECT_EQ(cd::setDefaultProfile(dp1, a.c_str()), Reach::kFailed) << "each call in time, all of them not";
    ASSERT_GE(bus.timeouts.size(), 3u);
    EXPECT_LE(bus.timeouts.size(), 5u) << "no call is sent once the time is up";
    // Each call may be given no more than what the one before it left over. A fresh timeout per
    // call would keep the numbers level and fail here.
    for (std::size_t i = 1; i < bus.timeouts.size(); ++i)
        EXPECT_LE(bus.timeouts[i], bus.timeouts[i - 1] - cd::kDeadlineMs / 4) << "call " << i;
    EXPECT_FALSE(called("MakeProfileDefault"));
}

TEST_F(ColordLogic, ADeviceGoneAfterItWasFoundAnswersNothing) {
    const std::string device = addDevice("xrandr-DP-1", "DP-1");
    bus.devices[device].profiles = {addProfile("a", "/icc/a.icc")};
    bus.vanishOnFind = true;
    std::string path;
    // The search succeeded, so the UnknownMethod that follows is a failure and not "no device".
    EXPECT_EQ(cd::defaultProfile(dp1, path), Reach::kFailed);
    EXPECT_EQ(path, "");
    // The first search emptied the map, so the device is put back; the switch is still on and the
    // device vanishes again during the set.
    bus.devices[device] = FakeDevice{"xrandr-DP-1", "DP-1", {}};
    EXPECT_EQ(cd::setDefaultProfile(dp1, iccFile("gone.icc", 'g').c_str()), Reach::kFailed);
}

TEST_F(ColordLogic, ASetProfileIsImportedThroughItsDescriptorAddedAndMadeTheDefault) {
    const std::string device = addDevice("xrandr-DP-1", "DP-1");
    const std::string other = addProfile("other", "/icc/other.icc");
    bus.devices[device].profiles = {other};
    const std::string a = iccFile("import.icc", 'i');
    std::ifstream in(a, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    ASSERT_EQ(cd::setDefaultProfile(dp1, a.c_str()), Reach::kDevice);
    const std::string imported = "/profiles/icc-" + md5Of(bytes);
    ASSERT_EQ(bus.profiles.count(imported), 1u) << "named after its bytes, as the desktops name profiles";
    EXPECT_EQ(bus.profiles[imported].filename, a);
    EXPECT_EQ(bus.importedBytes, bytes) << "colord reads the descriptor it is handed";
    // The new profile stands in front as the default, and the one that was there stays on the
    // device behind it.
    EXPECT_EQ(bus.devices[device].profiles, (std::vector<std::string>{imported, other}));

    // Again, with another default meanwhile: found by its bytes, not imported twice.
    std::swap(bus.devices[device].profiles[0], bus.devices[device].profiles[1]);
    // The first import has recorded its methods, which would spoil the check that none happens
    // now.
    bus.methods.clear();
    ASSERT_EQ(cd::setDefaultProfile(dp1, a.c_str()), Reach::kDevice);
    EXPECT_FALSE(called("CreateProfileWithFd"));
    EXPECT_EQ(bus.devices[device].profiles.front(), imported);

    // Without descriptor passing colord is given the file's name.
    bus.canPassFds = false;
    // Other bytes than the first file, hence another id, so that an import is really needed.
    const std::string b = iccFile("byname.icc", 'b');
    ASSERT_EQ(cd::setDefaultProfile(dp1, b.c_str()), Reach::kDevice);
    EXPECT_TRUE(called("CreateProfile"));
    EXPECT_EQ(bus.profiles[bus.devices[device].profiles.front()].filename, b);
}

TEST_F(ColordLogic, AFileColordKnowsUnderAnotherIdIsTakenAsItIs) {
    const std::string device = addDevice("xrandr-DP-1", "DP-1");
    const std::string a = iccFile("known.icc", 'k');
    // Its id is not the one made from the bytes, so a search by id misses it and the filename is
    // what leads to it.
    const std::string known = addProfile("custom-id", a);
    ASSERT_EQ(cd::setDefaultProfile(dp1, a.c_str()), Reach::kDevice);
    EXPECT_EQ(bus.devices[device].profiles, std::vector<std::string>{known});
    EXPECT_FALSE(called("CreateProfileWithFd"));
}

TEST_F(ColordLogic, AnImportRacedByAnotherClientTakesTheirs) {
    const std::string device = addDevice("xrandr-DP-1", "DP-1");
    bus.raceImport = true;
    ASSERT_EQ(cd::setDefaultProfile(dp1, iccFile("raced.icc", 'r').c_str()), Reach::kDevice);
    // The raced profile is filed under a path of its own, so this shows that the device got the
    // other client's object and not one made up from the id.
    EXPECT_EQ(bus.devices[device].profiles, std::vector<std::string>{"/profiles/raced"});
}

TEST_F(ColordLogic, WhatIsNoIccProfileChangesNothing) {
    const std::string device = addDevice("xrandr-DP-1", "DP-1");
    const std::string text = testing::TempDir() + "notes.txt";
    std::ofstream(text) << "hello\n";
    // A text file, a file that is not there and a directory: none can be read as a profile, and
    // each must fail before anything is imported or added.
    for (const std::string& path : {text, testing::TempDir() + "missing.icc", testing::TempDir()}) {
        EXPECT_EQ(cd::setDefaultProfile(dp1, path.c_str()), Reach::kFailed) << path;
        EXPECT_TRUE(bus.profiles.empty()) << path;
        EXPECT_TRUE(bus.devices[device].profiles.empty()) << path;
    }
}

TEST_F(ColordLogic, ClearingRemovesTheDefaultAlone) {
    const std::string device = addDevice("xrandr-DP-1", "DP-1");
    const std::string a = addProfile("a", "/icc/a.icc"), b = addProfile("b", "/icc/b.icc");
    bus.devices[device].profiles = {a, b};
    // Takes a away and b moves up to be the default; the next call takes b away and leaves the
    // list empty.
    ASSERT_EQ(cd::setDefaultProfile(dp1, nullptr), Reach::kDevice);
    EXPECT_EQ(bus.devices[device].profiles, std::vector<std::string>{b});
    ASSERT_EQ(cd::setDefaultProfile(dp1, nullptr), Reach::kDevice);
    // The two calls above did remove profiles, so their records are dropped before checking that
    // an empty list succeeds without a removal.
    bus.methods.clear();
    EXPECT_EQ(cd::setDefaultProfile(dp1, nullptr), Reach::kDevice) << "nothing to clear";
    EXPECT_FALSE(called("RemoveProfile"));
}

}  // namespace
#endif
