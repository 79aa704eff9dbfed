// ovinfo run in-process for the tests: its exit code and what it printed,
// and a temporary directory for the files a test hands it.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "windows/color.h"
#include "ovinfo.h"
#include "platform/sim/sim_machine.h"

namespace ov::test {

struct OvinfoResult {
    int exit;
    std::string out;
    std::string err;
};

inline OvinfoResult runOvinfo(const std::vector<std::string>& args, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out, err;
    int exit = ovinfo::run(args, {in, out, err});
    return {exit, out.str(), err.str()};
}

// A directory of its own for each test, removed afterwards.
class OvinfoFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("ovinfo-test-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string write(const std::string& name, const std::string& content) {
        std::filesystem::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }
    std::filesystem::path dir_;
};

// A simulated machine of one adapter (\\.\DISPLAY1, 1920x1080 at 0,0) with
// one monitor and no EDID, installed while the test runs; nothing may be
// left open afterwards.
class OvinfoMachine : public OvinfoFiles {
protected:
    static constexpr const char* kMonitor = "MONITOR\\ABC1234\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\0000";
    OvinfoMachine() {
        ov::sim::SimAdapter a;
        a.deviceName = "\\\\.\\DISPLAY1";
        a.monitors.push_back({kMonitor, "", "Monitor", 3, ""});
        m.display.adapters.push_back(a);
        // The full scale is fixed once per process; each machine has its own.
        ov::testing::resetGammaMaxValue();
    }
    ~OvinfoMachine() override {
        EXPECT_EQ(m.core.totalOpen(), 0u);
        ov::testing::resetGammaMaxValue();
    }

    std::vector<std::uint16_t> words(const char* adapter = "\\\\.\\DISPLAY1") {
        auto& w = m.gdi.gamma(adapter).words;
        return {w.begin(), w.end()};
    }

    ov::sim::SimMachine m;
    ov::sim::ScopedMachine use{m};
};

}  // namespace ov::test
