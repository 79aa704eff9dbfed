// Machine files: reading one into a simulated machine.
#include "machine_file/machine_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <array>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/sim/sim_machine.h"

namespace ov::machine_file {

using Json = nlohmann::ordered_json;
namespace p = ov::platform;

// pointer is the JSON pointer of the offending place, and is empty when the error concerns the
// document as a whole.
MachineFileError::MachineFileError(std::string pointer, const std::string& message)
    : std::runtime_error(message), pointer_(std::move(pointer)) {}

namespace {

// The two characters with a meaning in a JSON pointer are escaped: "a/b~c" becomes "a~1b~0c".
// Going character by character keeps the "~" of a fresh "~1" from being escaped again.
std::string escapePointer(const std::string& key) {
    std::string out;
    for (char c : key) {
        if (c == '~') out += "~0";
        else if (c == '/') out += "~1";
        else out += c;
    }
    return out;
}

// A value of the document with its JSON pointer, and checked accessors that
// fail with a message naming the place.
class Node {
public:
    // Keeps a reference to the value, so the parsed document must outlive its nodes. The pointer
    // text is copied, which lets a node be returned or built for a single call.
    Node(const Json& value, std::string pointer) : value_(value), pointer_(std::move(pointer)) {}

    const Json& json() const { return value_; }
    const std::string& pointer() const { return pointer_; }
    [[noreturn]] void fail(const std::string& message) const { throw MachineFileError(pointer_, message); }

    // Checks the kind and the field names, but not that a known field is there; at() does that
    // when the field is read. A misspelt "widht" in a mode thus fails at its own pointer, with the
    // known names listed, instead of silently leaving the default width.
    void expectObject(std::initializer_list<const char*> known) const {
        if (!value_.is_object()) fail("must be an object");
        for (const auto& [key, v] : value_.items()) {
            (void)v;
            if (std::none_of(known.begin(), known.end(), [&key = key](const char* k) { return key == k; })) {
                std::string list;
                for (const char* k : known) list += (list.empty() ? "" : ", ") + std::string(k);
                Node(value_, pointer_ + "/" + escapePointer(key)).fail("unknown field; known here: " + list);
            }
        }
    }
    // False for anything but an object, so at() on a value of another kind reports the field as
    // required. A field holding null counts as there.
    bool has(const char* key) const { return value_.is_object() && value_.contains(key); }
    Node at(const char* key) const {
        // The error points to where the field would stand, not to the object that lacks it.
        if (!has(key)) Node(value_, pointer_ + "/" + key).fail("is required");
        return Node(value_.at(key), pointer_ + "/" + escapePointer(key));
    }
    // Callers take the index from a loop up to arraySize(), which also checks the kind first. An
    // index past the end would raise the JSON library's own exception, which load() turns into an
    // error without a pointer.
    Node at(std::size_t index) const { return Node(value_.at(index), pointer_ + "/" + std::to_string(index)); }
    std::size_t arraySize() const {
        if (!value_.is_array()) fail("must be an array");
        return value_.size();
    }

    std::string text() const {
        if (!value_.is_string()) fail("must be a string");
        return value_.get<std::string>();
    }
    bool boolean() const {
        if (!value_.is_boolean()) fail("must be true or false");
        return value_.get<bool>();
    }
    // Both bounds are included. A number written with a fraction, such as 1.0, is refused even
    // when it is whole.
    std::int64_t integer(std::int64_t low, std::int64_t high) const {
        if (!value_.is_number_integer())
            fail("must be an integer from " + std::to_string(low) + " to " + std::to_string(high));
        // An unsigned value above high is replaced by high + 1, so that the range test below
        // refuses it. Converted directly, 18446744073709551615 would become -1 and pass where
        // negative numbers are allowed. This needs high to be non-negative and below the largest
        // 64-bit value; the callers pass at most 4294967295.
        std::int64_t v = value_.is_number_unsigned() && value_.get<std::uint64_t>() > static_cast<std::uint64_t>(high)
                             ? high + 1
                             : value_.get<std::int64_t>();
        if (v < low || v > high)
            fail("must be an integer from " + std::to_string(low) + " to " + std::to_string(high));
        return v;
    }
    std::uint32_t u32() const { return static_cast<std::uint32_t>(integer(0, 0xFFFFFFFFll)); }
    std::int32_t i32() const { return static_cast<std::int32_t>(integer(-0x80000000ll, 0x7FFFFFFFll)); }
    // A size, depth or rate the system reports in an unsigned word, which
    // the library answers as an int: no screen has one beyond 2^31 - 1.
    std::uint32_t size() const { return static_cast<std::uint32_t>(integer(0, 0x7FFFFFFFll)); }

