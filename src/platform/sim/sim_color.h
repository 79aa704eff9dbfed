// Simulated colour management of the machine: the colour directory, a file
// system of profile files, the installed profiles and the associations of
// profiles with monitors.
//
// Paths and names are UTF-8. Paths compare as the system compares them: the
// letters a to z regardless of case, "/" and "\" alike.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/sim/sim_core.h"
#include "platform/system.h"

namespace ov::sim {

class SimColor : public platform::ColorApi {
public:
    explicit SimColor(SimCore& core) : core_(core) {}

    // GetColorDirectoryA: the two-call protocol; fails and sets *size to the
    // bytes needed when the buffer is null or too small.
    int getColorDirectory(const char* machine, char* buffer, std::uint32_t* size) override;
    // InstallColorProfileW: copies the file into the colour directory and
    // records its file name as installed. Fails when the file is missing or
    // another file of that name is already in the directory; a file that
    // already lies in the directory is installed in place.
    int installColorProfile(const char16_t* machine, const char16_t* profile) override;
    // UninstallColorProfileW: fails when the profile's file name is not
    // installed; otherwise forgets it and, with the delete flag, deletes the
    // file at exactly the path given, wherever it lies.
    int uninstallColorProfile(const char16_t* machine, const char16_t* profile, int deleteFile) override;
    // AssociateColorProfileWithDeviceW: the profile (path or file name) must
    // be installed; its file name is appended to the device's list.
    int associateColorProfileWithDevice(const char16_t* machine, const char16_t* profile, const char16_t* device) override;
    // DisassociateColorProfileFromDeviceW: fails when not associated.
    int disassociateColorProfileFromDevice(const char16_t* machine, const char16_t* profile, const char16_t* device) override;
    // DeleteFileW: fails when there is no such file.
    int deleteFile(const char16_t* path) override;

    // ---- The machine's state, for tests and machine files ----

    std::string colorDirectory = "C:\\Windows\\system32\\spool\\drivers\\color";
    // Path -> contents.
    std::map<std::string, std::vector<std::uint8_t>> files;
    // File names of installed profiles, in order of installation.
    std::vector<std::string> installed;
    // Monitor device identifier -> associated profile file names, in order.
    std::map<std::string, std::vector<std::string>> associations;
    // EnumICMProfilesW reports each profile's path in the colour directory,
    // as Windows and Wine do; false: its file name only.
    bool reportPaths = true;

    // Builders.
    void addFile(const std::string& path, std::vector<std::uint8_t> bytes = {'a', 'c', 's', 'p'});
    // A profile file in the colour directory, installed.
    void addInstalledProfile(const std::string& fileName);
    // Installs fileName (adding it when missing) and associates it with device.
    void associate(const std::string& device, const std::string& fileName);

    // Queries.
    bool hasFile(const std::string& path) const;
    bool isInstalled(const std::string& fileName) const;
    // The device's associated file names ({} when none).
    std::vector<std::string> profilesOf(const std::string& device) const;
    // The path of a file name in the colour directory.
    std::string installedPath(const std::string& fileName) const;

private:
    std::map<std::string, std::vector<std::uint8_t>>::iterator findFile(const std::string& path);
    std::map<std::string, std::vector<std::uint8_t>>::const_iterator findFile(const std::string& path) const;

    SimCore& core_;
};

// The part of a path behind its last "/" or "\" (the whole text without one).
std::string simFileName(const std::string& path);
// Equal as the system compares paths.
bool simSamePath(const std::string& a, const std::string& b);

}  // namespace ov::sim
