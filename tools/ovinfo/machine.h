// The simulated machine a command may run on in place of the system: the one
// a machine file describes (--machine), the bundled example machine, or one
// the caller has installed (the tests do). machine.cpp builds it on the
// simulated machine, for the native ovinfo and the tests; no_machine.cpp is
// the Windows ovinfo.exe's, which runs on the system alone, through
// liborvel2.dll, and links nothing of the simulated machine.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

namespace ovinfo {

// A machine the command loads, installed for the process while it lives.
class Machine {
public:
    Machine();
    // Releases the screens read first: they must not outlive the machine they
    // were read from.
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Loads the machine a file describes ("-" reads standard input); false
    // with a message when it cannot.
    bool loadFile(const std::string& path, std::istream& in, std::ostream& err);
    // Loads the bundled example machine, and says so on err when note is set.
    bool loadBundled(std::ostream& err, bool note = true);

private:
    bool load(std::string_view text, const std::string& name, std::ostream& err);

    struct Loaded;
    std::unique_ptr<Loaded> loaded_;
};

// Whether a simulated machine is installed for the process (loaded by a
// Machine or by the caller): the system is then that machine, files given
// to the system included.
bool machineInstalled();
// The bytes of the installed machine's file at path; false when it has none.
bool machineFile(const std::string& path, std::string& bytes);
// The messages the installed machine's logging library received, as
// "LEVEL [LOGGER] TEXT" lines, written to out or dropped; forgotten either way.
void writeMachineLog(std::ostream& out);
void clearMachineLog();

}  // namespace ovinfo
