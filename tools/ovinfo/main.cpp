#include <iostream>
#include <string>
#include <vector>

#include "ovinfo.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
#if defined(OVINFO_USES_DLL)
    // The DLL answers from the system; a simulated machine of the tool's own
    // would not reach it.
    for (const std::string& a : args) {
        if (a == "--") break;
        if (a == "--machine" || a.rfind("--machine=", 0) == 0) {
            std::cerr << "ovinfo: --machine is not available in the Windows ovinfo, which runs on the system "
                         "through liborvel2.dll; use the Linux ovinfo for machine files\n";
            return ovinfo::kExitUsage;
        }
    }
#endif
    try {
        return ovinfo::run(args, {std::cin, std::cout, std::cerr});
    } catch (const std::exception& e) {
        std::cerr << "ovinfo: " << e.what() << "\n";
        return ovinfo::kExitFailed;
    }
}
