// Machine files: the example machines show the rules they are named for,
// a dump of a loaded machine loads back into the same screens, and a
// malformed file is refused with the place and the reason.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "machine_file/machine_file.h"
#include "orvel2.h"
#include "platform/sim/sim_machine.h"

namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;
using ov::machine_file::MachineFileError;

// Built from the source folder, so the tests find the examples whatever folder they are started
// in.
const fs::path kMachines = fs::path(OV_SOURCE_DIR) / "examples" / "machines";

// An unreadable file gives an empty string, which the JSON parser then refuses, so a missing
// example does not pass unnoticed.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Holds copies of all values and no library references, so it stays valid after OvReleaseScreens
// and after its machine is gone.
struct ScreenView {
    std::string adapter, monitor, serial, product;
    OvRect bounds;
    double scale;
    bool primary, mirroring;
    std::vector<std::uint8_t> edid;
};

// What the library finds on the installed machine, read through the
// exported functions.
std::vector<ScreenView> screensOf(ov::sim::SimMachine& m) {
    // The exported functions take no machine argument, so the one to be read is installed for the
    // length of this call and taken out on return.
    ov::sim::ScopedMachine use(m);
    std::vector<ScreenView> out;
    int count = OvFindScreens();
    for (unsigned i = 0; i < static_cast<unsigned>(count); ++i) {
        OvScreenRef s = OvGetScreenAtIndex(i);
        OvEdidRef e = OvGetScreenEdid(s);
        // A screen without an EDID is a normal case: serial and product become empty strings and
        // the bytes stay empty. Only the horizontal scale is kept.
        ScreenView v{OvGetWindowsScreenDeviceName(s), OvGetWindowsScreenDeviceId(s), e ? OvGetEdidSerialNumber(e) : "",
                     e ? OvGetEdidProductName(e) : "", OvGetScreenBounds(s), OvGetScreenScale(s).x,
                     OvIsScreenPrimary(s) == 1, OvIsScreenMirroring(s) == 1, {}};
        if (e) {
            // The vector gets its full size before the copy, because the library writes into
            // memory that the caller provides and is told how much there is.
            v.edid.resize(static_cast<std::size_t>(OvGetEdidByteSize(e)));
            OvGetEdidByteData(e, v.edid.data(), static_cast<unsigned>(v.edid.size()));
        }
        out.push_back(v);
    }
    // The screens are released only after the loop has copied everything out of them. The tests
    // also rely on this when they expect no open handles afterwards.
    OvReleaseScreens();
    return out;
}

// Installs the machine while dumping, so that the dump and any call it makes to the installed
// system see the same one.
std::string dumpOf(ov::sim::SimMachine& m) {
    ov::sim::ScopedMachine use(m);
    return ov::machine_file::dump(m.system());
}

// Scales are compared exactly, not within a tolerance: a dump that rounded a value is meant to
// show up as a difference.
bool operator==(const ScreenView& a, const ScreenView& b) {
    return a.adapter == b.adapter && a.monitor == b.monitor && a.serial == b.serial && a.product == b.product &&
           OvRectEqual(a.bounds, b.bounds) && a.scale == b.scale && a.primary == b.primary &&
           a.mirroring == b.mirroring && a.edid == b.edid;
}

// Used by the test framework to print a failed comparison. The EDID appears by size only, so two
// screens that differ just in its bytes print alike.
std::ostream& operator<<(std::ostream& os, const ScreenView& v) {
    return os << v.adapter << " " << v.monitor << " \"" << v.product << "\" " << v.serial << " " << v.bounds.x << ","
              << v.bounds.y << " " << v.bounds.width << "x" << v.bounds.height << " scale " << v.scale
              << (v.primary ? " primary" : "") << (v.mirroring ? " mirroring" : "") << " edid " << v.edid.size();
}

