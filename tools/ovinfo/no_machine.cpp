// ovinfo's machines where the tool runs on the system alone (the Windows
// ovinfo.exe, through liborvel2.dll): there are none, and nothing of the
// simulated machine or of reading machine files is linked.
#include <ostream>

#include "machine.h"
#include "orvel2.h"

namespace ovinfo {

struct Machine::Loaded {};

Machine::Machine() = default;

Machine::~Machine() { OvReleaseScreens(); }

bool Machine::loadFile(const std::string&, std::istream&, std::ostream& err) {
    err << "ovinfo: --machine is not available in this ovinfo, which runs on the system\n";
    return false;
}

bool Machine::loadBundled(std::ostream& err, bool) {
    err << "ovinfo: this ovinfo has no bundled machine; it runs on the system\n";
    return false;
}

bool machineInstalled() { return false; }
bool machineFile(const std::string&, std::string&) { return false; }
void writeMachineLog(std::ostream&) {}
void clearMachineLog() {}

}  // namespace ovinfo
