// Inputs that fuzzing found to break a rule, kept so that the rule stays
// kept. Each case names what went wrong before it was mended.
#include <gtest/gtest.h>

#include <string>

#include "platform/sim/sim_machine.h"

#if __has_include("machine_file/machine_file.h")
#include "machine_file/machine_file.h"

TEST(FuzzRegressions, MachineFileWithANumberTooLargeForAnyTypeIsRefusedAsAMachineFileError) {
    // The JSON parser refuses such numbers with an exception of its own,
    // which escaped the loader (and ended ovinfo) instead of a message.
    const std::string cases[] = {
        R"({"format": "orvel2-machine", "version": 1, "edids": 56e51204557323438300})",
        R"({"format": "orvel2-machine", "version": 1e400})",
        R"([-1e99999])",
    };
    for (const std::string& text : cases) {
        ov::sim::SimMachine m;
        EXPECT_THROW(ov::machine_file::load(text, m), ov::machine_file::MachineFileError) << text;
    }
}
#endif