// Loads each example into its own machine and reads the screens through the library, so the
// expected values test the file, the loader and the library together.
TEST(MachineFileExamples, EachShowsItsRule) {
    struct Expected {
        const char* file;
        std::vector<std::string> serials;  // per screen, "" for no EDID
        std::vector<bool> mirroring;
        double scale;
    } cases[] = {
        {"single-4k.json", {"73K0275ACK7L"}, {false}, 1.0},
        {"two-monitors.json", {"3Y101897TW", "2RM3678V08DB"}, {false, false}, 1.0},
        {"mirrored-pair.json", {"HBL0224401Q", "CNC8291XC0"}, {true, true}, 1.0},
        {"laptop-150.json", {"00000000"}, {false}, 1.5},
        {"wmi-fails-registry.json", {"J1LMTJ016628"}, {false}, 1.0},
        // The same model twice: the instance path, not the order of the
        // service's list, decides which EDID each screen gets.
        {"identical-twins.json", {"#ASOZ+/AZU1nd", "#ASORklk745Hd"}, {false, false}, 1.0},
    };
    for (const Expected& c : cases) {
        ov::sim::SimMachine m;
        ov::machine_file::loadFile((kMachines / c.file).string(), m);
        std::vector<ScreenView> screens = screensOf(m);
        // The sizes must agree before the loop starts, because it uses the screen index for the
        // lists of expected values too.
        ASSERT_EQ(screens.size(), c.serials.size()) << c.file;
        for (std::size_t i = 0; i < screens.size(); ++i) {
            EXPECT_EQ(screens[i].serial, c.serials[i]) << c.file << " screen " << i;
            EXPECT_EQ(screens[i].mirroring, c.mirroring[i]) << c.file << " screen " << i;
            EXPECT_DOUBLE_EQ(screens[i].scale, c.scale) << c.file << " screen " << i;
        }
        // Everything the library opened while finding the screens must be closed again, including
        // on the paths where a source fails.
        EXPECT_EQ(m.core.totalOpen(), 0u) << c.file;
        // The right serial alone would not show where the EDID came from, so the journal has to
        // contain a registry read as well. The name becomes a std::string because comparing two
        // char pointers would compare addresses.
        if (std::string(c.file) == "wmi-fails-registry.json")
            EXPECT_GT(m.core.callCount("RegQueryValueExA"), 0u) << "the EDID must come from the registry";
    }
}

TEST(MachineFileExamples, EveryExampleNamesTheSourceOfItsEdids) {
    for (const auto& entry : fs::directory_iterator(kMachines)) {
        auto doc = nlohmann::json::parse(readText(entry.path()));
        // This has to stop the test: reading a missing key with [] would add an empty entry, and
        // the loop below would pass without checking anything.
        ASSERT_TRUE(doc.contains("edids")) << entry.path();
        // An EDID that has no source field reads as an empty string here and so fails the match,
        // just as a wrong source does.
        for (const auto& [name, edid] : doc["edids"].items())
            EXPECT_THAT(edid.value("source", ""), HasSubstr("real capture")) << entry.path() << " " << name;
    }
}

// Load, dump through the platform operations, load the dump: the library
// sees the same screens, and a second dump is the same text.
TEST(MachineFileRoundTrip, DumpLoadsBackIntoTheSameScreens) {
    for (const auto& entry : fs::directory_iterator(kMachines)) {
        ov::sim::SimMachine original;
        ov::machine_file::loadFile(entry.path().string(), original);
        std::string dumped = dumpOf(original);
        // Checked before the screens are read, so that a handle left open can only come from the
        // dump.
        EXPECT_EQ(original.core.totalOpen(), 0u) << "the dump left handles open: " << entry.path();

        ov::sim::SimMachine copy;
        // Loading must accept whatever dump writes. The text is printed on failure, as it exists
        // nowhere else.
        ASSERT_NO_THROW(ov::machine_file::load(dumped, copy)) << entry.path() << "\n" << dumped;
        std::vector<ScreenView> a = screensOf(original), b = screensOf(copy);
        ASSERT_EQ(a.size(), b.size()) << entry.path();
        for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]) << entry.path() << " screen " << i;
        // Equal text is stricter than equal screens: it also covers values that the library does
        // not report through ScreenView, and the order in which they are written.
        EXPECT_EQ(dumpOf(copy), dumped) << entry.path();
    }
}

