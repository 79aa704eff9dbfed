// EDIDs from the management service, against the simulated machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "corpus.h"
#include "windows/edid_sources.h"
#include "edid_bytes.h"
#include "platform/sim/sim_machine.h"

namespace {

using namespace ov::platform;
using ov::sim::WmiBlock;
using ov::sim::WmiValue;

// Instance names as the service reports them, with single backslashes at run time. They are also
// the keys under which the records are looked up in the map.
const std::string kName1 = "DISPLAY\\ABC1234\\5&2a&0&UID4353_0";
const std::string kName2 = "DISPLAY\\XYZ0002\\5&2a&0&UID4354_0";

using edid_bytes::baseBlock;

// A whole 128-byte block of one repeated value, so a joined result shows which block landed where.
// An odd fill does not sum to 0 modulo 256 (128 * 0xAB leaves 128), so the tests that store such
// extensions also show that their checksum does not decide whether a record is kept.
Bytes block(std::uint8_t fill) { return Bytes(128, fill); }

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The journal without the bookkeeping calls (strings, values, arrays,
// releases), handles written as "h".
std::vector<std::string> mainCalls(const ov::sim::SimCore& core) {
    static const std::vector<std::string> bookkeeping = {
        "SysAllocString", "SysFreeString",      "VariantInit",         "VariantClear",         "IUnknown::Release",
        "SafeArrayGetLBound", "SafeArrayGetUBound", "SafeArrayAccessData", "SafeArrayUnaccessData",
        "WideCharToMultiByte", "MultiByteToWideChar"};
    // Handle numbers depend on how many handles were opened before, so "h:12, 0" is compared as
    // "h, 0". Tests that need the identity of a handle use firstArgs, which keeps the number.
    static const std::regex handle("h:[0-9]+");
    std::vector<std::string> out;
    for (const auto& c : core.journal()) {
        if (std::find(bookkeeping.begin(), bookkeeping.end(), c.name) != bookkeeping.end()) continue;
        out.push_back(c.name + "(" + std::regex_replace(c.args, handle, "h") + ")");
    }
    return out;
}

// The first argument of each call of that name, as journalled.
std::vector<std::string> firstArgs(const ov::sim::SimCore& core, const std::string& name) {
    std::vector<std::string> out;
    // With a single argument there is no comma: find gives npos, and substr then takes the whole
    // text.
    for (const auto& c : core.journal())
        if (c.name == name) out.push_back(c.args.substr(0, c.args.find(',')));
    return out;
}

class WmiEdid : public ::testing::Test {
protected:
    // To be called after the run: no handle may still be open, no call may have been recorded as
    // misuse, and no text may have been passed that was not allocated as the interface requires.
    void expectNothingHeld() {
        EXPECT_EQ(m.core.totalOpen(), 0u) << openText();
        EXPECT_EQ(m.wmi.misuses(), std::vector<std::string>{});
        EXPECT_EQ(m.wmi.textsNotAllocated(), 0u);
    }
    std::string openText() const {
        std::string s;
        for (const auto& [kind, n] : m.core.openHandles()) s += kind + "=" + std::to_string(n) + " ";
        return s;
    }

    // The order of these members matters: use is built on m, so it has to be declared after it,
    // and is then destroyed before it.
    ov::sim::SimMachine m;
    ov::sim::ScopedMachine use{m};
    EdidMap map;
};

// Pins the whole conversation with the service, arguments included, for one monitor with two
// blocks. Adding, dropping or reordering a call in the run means changing the list here.
TEST_F(WmiEdid, RunMakesTheCallsInOrderWithTheirArguments) {
    const Bytes edid = join({baseBlock(0x34, 1), block(0xAB)});
    m.wmi.addMonitor(kName1, ov::sim::SimWmi::blocksOf(edid));

    ASSERT_TRUE(readWmiEdids(&map));
    ASSERT_EQ(map.size(), 1u);
    ASSERT_TRUE(map.count(kName1));
    EXPECT_EQ(map.at(kName1)->bytes, edid);

    // Inside the quoted key of an object path each backslash is written twice, and the C++ literal
    // doubles it again: four in the source are two in the path, where kName1 has one at run time.
    const std::string path = "\\\\SIMHOST\\ROOT\\WMI:WmiMonitorDescriptorMethods.InstanceName=\"DISPLAY\\\\ABC1234\\\\5&2a&0&UID4353_0\"";
    std::vector<std::string> expected = {
        "CoInitializeEx(null, 0)",
        "CoInitializeSecurity(null, -1, null, null, 0, 3, null, 0, null)",
        "CoCreateInstance({4590F811-1D3A-11D0-891F-00AA004B2E24}, 0, 1, {DC12A687-737F-11CF-884D-00AA004B2E24})",
        "IWbemLocator::ConnectServer(h, ROOT\\WMI, null, null, null, 0, null, 0)",
        "CoSetProxyBlanket(h, 10, 0, null, 3, 3, null, 0)",
        "IWbemServices::GetObject(h, WmiMonitorDescriptorMethods, 0, 0, null)",
        "IWbemClassObject::GetMethod(h, WmiGetMonitorRawEEdidV1Block, 0, ptr, null)",
        "IWbemClassObject::SpawnInstance(h, 0)",
        "IWbemServices::ExecQuery(h, WQL, SELECT * FROM WmiMonitorDescriptorMethods, 48, 0)",
        "IEnumWbemClassObject::Next(h, -1, 1)",
        "IWbemClassObject::Get(h, __PATH, 0, null, null)",
        "IWbemClassObject::Get(h, InstanceName, 0, null, null)",
    };
    // A block costs one Put of its number and one ExecMethod, then the two Gets that read the
    // answer. The number of blocks is not asked for beforehand: the run learns it from the first
    // ExecMethod that fails, here the one for block 2.
    for (int k = 0; k < 3; ++k) {
        const std::string n = std::to_string(k);
        expected.push_back("IWbemClassObject::Put(h, BlockId, 0, vt=17 " + n + ", 0)");
        expected.push_back("IWbemServices::ExecMethod(h, " + path + ", WmiGetMonitorRawEEdidV1Block, 0, 0, BlockId=" +
                           n + ", null)");
        if (k == 2) break;  // the monitor has no third block
        expected.push_back("IWbemClassObject::Get(h, BlockType, 0, null, null)");
        expected.push_back("IWbemClassObject::Get(h, BlockContent, 0, null, null)");
    }
    // The second Next finds no further instance and ends the enumeration. Releases are filtered
    // out of this list, so their order is checked separately below.
    expected.push_back("IEnumWbemClassObject::Next(h, -1, 1)");
    expected.push_back("CoUninitialize()");
    EXPECT_EQ(mainCalls(m.core), expected);

    // The run's own references go in the documented order: enumerator, input
    // parameters, input signature, class object, services, locator.
    const std::vector<std::string> order = {
        firstArgs(m.core, "IEnumWbemClassObject::Next")[0], firstArgs(m.core, "IWbemClassObject::Put")[0],
        firstArgs(m.core, "IWbemClassObject::SpawnInstance")[0], firstArgs(m.core, "IWbemClassObject::GetMethod")[0],
        firstArgs(m.core, "CoSetProxyBlanket")[0], firstArgs(m.core, "IWbemLocator::ConnectServer")[0]};
    // Releases made while the monitor was being read come first in the journal, so only the last
    // six are kept. The size check before the erase is needed because stepping back further than
    // the list is long would be undefined.
    std::vector<std::string> released = firstArgs(m.core, "IUnknown::Release");
    ASSERT_GE(released.size(), order.size());
    released.erase(released.begin(), released.end() - static_cast<std::ptrdiff_t>(order.size()));
    EXPECT_EQ(released, order);
    expectNothingHeld();
}

// Type 1 is taken as the base block and type 255 as an extension; other types are passed over. The
// number of method calls is normally the number of blocks plus one, because the call that fails is
// what ends the list.
TEST_F(WmiEdid, BlocksAreJoinedByTypeAndNumber) {
    const Bytes base = baseBlock(0x34, 1);
    struct Case {
        const char* what;
        std::vector<WmiBlock> blocks;
        bool stored;
        Bytes bytes;
        std::size_t methodCalls;
    };
    std::vector<WmiBlock> longRun = {{WmiValue::ofByte(1), WmiValue::ofBytes(base)}};
    // The service offers 300 blocks here. The cast wraps from i = 256 on, but those blocks lie
    // past the limit and must not show up in the result.
    for (int i = 1; i < 300; ++i) longRun.push_back({WmiValue::ofByte(255), WmiValue::ofBytes(block(static_cast<std::uint8_t>(i)))});
    Bytes longJoined = base;
    // Blocks 0 to 255 are expected: the base block and 255 extensions, 256 * 128 = 32768 bytes in
    // all.
    for (int i = 1; i < 256; ++i) {
        const Bytes b = block(static_cast<std::uint8_t>(i));
        longJoined.insert(longJoined.end(), b.begin(), b.end());
    }
    // Some rows prove something by their outcome alone. The skipped type carries an integer as
    // content, which would end the run with false if it were read. The bounds 1 and -3 show that
    // the length comes from both bounds: -3 to 124 is 128 bytes. An empty array adds nothing and
    // is no error. The long run makes 256 calls, not 257, since it stops at the limit without a
    // failing call.
    const std::vector<Case> cases = {
        {"types 1 and 255", {{WmiValue::ofByte(1), WmiValue::ofBytes(base)}, {WmiValue::ofByte(255), WmiValue::ofBytes(block(0x11))}},
         true, join({base, block(0x11)}), 3},
        {"a block of type 2 leaves no gap",
         {{WmiValue::ofByte(1), WmiValue::ofBytes(base)}, {WmiValue::ofByte(2), WmiValue::ofBytes(block(0x22))},
          {WmiValue::ofByte(255), WmiValue::ofBytes(block(0x33))}},
         true, join({base, block(0x33)}), 4},
        {"contents of a skipped type are not read",
         {{WmiValue::ofByte(1), WmiValue::ofBytes(base)}, {WmiValue::ofByte(0), WmiValue::ofType(kVtI4)}},
         true, base, 3},
        {"no block at all", {}, false, {}, 1},
        {"a skipped base block", {{WmiValue::ofByte(7), WmiValue::ofBytes(base)}}, false, {}, 2},
        {"an array whose lower bound is not 0",
         {{WmiValue::ofByte(1), WmiValue::ofBytes(base, 1)}, {WmiValue::ofByte(255), WmiValue::ofBytes(block(0x44), -3)}},
         true, join({base, block(0x44)}), 3},
        {"an empty array", {{WmiValue::ofByte(1), WmiValue::ofBytes(base)}, {WmiValue::ofByte(255), WmiValue::ofBytes({})}},
         true, base, 3},
        {"a service that never runs out of blocks stops at block 255", longRun, true, longJoined, 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A machine of its own for each case, because the call counts and open handles below are
        // totals over the machine's life.
        ov::sim::SimMachine machine;
        ov::sim::ScopedMachine scoped(machine);
        machine.wmi.addMonitor(kName1, {}).blocks = c.blocks;
        EdidMap result;
        // True in the rows that store nothing as well: a monitor without a usable base block is
        // left out, which is not a failure of the run.
        EXPECT_TRUE(readWmiEdids(&result));
        EXPECT_EQ(machine.core.callCount("IWbemServices::ExecMethod"), c.methodCalls);
        ASSERT_EQ(result.count(kName1), c.stored ? 1u : 0u);
        if (c.stored) {
            EXPECT_EQ(result.at(kName1)->bytes, c.bytes);
        }
        EXPECT_EQ(machine.core.totalOpen(), 0u);
        EXPECT_EQ(machine.wmi.misuses(), std::vector<std::string>{});
    }
}

TEST_F(WmiEdid, RecordsOfEveryInstanceAreKeptAndBadOnesSkipped) {
    const Bytes first = corpus::edidFile("bhw-AIC4190-CD626A599078.bin");
    const Bytes third = corpus::edidFile("bhw-ACR078B-214972A03DE2.bin");
    // One block and three blocks, so the run meets a record without extensions and one with two.
    ASSERT_EQ(first.size(), 128u);
    ASSERT_EQ(third.size(), 384u);
    Bytes badChecksum = baseBlock();
    // The 128 bytes of a base block must sum to 0 modulo 256. Flipping the lowest bit of the last
    // byte moves the sum by one, so the record is refused while the run goes on to the third
    // monitor.
    badChecksum[127] ^= 1;
    m.wmi.addMonitor(kName1, ov::sim::SimWmi::blocksOf(first));
    m.wmi.addMonitor(kName2, {badChecksum});
    m.wmi.addMonitor("DISPLAY\\ACR078B\\7&1&UID9_0", ov::sim::SimWmi::blocksOf(third));

    ASSERT_TRUE(readWmiEdids(&map));
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(kName1)->bytes, first);
    EXPECT_EQ(map.at(kName1)->manufacturer, "AIC");
    EXPECT_EQ(map.at("DISPLAY\\ACR078B\\7&1&UID9_0")->bytes, third);
    EXPECT_EQ(map.at("DISPLAY\\ACR078B\\7&1&UID9_0")->productName, "XZ342CK");
    expectNothingHeld();
}

// True with an empty map means the service was asked and has no monitor; false means it could not
// be asked to the end. One Next is enough to find out.
TEST_F(WmiEdid, NoInstanceIsASuccessWithAnEmptyMap) {
    EXPECT_TRUE(readWmiEdids(&map));
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(m.core.callCount("IEnumWbemClassObject::Next"), 1u);
    expectNothingHeld();
}

// The class object is fetched before the query, so its absence ends the run early: the query is
// not made even though a monitor is there, and COM is still uninitialised once.
TEST_F(WmiEdid, AServiceWithoutTheClassFailsTheRunAndReleasesEverything) {
    m.wmi.setClassPresent(false);
    m.wmi.addMonitor(kName1, {baseBlock()});
    EXPECT_FALSE(readWmiEdids(&map));
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(m.core.callCount("IWbemServices::ExecQuery"), 0u);
    EXPECT_EQ(m.core.callCount("CoUninitialize"), 1u);
    expectNothingHeld();
}

// A value of the wrong type is treated unlike a bad checksum: it ends the whole run with false
// instead of skipping one monitor. What was stored before stays in the map.
TEST_F(WmiEdid, ValuesOfTheWrongTypeEndTheRunKeepingEarlierRecords) {
    struct Case {
        const char* what;
        // Changes one value of an otherwise good monitor. The lambdas capture nothing, so they
        // convert to this plain function pointer.
        void (*spoil)(ov::sim::WmiMonitor&);
    };
    const Case cases[] = {
        {"__PATH not text", [](ov::sim::WmiMonitor& w) { w.path = WmiValue::ofType(kVtI4); }},
        {"__PATH null", [](ov::sim::WmiMonitor& w) { w.path = WmiValue::ofType(kVtNull); }},
        {"InstanceName not text", [](ov::sim::WmiMonitor& w) { w.instanceName = WmiValue::ofBytes({1, 2}); }},
        {"BlockType not a byte", [](ov::sim::WmiMonitor& w) { w.blocks[0].type = WmiValue::ofText(u"1"); }},
        {"BlockType empty", [](ov::sim::WmiMonitor& w) { w.blocks[1].type = WmiValue::ofType(kVtEmpty); }},
        {"BlockContent a text", [](ov::sim::WmiMonitor& w) { w.blocks[0].content = WmiValue::ofText(u"EDID"); }},
        {"BlockContent a single byte", [](ov::sim::WmiMonitor& w) { w.blocks[1].content = WmiValue::ofByte(0); }},
        {"BlockContent an array of integers",
         [](ov::sim::WmiMonitor& w) {
             // Only the type tag changes; the content is otherwise still that of a byte array. The
             // run has to look at the element type, not just at whether the value is an array.
             w.blocks[1].content.vt = kVtArray | kVtI4;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ov::sim::SimMachine machine;
        ov::sim::ScopedMachine scoped(machine);
        const Bytes good = baseBlock(0x01);
        machine.wmi.addMonitor(kName1, {good});
        // The spoiled monitor stands between two good ones. It needs two blocks because some rows
        // spoil blocks[1], by which time its base block has been read and must still not be stored
        // as a partial record.
        c.spoil(machine.wmi.addMonitor(kName2, {baseBlock(0x02, 1), block(0x55)}));
        machine.wmi.addMonitor("DISPLAY\\LATE000\\1_0", {baseBlock(0x03)});
        EdidMap result;
        EXPECT_FALSE(readWmiEdids(&result));
        // One record: the spoiled monitor left none, and the later one was not reached.
        ASSERT_EQ(result.size(), 1u);
        EXPECT_EQ(result.at(kName1)->bytes, good);
        EXPECT_EQ(machine.core.callCount("CoUninitialize"), 1u);
        EXPECT_EQ(machine.core.totalOpen(), 0u);
        EXPECT_EQ(machine.wmi.misuses(), std::vector<std::string>{});
    }
}

// Every call of a two-monitor run fails in turn. Whatever fails, nothing stays
// held, no record is partial, and the result follows the rule of the call.
TEST_F(WmiEdid, AFailureAtAnyCallReleasesEverything) {
    const Bytes first = join({baseBlock(0x01, 1), block(0x10)});
    const Bytes second = baseBlock(0x02);
    auto build = [&](ov::sim::SimMachine& machine) {
        machine.wmi.addMonitor(kName1, ov::sim::SimWmi::blocksOf(first));
        machine.wmi.addMonitor(kName2, {second});
    };
    // A first run without failures counts the calls. The simulated machine behaves the same each
    // time, so a later run repeats them up to the one that is made to fail.
    std::size_t total = 0;
    {
        ov::sim::SimMachine machine;
        ov::sim::ScopedMachine scoped(machine);
        build(machine);
        EdidMap result;
        ASSERT_TRUE(readWmiEdids(&result));
        ASSERT_EQ(result.size(), 2u);
        total = machine.core.journal().size();
    }
    // Calls whose failure the run cannot act on: the value or array keeps what
    // it owns, which the real system would leak as well.
    const std::vector<std::string> unactionable = {"VariantClear", "SafeArrayUnaccessData"};
    for (std::size_t n = 1; n <= total; ++n) {
        ov::sim::SimMachine machine;
        ov::sim::ScopedMachine scoped(machine);
        build(machine);
        // Set after the monitors are added and before the run. Calls are numbered from 1, which is
        // why the failed one is found at journal[n - 1].
        machine.core.failCallNumber(n);
        EdidMap result;
        const bool ok = readWmiEdids(&result);
        const auto journal = machine.core.journal();
        ASSERT_GE(journal.size(), n);
        const std::string failed = journal[n - 1].name;
        // Skips every check for this n, including the one for open handles, which could not hold
        // here.
        if (std::find(unactionable.begin(), unactionable.end(), failed) != unactionable.end()) continue;
        SCOPED_TRACE("call " + std::to_string(n) + ": " + failed);

        // A text that cannot be converted is empty: an unmatchable key, or a
        // path without blocks.
        const bool goesOn = failed == "CoInitializeEx" || failed == "IEnumWbemClassObject::Next" ||
                            failed == "WideCharToMultiByte" || failed == "MultiByteToWideChar" ||
                            failed == "IWbemServices::ExecMethod" || failed == "IUnknown::Release" ||
                            failed == "SysFreeString" || failed == "VariantInit" || failed == "CoUninitialize";
        // A failing Next counts as the end of the enumeration and a failing ExecMethod as the end
        // of a monitor's blocks, so both leave the run successful. A failure of any call not in
        // the list must make it return false.
        EXPECT_EQ(ok, goesOn);
        // Checks whatever records there are, not how many, since that depends on the call that
        // failed. If the second ExecMethod for the first monitor fails, for example, its record is
        // the base block alone, 128 of 256 bytes. An empty key stands for a name that could not be
        // converted, and either monitor may be behind it.
        for (const auto& [key, edid] : result) {
            if (key == kName1 || key.empty()) {
                // The extension may be cut off by a failed ExecMethod, never half read.
                EXPECT_TRUE(edid->bytes == first || edid->bytes == Bytes(first.begin(), first.begin() + 128) ||
                            (key.empty() && edid->bytes == second));
            } else {
                EXPECT_EQ(key, kName2);
                EXPECT_EQ(edid->bytes, second);
            }
        }
        // CoUninitialize may only answer a CoInitializeEx that succeeded; in every other case it
        // is due once, however early the run broke off.
        EXPECT_EQ(machine.core.callCount("CoUninitialize"), failed == "CoInitializeEx" ? 0u : 1u);
        EXPECT_EQ(machine.core.totalOpen(), 0u);
        EXPECT_EQ(machine.wmi.misuses(), std::vector<std::string>{});
    }
}

// S_FALSE means COM was already initialised on the thread, yet it counts as a success and must be
// undone like S_OK. RPC_E_CHANGED_MODE means the thread has COM in another mode, set up by
// somebody else, whose initialisation must not be undone. No result, not even out of memory, stops
// the run from trying.
TEST_F(WmiEdid, ComInitialisationDecidesOnlyTheUninitialise) {
    struct Case {
        HResult init;
        std::size_t uninitialised;
    };
    for (const Case c : {Case{kSOk, 1}, Case{kSFalse, 1}, Case{kRpcEChangedMode, 0}, Case{kEOutOfMemory, 0}}) {
        SCOPED_TRACE(c.init);
        ov::sim::SimMachine machine;
        ov::sim::ScopedMachine scoped(machine);
        machine.wmi.setCoInitializeResult(c.init);
        machine.wmi.addMonitor(kName1, {baseBlock()});
        EdidMap result;
        EXPECT_TRUE(readWmiEdids(&result));
        EXPECT_EQ(result.size(), 1u);
        EXPECT_EQ(machine.core.callCount("CoUninitialize"), c.uninitialised);
        EXPECT_EQ(machine.core.totalOpen(), 0u);
        EXPECT_EQ(machine.wmi.misuses(), std::vector<std::string>{});
    }
}

TEST_F(WmiEdid, SecuritySetBeforeIsAccepted) {
    // Security can be set once per process, so the run's own CoInitializeSecurity is refused from
    // here on. A host program may well have made that call first, and the run has to carry on with
    // the setting it finds.
    m.wmi.setSecurityInitialized(true);
    m.wmi.addMonitor(kName1, {baseBlock()});
    EXPECT_TRUE(readWmiEdids(&map));
    EXPECT_EQ(map.size(), 1u);
    // And a second run in the same process meets its own earlier setting.
    EdidMap again;
    EXPECT_TRUE(readWmiEdids(&again));
    EXPECT_EQ(again.size(), 1u);
    expectNothingHeld();
}

// 0xD800 is half of a surrogate pair without its other half. The name is still stored, with the
// half replaced by U+FFFD, so the record is not lost.
TEST_F(WmiEdid, InstanceNamesThatAreNotValidUtf16AreConvertedWithReplacements) {
    // The object path is converted too, so it stays valid text here.
    m.wmi.addMonitor(std::u16string(u"DISPLAY\\A") + char16_t(0xD800) + u"B\\1_0", {baseBlock()}).path =
        WmiValue::ofText(u"\\\\.\\ROOT\\WMI:WmiMonitorDescriptorMethods.InstanceName=\"A\"");
    ASSERT_TRUE(readWmiEdids(&map));
    ASSERT_EQ(map.size(), 1u);
    // EF BF BD is U+FFFD in UTF-8. The literal is split before the B because a hex escape takes
    // every hex digit that follows, and B is one.
    EXPECT_EQ(map.begin()->first, "DISPLAY\\A\xEF\xBF\xBD" "B\\1_0");
    expectNothingHeld();
}

TEST_F(WmiEdid, RecordsAreAddedToWhatTheMapHolds) {
    // An entry under a key that no instance name here uses. The run must neither clear the map nor
    // touch this entry, so that one map can gather records from several calls.
    map["{4d36e96e-e325-11ce-bfc1-08002be10318}\\0000"].reset(new OvEdid(baseBlock(0x09)));
    m.wmi.addMonitor(kName1, {baseBlock()});
    ASSERT_TRUE(readWmiEdids(&map));
    EXPECT_EQ(map.size(), 2u);
}

}  // namespace

#ifdef _WIN32
// The real layer under Wine, whose management service has no monitor class.
#include <cstdlib>

#include "forwarding_system.h"
#include "platform/win32/win32_system.h"
#include "wine_scenario.h"

namespace {

// The real layer, counting what its callers hold: references, strings,
// values that own something, and COM initialisations not yet undone.
class CountingWmi final : public ov::test::ForwardingWmi<> {
public:
    using ForwardingWmi::ForwardingWmi;

    // Each counter rises when the real layer hands something out and falls when it is given back,
    // so 0 after a run means balance. A value above 0 is something still held, one below 0
    // something given back too often.
    int references = 0;
    int strings = 0;
    int values = 0;
    int apartments = 0;
    HResult getObjectResult = kSOk;
    HResult execQueryResult = kSOk;

    HResult coInitializeEx(void* reserved, std::uint32_t coinit) override {
        const HResult hr = inner_.coInitializeEx(reserved, coinit);
        // S_FALSE passes as success and is counted, a failed initialisation is not: it calls for
        // no CoUninitialize.
        if (!failed(hr)) ++apartments;
        return hr;
    }
    HResult coCreateInstance(const Guid& clsid, Handle outer, std::uint32_t context, const Guid& iid,
                             Handle* object) override {
        // held receives the address and reads the handle only after the inner call has returned,
        // when it has been filled in.
        return held(inner_.coCreateInstance(clsid, outer, context, iid, object), object);
    }
    void coUninitialize() override {
        inner_.coUninitialize();
        --apartments;
    }
    HResult connectServer(Handle locator, const char16_t* resource, const char16_t* user, const char16_t* password,
                          const char16_t* locale, std::int32_t flags, const char16_t* authority, Handle context,
                          Handle* services) override {
        return held(
            inner_.connectServer(locator, resource, user, password, locale, flags, authority, context, services),
            services);
    }
    HResult getObject(Handle services, const char16_t* path, std::int32_t flags, Handle context, Handle* object,
                      Handle* callResult) override {
        getObjectResult = inner_.getObject(services, path, flags, context, object, callResult);
        // Two handles can come back from one call, so both are looked at; the result passes
        // through held unchanged either time.
        held(getObjectResult, object);
        return held(getObjectResult, callResult);
    }
    HResult execQuery(Handle services, const char16_t* language, const char16_t* query, std::int32_t flags,
                      Handle context, Handle* enumerator) override {
        execQueryResult = inner_.execQuery(services, language, query, flags, context, enumerator);
        return held(execQueryResult, enumerator);
    }
    HResult execMethod(Handle services, const char16_t* path, const char16_t* method, std::int32_t flags,
                       Handle context, Handle inParams, Handle* outParams, Handle* callResult) override {
        const HResult hr = inner_.execMethod(services, path, method, flags, context, inParams, outParams, callResult);
        held(hr, outParams);
        return held(hr, callResult);
    }
    HResult next(Handle enumerator, std::int32_t timeout, std::uint32_t count, Handle* objects,
                 std::uint32_t* returned) override {
        const HResult hr = inner_.next(enumerator, timeout, count, objects, returned);
        // Looks at all requested slots whatever the result or the returned count says. A slot that
        // was not filled has to be null, or it would be counted as a reference.
        for (std::uint32_t i = 0; i < count; ++i)
            if (objects[i]) ++references;
        return hr;
    }
    HResult getMethod(Handle object, const char16_t* name, std::int32_t flags, Handle* in, Handle* out) override {
        const HResult hr = inner_.getMethod(object, name, flags, in, out);
        held(hr, in);
        return held(hr, out);
    }
    HResult spawnInstance(Handle object, std::int32_t flags, Handle* instance) override {
        return held(inner_.spawnInstance(object, flags, instance), instance);
    }
    HResult get(Handle object, const char16_t* name, std::int32_t flags, Variant* value, std::int32_t* type,
                std::int32_t* flavor) override {
        const HResult hr = inner_.get(object, name, flags, value, type, flavor);
        // The type tag decides, not the result: whatever is not empty is expected to be cleared
        // later. The caller has to pass in an empty value for the count to be right.
        if (value && value->vt != kVtEmpty) ++values;
        return hr;
    }
    std::uint32_t release(Handle object) override {
        --references;
        return inner_.release(object);
    }
    const char16_t* sysAllocString(const char16_t* text) override {
        const char16_t* s = inner_.sysAllocString(text);
        if (s) ++strings;
        return s;
    }
    void sysFreeString(const char16_t* text) override {
        // Freeing null does nothing, and a null was not counted when it was allocated either.
        if (text) --strings;
        inner_.sysFreeString(text);
    }
    HResult variantClear(Variant* value) override {
        // Read before the inner call, because clearing sets the type to empty. If clearing fails,
        // the value keeps what it owns and stays counted.
        const bool owned = value->vt != kVtEmpty;
        const HResult hr = inner_.variantClear(value);
        if (owned && !failed(hr)) --values;
        return hr;
    }

private:
    // Counts by the handle, not by the result, so a handle that arrives together with a failure
    // code is expected back too. An optional output that the caller left null is ignored.
    HResult held(HResult hr, const Handle* h) {
        if (h && *h) ++references;
        return hr;
    }
};

class WineWmi : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping returns from SetUp and keeps the test body from running, but TearDown still
        // runs, so it has to work without a system having been installed.
        if (!inScenario("edid-sources")) GTEST_SKIP() << "runs in the Wine scenario 'edid-sources'";
        // A copy of the real system in which only the management service is exchanged. The copy
        // and the counting layer are members, so they outlive the installation that TearDown ends.
        system_ = ov::win32::system();
        system_.wmi = &counting_;
        installSystem(&system_);
    }
    void TearDown() override { installSystem(nullptr); }

    CountingWmi counting_{ov::win32::wmi()};
    System system_{};
};

TEST_F(WineWmi, TheServiceWithoutMonitorClassFailsTheRunHoldingNothing) {
    EdidMap map;
    EXPECT_FALSE(readWmiEdids(&map));
    EXPECT_TRUE(map.empty());
    // Shows that the run got as far as asking for the class and failed because it is not there,
    // rather than breaking off earlier, where the zero counts below would prove little.
    EXPECT_EQ(counting_.getObjectResult, kWbemENotFound);
    EXPECT_EQ(counting_.references, 0);
    EXPECT_EQ(counting_.strings, 0);
    EXPECT_EQ(counting_.values, 0);
    EXPECT_EQ(counting_.apartments, 0);
}

}  // namespace
#endif  // _WIN32
