/*
 * Simulates colour profile installation and device association over state in memory: files by
 * path, a list of installed file names, and a list of profile names for each device. Each system
 * call first goes through core_.enter, which can make it fail before any state is read or changed,
 * then rejects a machine name or missing arguments. Names are compared without regard to case or
 * slash direction. The helpers that set up a machine change the same state without passing through
 * core_. A profile must be installed before the system call can associate it, and uninstalling it
 * leaves its associations in place.
 */
#include "platform/sim/sim_color.h"

#include <algorithm>
#include <cstring>

namespace ov::sim {

using namespace platform;

namespace {

// Folds ASCII letters and slashes only, so "c:/a" and "C:\A" compare equal. Bytes of other
// characters in UTF-8 stay as they are and must match exactly.
char fold(char c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    return c == '/' ? '\\' : c;
}

std::string utf8(const char16_t* text) { return text ? describe(text) : std::string(); }

// The list type is a template parameter so that const and mutable lists both work, the latter
// giving an iterator that erase accepts.
template <typename List>
auto findName(List& names, const std::string& name) {
    return std::find_if(names.begin(), names.end(), [&](const std::string& n) { return simSamePath(n, name); });
}

}  // namespace

// Cuts after the last separator of either kind: "C:\a/b.icm" gives "b.icm". A bare name comes back
// whole, and a path that ends in a separator gives an empty name.
std::string simFileName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Folding maps one byte to one byte, so strings of different lengths can never match.
bool simSamePath(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

// The map orders its keys by exact bytes, so its own find would miss a path spelled in another
// case. Hence the linear scan.
std::map<std::string, std::vector<std::uint8_t>>::iterator SimColor::findFile(const std::string& path) {
    return std::find_if(files.begin(), files.end(), [&](const auto& f) { return simSamePath(f.first, path); });
}

std::map<std::string, std::vector<std::uint8_t>>::const_iterator SimColor::findFile(const std::string& path) const {
    return std::find_if(files.begin(), files.end(), [&](const auto& f) { return simSamePath(f.first, path); });
}

void SimColor::addFile(const std::string& path, std::vector<std::uint8_t> bytes) {
    auto it = findFile(path);
    // Removing the old entry first keeps one key per file: with only the assignment, "A.icm" and
    // "a.icm" would become two files.
    if (it != files.end()) files.erase(it);
    files[path] = std::move(bytes);
}

void SimColor::addInstalledProfile(const std::string& fileName) {
    // A file already in place keeps its bytes, and repeated calls add no second entry to the list.
    if (!hasFile(installedPath(fileName))) addFile(installedPath(fileName));
    if (!isInstalled(fileName)) installed.push_back(fileName);
}

void SimColor::associate(const std::string& device, const std::string& fileName) {
    // Installs the profile first, so the state is one that the system calls could also have
    // reached.
    addInstalledProfile(fileName);
    auto& list = associations[device];
    if (findName(list, fileName) == list.end()) list.push_back(fileName);
}

bool SimColor::hasFile(const std::string& path) const { return findFile(path) != files.end(); }

bool SimColor::isInstalled(const std::string& fileName) const {
    return findName(installed, fileName) != installed.end();
}

// Returns a copy, so later changes to the associations do not show in it. An unknown device gives
// an empty list.
std::vector<std::string> SimColor::profilesOf(const std::string& device) const {
    for (const auto& [id, list] : associations)
        if (simSamePath(id, device)) return list;
    return {};
}

std::string SimColor::installedPath(const std::string& fileName) const { return colorDirectory + "\\" + fileName; }

int SimColor::getColorDirectory(const char* machine, char* buffer, std::uint32_t* size) {
    if (core_.enter("GetColorDirectoryA", joinArgs({describe(machine), describe(static_cast<const void*>(buffer)),
                                                    size ? describeNumber(*size) : std::string("null")})))
        return 0;
    if (machine || !size) return 0;
    // Counts the terminator: a directory of 4 characters needs 5 bytes.
    const auto needed = static_cast<std::uint32_t>(colorDirectory.size() + 1);
    // A null or short buffer is a failed call that still reports the needed size, so the caller
    // can allocate and call again.
    if (!buffer || *size < needed) {
        *size = needed;
        return 0;
    }
    std::memcpy(buffer, colorDirectory.c_str(), needed);
    *size = needed;
    return 1;
}

int SimColor::installColorProfile(const char16_t* machine, const char16_t* profile) {
    if (core_.enter("InstallColorProfileW", joinArgs({describe(machine), describe(profile)}))) return 0;
    if (machine || !profile) return 0;
    const std::string path = utf8(profile);
    const auto source = findFile(path);
    if (source == files.end()) return 0;
    const std::string name = simFileName(path);
    const std::string target = installedPath(name);
    // A profile that already lies in the colour directory needs no copy and is only registered.
    if (!simSamePath(path, target)) {
        if (hasFile(target)) return 0;  // the system does not overwrite an installed file
        // Inserting into a map leaves its iterators valid, so source can still be read here.
        files[target] = source->second;
    }
    if (!isInstalled(name)) installed.push_back(name);
    return 1;
}

int SimColor::uninstallColorProfile(const char16_t* machine, const char16_t* profile, int deleteFile) {
    if (core_.enter("UninstallColorProfileW",
                    joinArgs({describe(machine), describe(profile), describeNumber(deleteFile)})))
        return 0;
    if (machine || !profile) return 0;
    const std::string path = utf8(profile);
    const auto it = findName(installed, simFileName(path));
    if (it == installed.end()) return 0;
    installed.erase(it);
    // The name has already left the installed list, so a 0 from a missing file does not mean that
    // nothing changed. The path is looked up as given, not below the colour directory.
    if (deleteFile) {
        const auto file = findFile(path);
        if (file == files.end()) return 0;
        files.erase(file);
    }
    return 1;
}

int SimColor::associateColorProfileWithDevice(const char16_t* machine, const char16_t* profile,
                                              const char16_t* device) {
    if (core_.enter("AssociateColorProfileWithDeviceW",
                    joinArgs({describe(machine), describe(profile), describe(device)})))
        return 0;
    if (machine || !profile || !device) return 0;
    const std::string name = simFileName(utf8(profile));
    if (!isInstalled(name)) return 0;
    const std::string id = utf8(device);
    auto slot = std::find_if(associations.begin(), associations.end(),
                             [&](const auto& a) { return simSamePath(a.first, id); });
    // A device known under another spelling keeps its key and list; a new entry is made only when
    // none matches.
    auto& list = slot == associations.end() ? associations[id] : slot->second;
    // Associating a profile twice succeeds without a duplicate.
    if (findName(list, name) == list.end()) list.push_back(name);
    return 1;
}

// Does not ask whether the profile is installed, so an association can still be removed after
// uninstalling. A device keeps its entry when its list becomes empty.
int SimColor::disassociateColorProfileFromDevice(const char16_t* machine, const char16_t* profile,
                                                 const char16_t* device) {
    if (core_.enter("DisassociateColorProfileFromDeviceW",
                    joinArgs({describe(machine), describe(profile), describe(device)})))
        return 0;
    if (machine || !profile || !device) return 0;
    const std::string name = simFileName(utf8(profile));
    const std::string id = utf8(device);
    for (auto& [key, list] : associations) {
        if (!simSamePath(key, id)) continue;
        const auto it = findName(list, name);
        if (it == list.end()) return 0;
        list.erase(it);
        return 1;
    }
    return 0;
}

// Removes only the file; the installed list and the associations keep the name.
int SimColor::deleteFile(const char16_t* path) {
    if (core_.enter("DeleteFileW", describe(path))) return 0;
    if (!path) return 0;
    const auto file = findFile(utf8(path));
    if (file == files.end()) return 0;
    files.erase(file);
    return 1;
}

}  // namespace ov::sim