// Sets one unusual value in each area, checks where it lands in the dump, and then loads that dump
// into a second machine.
TEST(MachineFileRoundTrip, KeepsWhatTheExamplesDoNotShow) {
    ov::sim::SimMachine m;
    ov::sim::SimAdapter a;
    a.deviceName = "\\\\.\\DISPLAY1";
    a.orientation = 1;
    a.x = -1920;
    // The empty second value is the interface path. It must be written as an empty string and not
    // left out, as the check on the dump shows.
    a.monitors.push_back({"MONITOR\\ABC1234\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\0000", "", "Monitor", 3, "key"});
    m.display.adapters.push_back(a);
    // A single changed word shows the layout: word 5 of the ramp has to come out as entry 5 of
    // red, so red stands first among the words.
    m.gdi.gamma("\\\\.\\DISPLAY1").words[5] = 1234;
    m.loader.setOsVersion(10, 0, 22631);
    m.dpi.setSystemDpi(120, 120);
    // The value is set as a registry entry, yet the dump reports it under dpi as useDpiScaling.
    m.registry.setDword(ov::platform::kHkeyCurrentUser, "Software\\Microsoft\\Windows\\DWM", "UseDpiScaling", 1);
    m.color.associate("MONITOR\\ABC1234\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\0000", "mine.icc");
    m.setup.setConnectResult(ov::platform::kCrAccessDenied);

    auto doc = nlohmann::json::parse(dumpOf(m));
    EXPECT_EQ(doc["adapters"][0]["mode"]["orientation"], 1);
    EXPECT_EQ(doc["adapters"][0]["mode"]["x"], -1920);
    EXPECT_EQ(doc["adapters"][0]["monitors"][0]["interfacePath"], "");
    EXPECT_EQ(doc["adapters"][0]["gamma"]["red"][5], 1234);
    EXPECT_EQ(doc["os"]["build"], 22631);
    EXPECT_EQ(doc["dpi"]["system"]["x"], 120);
    EXPECT_EQ(doc["dpi"]["useDpiScaling"], 1);
    // There is one association, so the first entry is the one. Its key is not looked at here; the
    // copy is asked by device name further down, which covers it.
    EXPECT_EQ(doc["color"]["associations"].begin().value()[0], "mine.icc");
    EXPECT_EQ(doc["devices"]["connectResult"], ov::platform::kCrAccessDenied);

    ov::sim::SimMachine copy;
    // The parsed document is written out anew, so the loader gets the same content without
    // depending on the layout that dump chose.
    ov::machine_file::load(doc.dump(), copy);
    EXPECT_EQ(copy.gdi.gamma("\\\\.\\DISPLAY1").words[5], 1234);
    EXPECT_EQ(copy.dpi.systemDpiX(), 120);
    EXPECT_EQ(copy.color.profilesOf("MONITOR\\ABC1234\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\0000"),
              std::vector<std::string>{"mine.icc"});
    EXPECT_EQ(m.core.totalOpen(), 0u);
}

