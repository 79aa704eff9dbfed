// Machine files: a versioned JSON description of everything the library's
// platform layer reads, loaded into a simulated machine (machine_file.cpp,
// which needs the simulated machine) or written from any system through its
// platform operations (machine_dump.cpp, which does not). Used by ovinfo and
// the tests; not part of the library, which keeps to the standard library.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/system.h"

namespace ov::sim {
class SimMachine;
}  // namespace ov::sim

namespace ov::machine_file {

// The format's name (its "format" member), the version this code writes and
// the newest it reads.
inline constexpr const char* kFormatName = "orvel2-machine";
inline constexpr int kFormatVersion = 1;
// The key below HKEY_CURRENT_USER whose "UseDpiScaling" value a machine file
// keeps.
inline constexpr const char* kDwmKey = "Software\\Microsoft\\Windows\\DWM";

// A file that cannot be loaded: where (a JSON pointer, "" for the whole
// document) and why.
class MachineFileError : public std::runtime_error {
public:
    MachineFileError(std::string pointer, const std::string& message);
    const std::string& pointer() const { return pointer_; }

private:
    std::string pointer_;
};

// Describes a fresh machine from a machine file's text. Throws
// MachineFileError for text that is no valid machine file.
void load(std::string_view text, sim::SimMachine& machine);
// The same from a file; a file that cannot be read is a MachineFileError too.
void loadFile(const std::string& path, sim::SimMachine& machine);

// A machine file (JSON text) describing the system as its platform
// operations report it. A simulated machine must be the installed one, since
// its loadable modules answer for the installed machine.
std::string dump(const platform::System& system);

}  // namespace ov::machine_file
