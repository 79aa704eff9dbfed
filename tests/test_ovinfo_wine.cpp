// ovinfo on the real Win32 layer, under Wine: a machine file written by
// dump-machine shows the same screens as the system it was written from.
#if defined(_WIN32)
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "icc_profiles.h"
#include "ovinfo.h"
#include "ovinfo_runner.h"
#include "platform/sim/sim_machine.h"
#include "wine_scenario.h"

namespace {

namespace fs = std::filesystem;

using Result = ov::test::OvinfoResult;

Result runTool(const std::vector<std::string>& args) { return ov::test::runOvinfo(args); }

// The screens are listed once from the running system and once from the dump passed with
// --machine. Both outputs are compared as parsed JSON, so layout and member order don't count but
// every value does.
TEST(WineOvinfo, DumpedMachineShowsTheSameScreens) {
    // GTEST_SKIP returns from the body, so nothing below it runs outside the named scenarios.
    if (!inScenario({"ovinfo-xvfb", "ovinfo-two-outputs"})) GTEST_SKIP() << "runs in the ovinfo Wine scenarios";
    // No simulated machine may be current here. Otherwise the first listing would come from a
    // simulation, and the comparison would say nothing about the Win32 layer.
    ASSERT_EQ(ov::sim::currentMachine(), nullptr);
    Result real = runTool({"--json", "screens"});
    ASSERT_EQ(real.exit, ovinfo::kExitOk) << real.err;
    auto screens = nlohmann::json::parse(real.out);
    const int expected = currentScenario() == "ovinfo-two-outputs" ? 2 : 1;
    ASSERT_EQ(screens["screenCount"], expected) << real.out;
    EXPECT_EQ(screens["screens"][0]["adapter"], "\\\\.\\DISPLAY1");

    fs::path file = fs::temp_directory_path() / "ovinfo-wine-dump.json";
    Result dump = runTool({"dump-machine", file.string()});
    ASSERT_EQ(dump.exit, ovinfo::kExitOk) << dump.err;
    Result replay = runTool({"--machine", file.string(), "--json", "screens"});
    ASSERT_EQ(replay.exit, ovinfo::kExitOk) << replay.err;
    EXPECT_EQ(nlohmann::json::parse(replay.out), screens) << "real:\n" << real.out << "\nfrom the dump:\n" << replay.out;
    fs::remove(file);
}

// The sample EDID is turned into lower-case hex and looked for among the monitors of a dump
// written to standard output. One matching monitor is enough, and others may hold no EDID.
TEST(WineOvinfo, DumpHoldsTheRegistryEdid) {
    if (!inScenario({"ovinfo-registry-edid"})) GTEST_SKIP() << "runs in the ovinfo-registry-edid Wine scenario";
    std::ifstream in(fs::path(OV_SOURCE_DIR) / "examples" / "edid" / "nec-pa272w.bin", std::ios::binary);
    std::string hex;
    // istreambuf_iterator takes the bytes raw. A formatted read with >> would drop those that
    // happen to be white space.
    for (std::istreambuf_iterator<char> it(in), end; it != end; ++it) {
        static const char digits[] = "0123456789abcdef";
        // Plain char can be signed: 0xff would become -1 and index before the digit table. As
        // unsigned it gives 15 and 15, "ff".
        auto b = static_cast<unsigned char>(*it);
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    // 256 bytes at two digits each. A sample that can't be opened leaves the string empty and
    // stops the test here, before the search.
    ASSERT_EQ(hex.size(), 512u);
    Result dump = runTool({"dump-machine", "-"});
    ASSERT_EQ(dump.exit, ovinfo::kExitOk) << dump.err;
    auto doc = nlohmann::json::parse(dump.out);
    bool found = false;
    // The loop variable is const, and operator[] on a const JSON object must not be given an
    // absent key, so each monitor entry has to carry "edid", even if it is null.
    for (const auto& device : doc["devices"]["monitors"])
        found = found || (device["edid"].is_string() && device["edid"] == hex);
    EXPECT_TRUE(found) << doc["devices"].dump(2);
}

// Sets a 2.2 curve, reads it back, then resets and reads again. The expected value at i is (i /
// 255)^(1 / 2.2), about 0.731 at 128, and the tolerance of 2 / 255 is two steps of an 8-bit scale.
TEST(WineOvinfo, GammaRampsOnTheDummyDriver) {
    if (!inScenario({"ovinfo-gamma"})) GTEST_SKIP() << "runs in the ovinfo-gamma Wine scenario";
    Result set = runTool({"gamma", "set", "--gamma", "2.2"});
    ASSERT_EQ(set.exit, ovinfo::kExitOk) << set.err;
    Result get = runTool({"--json", "gamma", "get"});
    ASSERT_EQ(get.exit, ovinfo::kExitOk) << get.err;
    auto ramp = nlohmann::json::parse(get.out);
    // The dummy driver keeps eight bits of each word.
    for (int i : {32, 128, 224})
        EXPECT_NEAR(ramp["red"][i].get<double>(), std::pow(i / 255.0, 1 / 2.2), 2.0 / 255) << i;
    EXPECT_EQ(runTool({"gamma", "reset"}).exit, ovinfo::kExitOk);
    auto identity = nlohmann::json::parse(runTool({"--json", "gamma", "get"}).out);
    EXPECT_NEAR(identity["blue"][128].get<double>(), 128 / 255.0, 2.0 / 255);
}

// A saved ramp goes back word for word. Wine reports build 7601, so the full
// scale is 65280, and the card reads back (v >> 8) x 257: the top word 65535
// reads as 1.0039.
TEST(WineOvinfo, RampRoundTripOnTheDummyDriver) {
    if (!inScenario({"ovinfo-calibration"})) GTEST_SKIP() << "runs in the ovinfo-calibration Wine scenario";
    ASSERT_EQ(runTool({"gamma", "set", "--gamma", "1.8"}).exit, ovinfo::kExitOk);
    for (bool json : {false, true}) {
        std::vector<std::string> get = {"gamma", "get"};
        // The option goes in front of the command words, giving "--json gamma get".
        if (json) get.insert(get.begin(), "--json");
        Result saved = runTool(get);
        ASSERT_EQ(saved.exit, ovinfo::kExitOk) << saved.err;
        fs::path file = fs::temp_directory_path() / "ovinfo-wine-ramp.txt";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the tool opens it. Binary mode keeps line ends as the tool printed them.
        std::ofstream(file, std::ios::binary) << saved.out;
        // Without this reset the saved curve would still be on the screen, and the comparison
        // below would pass even if loading the file did nothing.
        ASSERT_EQ(runTool({"gamma", "reset"}).exit, ovinfo::kExitOk);
        Result top = runTool({"--json", "gamma", "get"});
        EXPECT_GT(nlohmann::json::parse(top.out)["red"][255].get<double>(), 1.0) << "the linear ramp's top word is 65535";
        // This also puts the 1.8 curve back for the loop's second pass, which saves it again as
        // JSON.
        Result set = runTool({"gamma", "set", "--file", file.string()});
        ASSERT_EQ(set.exit, ovinfo::kExitOk) << set.err;
        // Exact equality is possible because a word read back survives another trip: 0xAB37 reads
        // as 0xABAB, and 0xABAB written again reads as 0xABAB.
        EXPECT_EQ(runTool(get).out, saved.out) << (json ? "JSON" : "text");
        fs::remove(file);
    }
    ASSERT_EQ(runTool({"gamma", "reset"}).exit, ovinfo::kExitOk);
    fs::path file = fs::temp_directory_path() / "ovinfo-wine-linear.txt";
    std::ofstream(file, std::ios::binary) << runTool({"gamma", "get"}).out;
    EXPECT_EQ(runTool({"gamma", "set", "--file", file.string()}).exit, ovinfo::kExitOk) << "the linear ramp as read back";
    fs::remove(file);
}

// Calibration curves on each of the two screens, by index and by adapter
// name: load, verify within the card's 8 bits, reset.
TEST(WineOvinfo, CalibrationLoadVerifyResetOnTwoScreens) {
    if (!inScenario({"ovinfo-calibration"})) GTEST_SKIP() << "runs in the ovinfo-calibration Wine scenario";
    ASSERT_EQ(nlohmann::json::parse(runTool({"--json", "screens"}).out)["screenCount"], 2);
    // The second output lies right of the first, which is 1920 wide.
    auto found = nlohmann::json::parse(runTool({"--json", "find", "--point", "1920,0"}).out);
    // The first screen covers columns 0 to 1919, so x = 1920 is the first column of the second and
    // must match that screen alone.
    ASSERT_EQ(found["screens"].size(), 1u) << found.dump();
    EXPECT_EQ(found["screens"][0]["adapter"], "\\\\.\\DISPLAY2");
    // Entries are stored channel after channel, 3 x 1024 in all, each channel running from 0 to
    // 65535. The exponents 1 / 1.6, 1 / 1.8 and 1 / 2.0 differ, so the channels can't be mistaken
    // for one another.
    std::vector<unsigned> table;
    for (unsigned c = 0; c < 3; ++c)
        for (unsigned k = 0; k < 1024; ++k) table.push_back(static_cast<unsigned>(65535 * std::pow(k / 1023.0, 1 / (1.6 + 0.2 * c))));
    fs::path profile = fs::temp_directory_path() / "ovinfo-wine-calibrated.icc";
    std::ofstream(profile, std::ios::binary) << ov::test::profileWithVcgt(ov::test::vcgtTable(3, 1024, 2, table));
    fs::path plain = fs::temp_directory_path() / "ovinfo-wine-plain.icc";
    // With no vcgt data the profile stands for the linear ramp, so verifying against it tells
    // whether a screen has been reset.
    std::ofstream(plain, std::ios::binary) << ov::test::profileWithVcgt({});

    for (const char* screen : {"0", "DISPLAY2"}) {
        Result load = runTool({"--screen", screen, "gamma", "load", profile.string()});
        ASSERT_EQ(load.exit, ovinfo::kExitOk) << screen << ": " << load.err;
        EXPECT_THAT(load.out, ::testing::HasSubstr("vcgt table of 3 channels x 1024 entries of 16 bits")) << screen;
        Result verify = runTool({"--json", "--screen", screen, "gamma", "verify", profile.string()});
        ASSERT_EQ(verify.exit, ovinfo::kExitOk) << screen << ": " << verify.out << verify.err;
        auto report = nlohmann::json::parse(verify.out);
        EXPECT_EQ(report["withinPrecision"], true) << screen;
        EXPECT_EQ(report["precisionBits"], 8) << screen << ": the dummy driver keeps 8 bits";
        // The curves have 16-bit detail that the card drops, so a difference of 0 would mean the
        // loss went unnoticed. With (v >> 8) x 257 read back, 0x12FF becomes 0x1212, 237 away, and
        // no word moves by more than 255.
        EXPECT_GT(report["largestDifference"].get<long>(), 0) << screen;
        EXPECT_LT(report["largestDifference"].get<long>(), 257) << screen;
        // The linear ramp does not match these curves.
        EXPECT_EQ(runTool({"--screen", screen, "gamma", "verify", plain.string()}).exit, ovinfo::kExitFailed) << screen;

        Result reset = runTool({"--screen", screen, "gamma", "reset"});
        ASSERT_EQ(reset.exit, ovinfo::kExitOk) << screen << ": " << reset.err;
        // The same check failed while the curves were loaded, so passing now shows that the reset
        // took effect on this screen.
        EXPECT_EQ(runTool({"--screen", screen, "gamma", "verify", plain.string()}).exit, ovinfo::kExitOk) << screen;
        Result noCurves = runTool({"--screen", screen, "gamma", "load", plain.string()});
        EXPECT_THAT(noCurves.out, ::testing::HasSubstr("no vcgt tag); loaded the linear ramp")) << screen;
    }
    fs::remove(profile);
    fs::remove(plain);
}

}  // namespace
#endif
