// ovinfo dump-machine: this system as a machine file.
#include <ostream>

#include "machine_file/machine_file.h"
#include "ovinfo.h"

namespace ovinfo {

int dumpMachineCommand(const Options& options, Streams io) {
    if (options.words.size() != 2) {
        io.err << "ovinfo dump-machine: name the file to write (- is standard output)\n";
        return kExitUsage;
    }
    // Nothing of the library runs meanwhile: the dump reads the platform
    // operations directly, as the library would.
    std::string text = ov::machine_file::dump(ov::platform::system());
    const std::string& path = options.words[1];
    std::string reason;
    if (!writeOutput(path, text, io.out, reason)) {
        io.err << "ovinfo dump-machine: " << path << ": cannot be written (" << reason << ")\n";
        return kExitInput;
    }
    return kExitOk;
}

}  // namespace ovinfo
