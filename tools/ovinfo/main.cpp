#include <iostream>
#include <string>
#include <vector>

#include "ovinfo.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        return ovinfo::run(args, {std::cin, std::cout, std::cerr});
    } catch (const std::exception& e) {
        std::cerr << "ovinfo: " << e.what() << "\n";
        return ovinfo::kExitFailed;
    }
}
