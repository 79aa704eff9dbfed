// ovinfo's machines on the simulated machine: machine files and the bundled
// example machine.
#include "machine.h"

#include <cerrno>
#include <ostream>
#include <string_view>

#include "machine_file/machine_file.h"
#include "orvel2.h"
#include "ovinfo.h"
#include "platform/sim/sim_machine.h"

namespace ovinfo {

extern const char kEmbeddedMachineName[];
extern const unsigned char kEmbeddedMachine[];
extern const std::size_t kEmbeddedMachineSize;

struct Machine::Loaded {
    ov::sim::SimMachine machine;
    std::unique_ptr<ov::sim::ScopedMachine> use;
};

Machine::Machine() = default;

Machine::~Machine() {
    OvReleaseScreens();
    loaded_.reset();
}

// Describes a fresh machine from text and installs it; false with a message
// naming the place when the text is no valid machine file.
bool Machine::load(std::string_view text, const std::string& name, std::ostream& err) {
    loaded_ = std::make_unique<Loaded>();
    try {
        ov::machine_file::load(text, loaded_->machine);
    } catch (const ov::machine_file::MachineFileError& e) {
        err << "ovinfo: " << name << ": ";
        if (!e.pointer().empty()) err << e.pointer() << ": ";
        err << e.what() << "\n";
        loaded_.reset();
        return false;
    }
    loaded_->use = std::make_unique<ov::sim::ScopedMachine>(loaded_->machine);
    return true;
}

bool Machine::loadFile(const std::string& path, std::istream& in, std::ostream& err) {
    const std::string name = path == "-" ? "(standard input)" : path;
    std::string text, reason;
    if (!readInput(path, in, text, reason)) {
        err << "ovinfo: " << name << ": " << reason << "\n";
        return false;
    }
    return load(text, name, err);
}

bool Machine::loadBundled(std::ostream& err, bool note) {
    if (!load(std::string_view(reinterpret_cast<const char*>(kEmbeddedMachine), kEmbeddedMachineSize),
              std::string("the bundled machine ") + kEmbeddedMachineName, err))
        return false;
    // On standard error, so that what goes to standard output is the
    // command's own output, whatever its form.
    if (note)
        err << "(no Wayland compositor answers and $DISPLAY is not set: showing the bundled example machine " << kEmbeddedMachineName
        << "; --machine FILE runs against another)\n";
    return true;
}

bool machineInstalled() { return ov::sim::currentMachine() != nullptr; }

bool machineFile(const std::string& path, std::string& bytes) {
    if (ov::sim::SimMachine* machine = ov::sim::currentMachine())
        for (const auto& [name, content] : machine->color.files)
            if (ov::sim::simSamePath(name, path)) {
                bytes.assign(content.begin(), content.end());
                return true;
            }
    return false;
}

void writeMachineLog(std::ostream& out) {
    if (ov::sim::SimMachine* machine = ov::sim::currentMachine()) {
        for (const ov::sim::LogMessage& m : machine->loader.logMessages())
            out << m.level << " [" << m.logger << "] " << m.text << "\n";
        machine->loader.clearLogMessages();
    }
}

void clearMachineLog() {
    if (ov::sim::SimMachine* machine = ov::sim::currentMachine()) machine->loader.clearLogMessages();
}

}  // namespace ovinfo