    // In this family the fallback covers a missing field alone. A field that is there with the
    // wrong kind or range still fails, and so does null.
    std::string textOr(const char* key, const std::string& fallback) const { return has(key) ? at(key).text() : fallback; }
    std::uint32_t u32Or(const char* key, std::uint32_t fallback) const { return has(key) ? at(key).u32() : fallback; }
    std::int32_t i32Or(const char* key, std::int32_t fallback) const { return has(key) ? at(key).i32() : fallback; }
    std::uint32_t sizeOr(const char* key, std::uint32_t fallback) const { return has(key) ? at(key).size() : fallback; }
    bool boolOr(const char* key, bool fallback) const { return has(key) ? at(key).boolean() : fallback; }

private:
    const Json& value_;
    std::string pointer_;
};

// Blanks are dropped before the digits are paired, so "0a F3" and "0 af3" both give 0x0A 0xF3. The
// caller's node is used for errors, so they name the field and not the character.
std::vector<std::uint8_t> hexBytes(const Node& node) {
    std::string digits;
    for (char c : node.text()) {
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r') continue;
        // The cast is needed because isxdigit is undefined for negative values, which a plain char
        // from UTF-8 text can have. Since other characters are refused here, stoi below gets two
        // hex digits each time and can't throw.
        if (!std::isxdigit(static_cast<unsigned char>(c))) node.fail("must be hex digits (two per byte)");
        digits += c;
    }
    if (digits.size() % 2 != 0) node.fail("must be hex digits (two per byte), not an odd number of them");
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The content of a profile file that a machine file names without bytes: an
// ICC profile header with no tags (a monitor's RGB profile, version 4.3).
std::vector<std::uint8_t> emptyProfile() {
    // 128 bytes of header and 4 for the tag count make 132, which is also the size written at the
    // front. Numbers in a profile are big-endian, so 132 goes into the last of the first four
    // bytes.
    std::vector<std::uint8_t> bytes(132, 0);
    auto put = [&](std::size_t at, const char* four) { std::copy(four, four + 4, bytes.begin() + static_cast<long>(at)); };
    bytes[3] = 132;     // size
    bytes[8] = 0x04;    // version 4.3
    bytes[9] = 0x30;
    put(12, "mntr");
    put(16, "RGB ");
    put(20, "XYZ ");
    put(36, "acsp");
    // The D50 illuminant, as every profile gives it: 0.9642, 1.0, 0.8249.
    const std::uint8_t d50[12] = {0x00, 0x00, 0xF6, 0xD6, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0xD3, 0x2D};
    std::copy(d50, d50 + 12, bytes.begin() + 68);
    return bytes;  // the tag count at 128 is 0
}

// Refuses a key that appears twice in one object, naming where; the parser
// alone would keep one of them without a word.
class DuplicateKeys {
public:
    // Called by the parser for each event, with frames_ mirroring the objects and arrays now open.
    // Returning true keeps the value. The error thrown for a duplicate isn't a JSON library
    // exception, so it passes the handlers in load() with its pointer intact.
    bool operator()(int, Json::parse_event_t event, Json& parsed) {
        using E = Json::parse_event_t;
        switch (event) {
        case E::object_start:
        case E::array_start:
            // Before the push: the new object or array is itself an element of the enclosing
            // array, so that frame's count must rise, not its own.
            child();
            frames_.push_back({event == E::array_start, {}, 0, ""});
            break;
        case E::object_end:
        case E::array_end:
            if (!frames_.empty()) frames_.pop_back();
            break;
        case E::key: {
            // A key is reported inside an open object, so there is a frame to look at. Its key is
            // replaced before the test, so that pointer() ends with the duplicate itself.
            Frame& top = frames_.back();
            top.key = parsed.get<std::string>();
            if (!top.keys.insert(top.key).second)
                throw MachineFileError(pointer(), "appears twice in its object; each key may appear once");
            break;
        }
        case E::value:
            child();
            break;
        }
        return true;
    }

private:
    // One open object or array. Objects use keys and key, arrays use count, the number of elements
    // begun so far.
    struct Frame {
        bool array;
        std::set<std::string> keys;
        std::size_t count;
        std::string key;
    };
    void child() {
        if (!frames_.empty() && frames_.back().array) ++frames_.back().count;
    }
    // The element being read is the last one counted, hence count - 1. A second "x" in the mode of
    // the second adapter gives "/adapters/1/mode/x". A duplicate is found inside an object, so
    // each array around it has counted at least that element.
    std::string pointer() const {
        std::string out;
        for (const Frame& f : frames_) out += "/" + (f.array ? std::to_string(f.count - 1) : escapePointer(f.key));
        return out;
    }
    std::vector<Frame> frames_;
};

// Walks the document section by section and writes each into the machine as it goes. Format and
// version are required, the other sections optional, and what a section leaves out mostly keeps
// the machine's own defaults. There is no rollback: after an error, the parts read before it stay
// in the machine.
class Loader {
public:
    Loader(const Json& doc, sim::SimMachine& machine) : root_(doc, ""), m_(machine) {}

    void run() {
        root_.expectObject({"format", "version", "description", "edids", "os", "adapters", "dpi", "wmi", "devices",
                            "color", "registry"});
        if (root_.at("format").text() != kFormatName)
            root_.at("format").fail(std::string("must be \"") + kFormatName + "\"");
        std::int64_t version = root_.at("version").integer(1, std::numeric_limits<std::int32_t>::max());
        // Older versions down to 1 are read by the same code; a newer one is refused, as its
        // fields may mean something else.
        if (version > kFormatVersion)
            root_.at("version").fail("version " + std::to_string(version) + " is newer than this program reads (" +
                                     std::to_string(kFormatVersion) + ")");
        // The text isn't used, but a description of another kind is still refused.
        if (root_.has("description")) root_.at("description").text();
        // Has to come before wmi and devices, which look up EDID names in named_.
        if (root_.has("edids")) edids(root_.at("edids"));
        if (root_.has("adapters")) adapters(root_.at("adapters"));
        if (root_.has("dpi")) dpi(root_.at("dpi"));
        if (root_.has("wmi")) wmi(root_.at("wmi"));
        if (root_.has("devices")) devices(root_.at("devices"));
        if (root_.has("color")) color(root_.at("color"));
        if (root_.has("registry")) registry(root_.at("registry"));
        if (root_.has("os")) os(root_.at("os"));
    }

private:
    void edids(const Node& node) {
        if (!node.json().is_object()) node.fail("must be an object of named EDIDs");
        for (const auto& [name, value] : node.json().items()) {
            (void)value;
            Node entry = Node(node.json().at(name), node.pointer() + "/" + escapePointer(name));
            entry.expectObject({"source", "bytes"});
            if (entry.has("source")) entry.at("source").text();
            // Hex bytes are read directly and not through edid(), so one entry can't refer to
            // another by name.
            named_[name] = hexBytes(entry.at("bytes"));
        }
    }

    // An EDID: the name of an entry of "edids", or hex bytes.
    std::vector<std::uint8_t> edid(const Node& node) {
        std::string value = node.text();
        // A name wins over hex: with an entry called "ab", the text "ab" means that entry and not
        // the byte 0xAB.
        if (auto it = named_.find(value); it != named_.end()) return it->second;
        try {
            return hexBytes(node);
        } catch (const MachineFileError&) {
            // Replaces the message of hexBytes, which would speak of digits to someone who
            // mistyped a name.
            node.fail("must name an entry of /edids or hold hex bytes");
        }
    }

    void adapters(const Node& node) {
        for (std::size_t i = 0; i < node.arraySize(); ++i) {
            Node a = node.at(i);
            a.expectObject({"deviceName", "deviceString", "deviceId", "stateFlags", "deviceKey", "settingsReadable",
                            "mode", "dpi", "gamma", "monitors"});
            sim::SimAdapter adapter;
            adapter.deviceName = a.at("deviceName").text();
            // The system's device name field holds 32 bytes with its terminator, which leaves 31
            // for the name.
            if (adapter.deviceName.size() >= 32) a.at("deviceName").fail("must be shorter than 32 bytes");
            // Here and below, the new adapter's own value is the fallback, so a missing field
            // keeps the simulator's default.
            adapter.deviceString = a.textOr("deviceString", adapter.deviceString);
            adapter.deviceId = a.textOr("deviceId", adapter.deviceId);
            adapter.stateFlags = a.u32Or("stateFlags", adapter.stateFlags);
            adapter.deviceKey = a.textOr("deviceKey", adapter.deviceKey);
            adapter.settingsReadable = a.boolOr("settingsReadable", adapter.settingsReadable);
            if (a.has("mode")) {
                Node mode = a.at("mode");
                mode.expectObject({"x", "y", "width", "height", "bitsPerPixel", "frequency", "orientation"});
                adapter.x = mode.i32Or("x", adapter.x);
                adapter.y = mode.i32Or("y", adapter.y);
                adapter.width = mode.sizeOr("width", adapter.width);
                adapter.height = mode.sizeOr("height", adapter.height);
                adapter.bitsPerPixel = mode.sizeOr("bitsPerPixel", adapter.bitsPerPixel);
                adapter.frequency = mode.sizeOr("frequency", adapter.frequency);
                // Any value the system reports, 0-3 being the four rotations.
                adapter.orientation = mode.u32Or("orientation", adapter.orientation);
            }
            if (a.has("monitors")) {
                Node list = a.at("monitors");
                for (std::size_t k = 0; k < list.arraySize(); ++k) {
                    Node mn = list.at(k);
                    mn.expectObject({"deviceId", "interfacePath", "deviceString", "stateFlags", "deviceKey"});
                    sim::SimMonitor monitor;
                    monitor.deviceId = mn.at("deviceId").text();
                    monitor.interfacePath = mn.textOr("interfacePath", "");
                    monitor.deviceString = mn.textOr("deviceString", monitor.deviceString);
                    monitor.stateFlags = mn.u32Or("stateFlags", monitor.stateFlags);
                    monitor.deviceKey = mn.textOr("deviceKey", "");
                    adapter.monitors.push_back(monitor);
                }
            }
            // DPI and gamma are set below by device name, so two adapters with one name would
            // share them. The search covers adapters that were in the machine before this file as
            // well. The check comes before the push, or the adapter would find itself.
            for (const sim::SimAdapter& other : m_.display.adapters)
                if (other.deviceName == adapter.deviceName) a.at("deviceName").fail("names another adapter too");
            m_.display.adapters.push_back(adapter);
            if (a.has("dpi")) {
                Node d = a.at("dpi");
                d.expectObject({"x", "y"});
                // What GetDpiForMonitor reports, 0 included: the library copes.
                std::uint32_t x = d.at("x").u32();
                std::uint32_t y = d.at("y").u32();
                m_.dpi.setMonitorDpi(adapter.deviceName, x, y);
            }
            // The ramp is changed in place, in the simulated GDI and not in the adapter.
            if (a.has("gamma")) gamma(a.at("gamma"), m_.gdi.gamma(adapter.deviceName));
        }
    }

    void gamma(const Node& node, sim::SimGammaRamp& ramp) {
        node.expectObject({"supported", "readable", "refuseDecreasing", "precisionBits", "red", "green", "blue"});
        ramp.supported = node.boolOr("supported", ramp.supported);
        ramp.readable = node.boolOr("readable", ramp.readable);
        ramp.refuseDecreasing = node.boolOr("refuseDecreasing", ramp.refuseDecreasing);
        if (node.has("precisionBits")) {
            // The range refuses 7 and 17, the next line what lies between: 9 to 15.
            std::int64_t bits = node.at("precisionBits").integer(8, 16);
            if (bits != 8 && bits != 16) node.at("precisionBits").fail("must be 8 or 16");
            ramp.precisionBits = static_cast<int>(bits);
        }
        const char* names[3] = {"red", "green", "blue"};
        for (int c = 0; c < 3; ++c) {
            // A channel that is left out keeps its words, so a file may give red alone. A channel
            // that is there must be complete.
            if (!node.has(names[c])) continue;
            Node channel = node.at(names[c]);
            if (channel.arraySize() != 256) channel.fail("must hold 256 words");
            // The channels lie one after another, red first, in the layout that Dumper::readGamma
            // splits: word 5 of green goes to index 256 + 5 = 261.
            for (std::size_t i = 0; i < 256; ++i)
                ramp.words[static_cast<std::size_t>(c) * 256 + i] = static_cast<std::uint16_t>(channel.at(i).integer(0, 65535));
        }
    }

    void dpi(const Node& node) {
        node.expectObject({"system", "shcore", "useDpiScaling"});
        if (node.has("system")) {
            Node s = node.at("system");
            s.expectObject({"x", "y"});
            // What GetDeviceCaps reports, 0 included.
            int x = s.at("x").i32();
            int y = s.at("y").i32();
            m_.dpi.setSystemDpi(x, y);
        }
        if (node.has("shcore")) {
            Node s = node.at("shcore");
            // These four words are the ones Dumper::readDpi writes, so a new mode has to be added
            // in both places.
            std::string mode = s.text();
            if (mode == "present") m_.dpi.shcore = sim::ShcoreMode::present;
            else if (mode == "absent") m_.dpi.shcore = sim::ShcoreMode::absent;
            else if (mode == "withoutGetDpiForMonitor") m_.dpi.shcore = sim::ShcoreMode::withoutGetDpiForMonitor;
            else if (mode == "failing") m_.dpi.shcore = sim::ShcoreMode::failing;
            else s.fail("must be one of present, absent, withoutGetDpiForMonitor, failing");
        }
        // Stored as a registry value, under the key and name the dumper reads it from. The
        // registry section runs later, so an entry for the same value there is written after this
        // one.
        if (node.has("useDpiScaling")) m_.registry.setDword(p::kHkeyCurrentUser, kDwmKey, "UseDpiScaling", node.at("useDpiScaling").u32());
    }

    void wmi(const Node& node) {
        node.expectObject({"classPresent", "coInitializeResult", "monitors"});
        m_.wmi.setClassPresent(node.boolOr("classPresent", true));
        // The range takes a 32-bit result in either spelling: -2147417850 and 2147549446 are both
        // 0x80010106.
        if (node.has("coInitializeResult"))
            m_.wmi.setCoInitializeResult(static_cast<p::HResult>(node.at("coInitializeResult").integer(-0x80000000ll, 0xFFFFFFFFll)));
        if (!node.has("monitors")) return;
        Node list = node.at("monitors");
        for (std::size_t i = 0; i < list.arraySize(); ++i) {
            Node mn = list.at(i);
            mn.expectObject({"instanceName", "edid"});
            // Monitors are added even when classPresent is false.
            m_.wmi.addMonitor(mn.at("instanceName").text(), sim::SimWmi::blocksOf(edid(mn.at("edid"))));
        }
    }

    void devices(const Node& node) {
        node.expectObject({"connectResult", "monitors"});
        if (node.has("connectResult")) m_.setup.setConnectResult(node.at("connectResult").u32());
        if (!node.has("monitors")) return;
        Node list = node.at("monitors");
        for (std::size_t i = 0; i < list.arraySize(); ++i) {
            Node d = list.at(i);
            d.expectObject({"instanceId", "driverKey", "present", "edid"});
            std::optional<std::vector<std::uint8_t>> bytes;
            // null, as the dumper writes it, and a missing field both leave bytes without a value:
            // a device with no EDID.
            if (d.has("edid") && !d.at("edid").json().is_null()) bytes = edid(d.at("edid"));
            sim::SimMonitorDevice& device = m_.setup.addMonitorDevice(d.at("instanceId").text(), d.textOr("driverKey", ""), bytes);
            // The dumper lists devices that are present and writes no such field, hence the
            // default. The reference is used before the next device is added.
            device.present = d.boolOr("present", true);
        }
    }

    void color(const Node& node) {
        node.expectObject({"directory", "files", "profiles", "associations"});
        m_.color.colorDirectory = node.textOr("directory", m_.color.colorDirectory);
        if (node.has("files")) {
            Node list = node.at("files");
            for (std::size_t i = 0; i < list.arraySize(); ++i) {
                Node file = list.at(i);
                // An object gives a path with its bytes; anything else must be a plain path, which
                // gets the placeholder profile.
                if (file.json().is_object()) {
                    file.expectObject({"path", "bytes"});
                    m_.color.addFile(file.at("path").text(), hexBytes(file.at("bytes")));
                } else {
                    m_.color.addFile(file.text(), emptyProfile());
                }
            }
        }
        // Adds the placeholder where no file exists yet. Files are read before profiles and
        // associations, so bytes given for the same path are kept.
        auto installed = [&](const std::string& name) {
            if (!m_.color.hasFile(m_.color.installedPath(name))) m_.color.addFile(m_.color.installedPath(name), emptyProfile());
        };
        if (node.has("profiles")) {
            Node list = node.at("profiles");
            for (std::size_t i = 0; i < list.arraySize(); ++i) {
                installed(list.at(i).text());
                m_.color.addInstalledProfile(list.at(i).text());
            }
        }
        if (node.has("associations")) {
            Node map = node.at("associations");
            if (!map.json().is_object()) map.fail("must be an object: monitor device id -> profile file names");
            for (const auto& [device, names] : map.json().items()) {
                (void)names;
                // The key is a monitor's device id, the form in which Dumper::readColor writes it.
                // It is escaped for the pointer but passed on unchanged to associate().
                Node list(map.json().at(device), map.pointer() + "/" + escapePointer(device));
                for (std::size_t i = 0; i < list.arraySize(); ++i) {
                    // An associated profile gets a file here, but addInstalledProfile is called
                    // just for the names under "profiles".
                    installed(list.at(i).text());
                    m_.color.associate(device, list.at(i).text());
                }
            }
        }
    }

    void registry(const Node& node) {
        for (std::size_t i = 0; i < node.arraySize(); ++i) {
            Node v = node.at(i);
            v.expectObject({"root", "path", "name", "type", "value"});
            std::string rootName = v.at("root").text();
            p::Handle root = 0;
            if (rootName == "HKLM" || rootName == "HKEY_LOCAL_MACHINE") root = p::kHkeyLocalMachine;
            else if (rootName == "HKCU" || rootName == "HKEY_CURRENT_USER") root = p::kHkeyCurrentUser;
            else v.at("root").fail("must be HKLM or HKCU");
            std::string path = v.at("path").text();
            // An entry without a name stands for the key itself, so a file can describe a key that
            // holds no values.
            if (!v.has("name")) {
                m_.registry.createKey(root, path);
                continue;
            }
            std::string name = v.at("name").text();
            std::string type = v.at("type").text();
            if (type == "REG_DWORD") m_.registry.setDword(root, path, name, v.at("value").u32());
            else if (type == "REG_SZ") m_.registry.setString(root, path, name, v.at("value").text());
            else if (type == "REG_BINARY") m_.registry.setValue(root, path, name, p::kRegBinary, hexBytes(v.at("value")));
            else v.at("type").fail("must be REG_DWORD, REG_SZ or REG_BINARY");
        }
    }

    void os(const Node& node) {
        node.expectObject({"major", "minor", "build", "readable"});
        // An unreadable version needs no numbers, so this returns before they are asked for.
        // Otherwise all three are required, since a version made partly of defaults would pass for
        // a real one.
        if (!node.boolOr("readable", true)) {
            m_.loader.setOsVersionUnreadable();
            return;
        }
        std::uint32_t major = node.at("major").u32();
        std::uint32_t minor = node.at("minor").u32();
        std::uint32_t build = node.at("build").u32();
        m_.loader.setOsVersion(major, minor, build);
    }

    Node root_;
    sim::SimMachine& m_;
    // Filled by edids() and read by edid(). Names are unique, as duplicate keys were refused while
    // parsing.
    std::map<std::string, std::vector<std::uint8_t>> named_;
};

}  // namespace

// Parses the whole text before touching the machine, so malformed JSON or a duplicate key leaves
// it as it was. Errors found later, while the sections are applied, don't.
void load(std::string_view text, sim::SimMachine& machine) {
    Json doc;
    try {
        doc = Json::parse(text.begin(), text.end(), DuplicateKeys());
    } catch (const Json::parse_error& e) {
        // The parser's message names the line and column.
        std::string what = e.what();
        // The library puts its exception name in brackets in front; the text after "] " is what a
        // reader can use. The 2 is the length of that mark.
        if (auto colon = what.find("] "); colon != std::string::npos) what.erase(0, colon + 2);
        throw MachineFileError("", "not valid JSON: " + what);
    } catch (const Json::exception& e) {
        // A number too large for any type is refused by the parser this way.
        throw MachineFileError("", std::string("not valid JSON: ") + e.what());
    }
    try {
        Loader(doc, machine).run();
    } catch (const Json::exception& e) {
        // Exceptions of the JSON library are turned into the same error type as the checks, though
        // without a place.
        throw MachineFileError("", e.what());
    }
}

void loadFile(const std::string& path, sim::SimMachine& machine) {
    // Cleared so that a code left by an earlier call isn't reported for this file. If opening
    // fails without setting one, the message falls back to "no such file".
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw MachineFileError("", std::string("cannot be read: ") + std::strerror(errno ? errno : ENOENT));
    std::ostringstream text;
    // An empty file copies nothing and leaves the text empty, which load() then refuses as invalid
    // JSON.
    text << in.rdbuf();
    load(text.str(), machine);
}

}  // namespace ov::machine_file
