// The EDID functions of the interface: readers, making records from the
// caller's bytes and releasing them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "alloc_hook.h"
#include "edid/edid.h"
#include "edid_bytes.h"
#include "edid_text_printer.h"
#include "orvel2.h"
#include "platform/sim/sim_machine.h"
#include "screen/screen_manager.h"
#include "screen_fixture.h"

using edid_bytes::DisplayId;
using edid_bytes::Edid;
using ov::sim::ScopedMachine;
using ov::sim::SimMachine;

namespace {

// The opaque handle is the record's own address, so a record made here with new or on the stack
// can go straight into the interface functions.
OvEdidRef handleOf(OvEdid* e) { return reinterpret_cast<OvEdidRef>(e); }

// A record that tells when it is destroyed.
struct ProbeEdid : OvEdid {
    // The flag is held by reference and written in the destructor, so it must outlive the record.
    // The manufacturer is set after the base constructor has run, so the tests can recognise this
    // record through the getter.
    ProbeEdid(bool& destroyed) : OvEdid(Bytes(128, 0)), destroyed_(destroyed) { manufacturer = "PRB"; }
    ~ProbeEdid() override { destroyed_ = true; }
    bool& destroyed_;
};

struct EdidApi : screen_fixture::MachineTest {
    void TearDown() override {
        // The log is checked after the fixture's own teardown, so a test that calls other
        // functions which log must clear their messages first.
        MachineTest::TearDown();
        EXPECT_TRUE(m.loader.logMessages().empty()) << "the EDID functions log nothing";
    }

    // A manager with one screen that owns the given record, installed as the
    // process-wide one (OvReleaseScreens destroys both).
    void installScreenWith(OvEdid* edid) {
        // The screen takes the record and the manager takes the screen, so callers hand over a
        // record made with new. The process-wide pointer is simply overwritten and must be null
        // beforehand.
        auto* manager = new OvScreenManager();
        manager->screens.push_back(new OvScreen(OvRect{0, 0, 1920, 1080}, 32, 60.0, OvScale{1.0, 1.0}, 0, edid));
        screenManagerPointer() = manager;
    }
};

Bytes sampleEdid() {
    Edid e;
    // Bytes 8 and 9 form 0x10AC, three 5-bit letters 4, 5 and 12. The serial number is stored low
    // byte first as 0x499602D2, and the year is 1990 + 32 = 2022. Red x is 0xA3 * 4 plus the top
    // two bits of byte 25, so 163 * 4 + 3 = 655.
    e.set(8, 0x10).set(9, 0xAC)  // "DEL"
        .set(10, 0x34).set(11, 0xA1)
        .set(12, 0xD2).set(13, 0x02).set(14, 0x96).set(15, 0x49)
        .set(16, 12).set(17, 32)
        .set(21, 60).set(22, 34)
        .set(27, 0xA3).set(25, 0xC0);
    // The base timing is smaller than the DisplayID one below, so a result of 2560 x 1440 would
    // show that the extension was not read.
    e.timing(0, 2560, 1440).descriptor(1, 0xFF, "ABC123\n").descriptor(2, 0xFC, "U2720Q\n");
    e.append(DisplayId(3840, 2160, true).seal());
    return e.seal();
}

}  // namespace