// Values outside the usual ranges that a system can still report (an
// orientation driver-specific beyond 0-3, a DPI of 0) load back from a dump.
TEST(MachineFileRoundTrip, ValuesAnySystemCanReportLoadBack) {
    ov::sim::SimMachine m;
    ov::sim::SimAdapter a;
    a.deviceName = "\\\\.\\DISPLAY1";
    a.orientation = 7;
    a.monitors.push_back({"MONITOR\\ABC1234\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\0000", "", "Monitor", 3, ""});
    m.display.adapters.push_back(a);
    m.dpi.setSystemDpi(0, 0);
    m.dpi.setMonitorDpi(a.deviceName, 0, 0);
    const std::string dumped = dumpOf(m);
    auto doc = nlohmann::json::parse(dumped);
    // These checks make sure that the odd values really are in the dump. Had they been replaced by
    // usual ones, loading it back would prove nothing.
    ASSERT_EQ(doc["adapters"][0]["mode"]["orientation"], 7);
    ASSERT_EQ(doc["adapters"][0]["dpi"]["x"], 0);
    ASSERT_EQ(doc["dpi"]["system"]["x"], 0);
    ov::sim::SimMachine copy;
    ASSERT_NO_THROW(ov::machine_file::load(dumped, copy)) << dumped;
    EXPECT_EQ(dumpOf(copy), dumped);
}

// Each case has one flaw and states where it must be reported and why, so a change in the loader
// that moves or rewords an error shows up here.
TEST(MachineFileErrors, NameThePlaceAndTheReason) {
    const std::string head = R"("format": "orvel2-machine", "version": 1)";
    // Puts the required header in front, so a case contains only its own fields. The comma is
    // added just when something follows, as the header alone must stay valid JSON.
    auto with = [&](const std::string& rest) { return "{" + head + (rest.empty() ? "" : ", " + rest) + "}"; };
    // The object is left open on purpose, so that a case can append fields to it; each case adds
    // the closing brace itself. In the raw string the doubled backslashes are JSON escapes, and
    // the name read is \\.\DISPLAY1.
    const std::string adapter = R"({"deviceName": "\\\\.\\DISPLAY1")";
    struct Case {
        std::string text;
        // A JSON pointer, compared in full; the empty one stands for the whole document. A slash
        // inside a key is written ~1, so the key a/b appears as /edids/a~1b.
        const char* pointer;
        // Only a part of the message, so the wording around it is free to change.
        const char* message;
    } cases[] = {
        {"{\"format\": ", "", "not valid JSON"},
        {"[]", "", "must be an object"},
        {R"({"format": "other", "version": 1})", "/format", "must be \"orvel2-machine\""},
        {R"({"format": "orvel2-machine"})", "/version", "is required"},
        {R"({"format": "orvel2-machine", "version": 2})", "/version", "newer than this program reads (1)"},
        {R"({"format": "orvel2-machine", "version": "1"})", "/version", "must be an integer"},
        {with(R"("adaptors": [])"), "/adaptors", "unknown field"},
        {with(R"("adapters": {})"), "/adapters", "must be an array"},
        {with(R"("adapters": [{}])"), "/adapters/0/deviceName", "is required"},
        {with(R"("adapters": [)" + adapter + R"(, "mode": {"width": -1}}])"), "/adapters/0/mode/width",
         "integer from 0 to 2147483647"},
        // Sizes, depths and rates that no screen can have, which the library would answer as negative.
        {with(R"("adapters": [)" + adapter + R"(, "mode": {"width": 4294967295}}])"), "/adapters/0/mode/width",
         "integer from 0 to 2147483647"},
        {with(R"("adapters": [)" + adapter + R"(, "mode": {"height": 2147483648}}])"), "/adapters/0/mode/height",
         "integer from 0 to 2147483647"},
        {with(R"("adapters": [)" + adapter + R"(, "mode": {"bitsPerPixel": 3000000000}}])"),
         "/adapters/0/mode/bitsPerPixel", "integer from 0 to 2147483647"},
        {with(R"("adapters": [)" + adapter + R"(, "mode": {"frequency": 4294967295}}])"),
         "/adapters/0/mode/frequency", "integer from 0 to 2147483647"},
        {with(R"("adapters": [)" + adapter + R"(, "mode": {"orientation": -1}}])"), "/adapters/0/mode/orientation",
         "from 0 to 4294967295"},
        // A key given twice is refused, wherever it stands.
        {with(R"("version": 1)"), "/version", "appears twice"},
        {with(R"("adapters": [)" + adapter + "}, " + R"({"deviceName": "a", "mode": {"x": 1, "x": 2}}])"),
         "/adapters/1/mode/x", "appears twice"},
        {with(R"("adapters": [)" + adapter + "}, " + adapter + "}]"), "/adapters/1/deviceName", "another adapter"},
        {with(R"("adapters": [)" + adapter + R"(, "monitors": [{"deviceId": 5}]}])"), "/adapters/0/monitors/0/deviceId",
         "must be a string"},
        {with(R"("adapters": [)" + adapter + R"(, "gamma": {"red": [1, 2]}}])"), "/adapters/0/gamma/red", "256 words"},
        {with(R"("edids": {"a/b": {"bytes": "0f0"}})"), "/edids/a~1b/bytes", "odd number"},
        {with(R"("wmi": {"monitors": [{"instanceName": "X", "edid": "nope"}]})"), "/wmi/monitors/0/edid",
         "must name an entry of /edids or hold hex bytes"},
        {with(R"("devices": {"monitors": [{"instanceId": "X", "present": "yes"}]})"), "/devices/monitors/0/present",
         "true or false"},
        {with(R"("dpi": {"shcore": "maybe"})"), "/dpi/shcore", "must be one of present"},
        {with(R"("registry": [{"root": "HKCR", "path": "x"}])"), "/registry/0/root", "HKLM or HKCU"},
        {with(R"("os": {"major": 10})"), "/os/minor", "is required"},
    };
    for (const Case& c : cases) {
        // A new machine for each case keeps what a refused file may already have set from reaching
        // the next one.
        ov::sim::SimMachine m;
        try {
            ov::machine_file::load(c.text, m);
            // Reached only if load did not throw. It records the failure and lets the remaining
            // cases run.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const MachineFileError& e) {
            // Other exception types are not caught here and fail the test, so each refusal has to
            // arrive as a MachineFileError.
            EXPECT_EQ(e.pointer(), c.pointer) << c.text << "\n" << e.what();
            EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.text;
        }
    }
}

