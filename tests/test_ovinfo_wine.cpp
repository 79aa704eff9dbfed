// ovinfo on the real Win32 layer, under Wine: a machine file written by
// dump-machine shows the same screens as the system it was written from.
#if defined(_WIN32)
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ovinfo.h"
#include "platform/sim/sim_machine.h"
#include "wine_scenario.h"

namespace {

namespace fs = std::filesystem;

struct Result {
    int exit;
    std::string out, err;
};

Result runTool(std::vector<std::string> args) {
    std::istringstream in;
    std::ostringstream out, err;
    int exit = ovinfo::run(args, {in, out, err});
    return {exit, out.str(), err.str()};
}

TEST(WineOvinfo, DumpedMachineShowsTheSameScreens) {
    if (!inScenario({"ovinfo-xvfb", "ovinfo-two-outputs"})) GTEST_SKIP() << "runs in the ovinfo Wine scenarios";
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

TEST(WineOvinfo, DumpHoldsTheRegistryEdid) {
    if (!inScenario({"ovinfo-registry-edid"})) GTEST_SKIP() << "runs in the ovinfo-registry-edid Wine scenario";
    std::ifstream in(fs::path(OV_SOURCE_DIR) / "examples" / "edid" / "nec-pa272w.bin", std::ios::binary);
    std::string hex;
    for (std::istreambuf_iterator<char> it(in), end; it != end; ++it) {
        static const char digits[] = "0123456789abcdef";
        auto b = static_cast<unsigned char>(*it);
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    ASSERT_EQ(hex.size(), 512u);
    Result dump = runTool({"dump-machine", "-"});
    ASSERT_EQ(dump.exit, ovinfo::kExitOk) << dump.err;
    auto doc = nlohmann::json::parse(dump.out);
    bool found = false;
    for (const auto& device : doc["devices"]["monitors"])
        found = found || (device["edid"].is_string() && device["edid"] == hex);
    EXPECT_TRUE(found) << doc["devices"].dump(2);
}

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

}  // namespace
#endif
