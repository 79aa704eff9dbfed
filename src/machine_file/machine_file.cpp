#include "machine_file/machine_file.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace ov::machine_file {

MachineFileError::MachineFileError(std::string pointer, const std::string& message)
    : std::runtime_error(message), pointer_(std::move(pointer)) {}

void load(std::string_view text, sim::SimMachine& machine) {
    (void)machine;
    auto doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded()) throw MachineFileError("", "not valid JSON");
    throw MachineFileError("", "machine files are not supported yet");
}

void loadFile(const std::string& path, sim::SimMachine& machine) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw MachineFileError("", "cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    load(text.str(), machine);
}

std::string dump(const platform::System& system) {
    (void)system;
    nlohmann::json doc = {{"format", "orvel2-machine"}, {"version", kFormatVersion}};
    return doc.dump(2) + "\n";
}

}  // namespace ov::machine_file