TEST_F(EdidApi, CreateFromBytesGivesARecordWithTheParsedValues) {
    Bytes bytes = sampleEdid();
    OvEdidRef e = OvCreateEdidFromBytes(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_NE(e, nullptr);
    std::fill(bytes.begin(), bytes.end(), 0);  // the record holds its own copy

    EXPECT_STREQ(OvGetEdidManufacturer(e), "DEL");
    // The id reads the two bytes low byte first, while the letters read them high byte first. Bit
    // 15 is set, so passing it through a signed 16-bit type would give -21488 instead of 44048.
    EXPECT_EQ(OvGetEdidManufacturerId(e), 0xAC10) << "never negative";
    EXPECT_EQ(OvGetEdidProductId(e), 0xA134) << "never negative";
    EXPECT_EQ(OvGetEdidSerialId(e), 0x499602D2u);
    EXPECT_STREQ(OvGetEdidProductName(e), "U2720Q");
    EXPECT_STREQ(OvGetEdidSerialNumber(e), "ABC123");
    EXPECT_TRUE(OvSizeEqual(OvGetEdidPreferredResolution(e), OvSizeMake(3840, 2160))) << "the preferred DisplayID timing";
    EXPECT_TRUE(OvScreenSizeEqual(OvGetEdidScreenSize(e), OvScreenSizeMake(600.0, 340.0)));
    const OvManufactureYear year = OvGetEdidManufactureYear(e);
    EXPECT_EQ(year.kind, OV_MANUFACTURE_YEAR_WEEK);
    EXPECT_EQ(year.year, 2022);
    EXPECT_EQ(year.week, 12);
    const OvChromaticity c = OvGetEdidChromaticity(e);
    // Dividing by 1024 is exact in binary floating point, so plain equality is enough here.
    EXPECT_EQ(c.red.x, 655 / 1024.0);
    EXPECT_EQ(c.red.unused0[0], 0.0);
    EXPECT_EQ(c.reserved.x, 0.0);
    EXPECT_EQ(OvGetEdidByteSize(e), 256);
    EXPECT_EQ(OvIsEdidQuellinMonitor(e), 0);
    OvReleaseEdid(e);
    EXPECT_EQ(screenManagerPointer(), nullptr) << "making and releasing a record does not create the manager";
}

TEST_F(EdidApi, QuellinMonitorsByTheirExactManufacturerCode) {
    struct Case {
        std::string manufacturer;
        int expected;
    } cases[] = {
        {"QLA", 1}, {"QLB", 1}, {"QLC", 1}, {"QLD", 1}, {"qlb", 0}, {"QlB", 0},
        {"QLE", 0}, {"QL", 0},  {"QLBX", 0}, {"", 0},
        {std::string("QLB\0", 4), 0},
    };
    for (const Case& c : cases) {
        // This record lives on the stack and is only read; passing its handle to OvReleaseEdid
        // would delete it. The code is a std::string so that the four-character case with a
        // trailing zero byte stays different from "QLB", which a C string comparison would miss.
        OvEdid record(Bytes(128, 0));
        record.manufacturer = c.manufacturer;
        EXPECT_EQ(OvIsEdidQuellinMonitor(handleOf(&record)), c.expected) << "[" << c.manufacturer << "]";
    }
    // Letters Q, L, B packed into bytes 8 and 9, whatever else the EDID holds.
    const Bytes bytes = Edid().set(8, 0x45).set(9, 0x82).set(10, 0xFF).seal();
    // 0x4582 splits into the 5-bit values 17, 12 and 2, which are Q, L and B.
    OvEdidRef parsed = OvCreateEdidFromBytes(bytes.data(), 128);
    ASSERT_NE(parsed, nullptr);
    EXPECT_STREQ(OvGetEdidManufacturer(parsed), "QLB");
    EXPECT_EQ(OvIsEdidQuellinMonitor(parsed), 1);
    OvReleaseEdid(parsed);
}

TEST_F(EdidApi, ReleaseDestroysTheCallersRecordsAndLeavesScreensRecordsAlone) {
    // Without a manager, the record is destroyed and no manager is made.
    bool destroyed = false;
    OvReleaseEdid(handleOf(new ProbeEdid(destroyed)));
    EXPECT_TRUE(destroyed) << "destroyed through the virtual destructor";
    OvReleaseEdid(nullptr);
    EXPECT_EQ(screenManagerPointer(), nullptr) << "releasing never creates the manager";

    // With a current screen: its record survives, any other is destroyed.
    bool screenRecordDestroyed = false;
    auto* screenRecord = new ProbeEdid(screenRecordDestroyed);
    installScreenWith(screenRecord);
    // Releasing a record that a current screen owns does nothing, so the handle stays usable for
    // the two checks after the flag.
    OvReleaseEdid(handleOf(screenRecord));
    EXPECT_FALSE(screenRecordDestroyed);
    EXPECT_EQ(OvGetScreenEdid(OvGetScreenAtIndex(0)), handleOf(screenRecord));
    EXPECT_STREQ(OvGetEdidManufacturer(handleOf(screenRecord)), "PRB");

    bool ownDestroyed = false;
    OvReleaseEdid(handleOf(new ProbeEdid(ownDestroyed)));
    EXPECT_TRUE(ownDestroyed);

    // The screen's record goes with its screen, not before.
    OvReleaseScreens();
    EXPECT_TRUE(screenRecordDestroyed);

    // After the screens are gone, a caller's record is still the caller's.
    bool afterDestroyed = false;
    OvReleaseEdid(handleOf(new ProbeEdid(afterDestroyed)));
    EXPECT_TRUE(afterDestroyed);
}

TEST_F(EdidApi, RecordsMadeByTheCallerOutliveEnumerations) {
    const Bytes bytes = sampleEdid();
    OvEdidRef e = OvCreateEdidFromBytes(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_NE(e, nullptr);
    OvFindScreens();
    OvReleaseScreens();
    OvFindScreens();
    // Without this, TearDown would take the enumeration's messages for messages of the EDID
    // functions.
    m.loader.clearLogMessages();  // the enumeration's own messages
    EXPECT_STREQ(OvGetEdidProductName(e), "U2720Q");
    OvReleaseEdid(e);
}

TEST_F(EdidApi, RunningOutOfMemoryWhileCreatingGivesNull) {
    const Bytes bytes = sampleEdid();
    // Each round makes a later allocation fail, until n exceeds the number of allocations the call
    // makes and it succeeds. That success is the only regular way out of the loop.
    for (std::size_t n = 1;; ++n) {
        OvEdidRef e = nullptr;
        bool failed = false;
        {
            // The scope keeps the failure away from the allocations that the assertions make, so
            // the outcome is copied out before it ends.
            ov::test::FailAllocation fail(n);
            e = OvCreateEdidFromBytes(bytes.data(), static_cast<int>(bytes.size()));
            failed = fail.failed();
        }
        if (failed) {
            EXPECT_EQ(e, nullptr) << "allocation " << n << " failed";
        } else {
            ASSERT_NE(e, nullptr);
            EXPECT_STREQ(OvGetEdidSerialNumber(e), "ABC123") << "a complete record";
            OvReleaseEdid(e);
            break;
        }
        // The handle is normally null here, which release accepts; a record returned in spite of
        // the failure is still freed.
        OvReleaseEdid(e);
    }
}
