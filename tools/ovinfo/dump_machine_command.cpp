// ovinfo dump-machine: this system as a machine file.
#include <cerrno>
#include <cstdio>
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
    if (path == "-") {
        io.out << text;
        return kExitOk;
    }
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    bool written = file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    int error = errno;
    if (file && std::fclose(file) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        io.err << "ovinfo dump-machine: " << path << ": cannot be written (" << systemReason(error ? error : EIO) << ")\n";
        return kExitInput;
    }
    return kExitOk;
}

}  // namespace ovinfo