TEST(MachineFileErrors, NamedAndInlineEdidsAreBothAccepted) {
    std::vector<std::uint8_t> bytes;
    {
        std::ifstream in(fs::path(OV_SOURCE_DIR) / "examples" / "edid" / "nec-pa272w.bin", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The cut at hex digit 128 below needs a text longer than that, and a file that could not be
    // read would leave the vector empty.
    ASSERT_EQ(bytes.size(), 256u);
    std::string hex;
    // The high half of each byte is written first: 0x4c gives 4, then c.
    for (std::uint8_t b : bytes) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
    // Monitor A refers to the EDID by name and B carries the digits itself. The space in B comes
    // after 128 digits, which is 64 bytes, so the loader must skip it in the middle of the data.
    std::string text = R"({"format": "orvel2-machine", "version": 1,
        "edids": {"nec": {"source": "test", "bytes": ")" + hex + R"("}},
        "wmi": {"monitors": [{"instanceName": "A", "edid": "nec"}, {"instanceName": "B", "edid": ")" +
                       hex.substr(0, 128) + " " + hex.substr(128) + R"("}]}})";
    ov::sim::SimMachine m;
    ov::machine_file::load(text, m);
    ASSERT_EQ(m.wmi.monitors.size(), 2u);
    for (const auto& monitor : m.wmi.monitors) {
        // The simulated service stores an EDID in blocks. Joined in order they must give exactly
        // the bytes of the file, for both ways of writing it, with no padding at the end.
        std::vector<std::uint8_t> joined;
        for (const auto& block : monitor.blocks)
            joined.insert(joined.end(), block.content.array.begin(), block.content.array.end());
        EXPECT_EQ(joined, bytes);
    }
}

}  // namespace
