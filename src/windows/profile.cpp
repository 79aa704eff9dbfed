// The ICC profile of a screen: read through the adapter's device context,
// replaced through installation and association for each of its monitors.
#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "windows/color.h"
#include "platform/system.h"
#include "windows/screen_win.h"
#include "support/scoped_handle.h"
#include "support/text.h"

using ov::platform::system;

namespace {

struct FirstProfile {
    std::u16string name;
    bool outOfMemory = false;
};

// Keeps the first profile's file name and stops the enumeration there. The
// system calls it from its own frames, which no exception may cross: a
// failed copy is only noted, and reported once the enumeration is over.
int storeFirstProfile(const char16_t* fileName, std::intptr_t param) {
    auto* target = reinterpret_cast<FirstProfile*>(param);
    try {
        target->name = fileName ? fileName : u"";
    } catch (...) {
        target->outOfMemory = true;
    }
    return 0;
}

// The part of path behind its last "/" or "\", empty when it has neither.
std::string fileNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(slash + 1);
}

// A text that is not empty converts to one that is not empty either, bad
// bytes becoming U+FFFD: an empty result means the conversion failed.
bool conversionFailed(const char* text, const ov::WideString& converted) {
    return converted.empty() && text && *text;
}

// The colour directory through the two-call protocol; empty when the size
// query gives nothing.
std::string colorDirectory() {
    std::uint32_t size = 0;
    system().color->getColorDirectory(nullptr, nullptr, &size);
    if (size == 0) return std::string();
    std::vector<char> buffer(static_cast<std::size_t>(size) + 1, '\0');
    system().color->getColorDirectory(nullptr, buffer.data(), &size);
    return std::string(buffer.data());
}

}  // namespace

std::string OvScreenWin::getProfile() {
    FirstProfile first;
    {
        ov::platform::GdiApi& gdi = *system().gdi;
        const ov::DeviceContext dc(gdi, gdi.createDC(nullptr, deviceName.c_str(), nullptr, nullptr));
        if (dc) {
            // The call returns the callback's last result, -1 when nothing was found.
            const int result = gdi.enumICMProfiles(dc.get(), &storeFirstProfile, reinterpret_cast<std::intptr_t>(&first));
            if (result < 0) first.name.clear();
        }
    }  // the context is deleted before anything else is called or thrown
    if (first.outOfMemory) throw std::bad_alloc();
    return ov::wideToUtf8(first.name.c_str());
}

bool OvScreenWin::setProfile(const char* profilePath) {
    if (profilePath) {
        bool result = false;
        for (const std::string& id : monitorIds) {
            // Each monitor on its own: running out of memory for a later one
            // leaves an earlier one's new profile, and the success it gives.
            bool done = false;
            try {
                done = setProfileForDevice(profilePath, id.c_str());
            } catch (const std::bad_alloc&) {
                done = false;
            }
            result = done || result;
        }
        return result;
    }
    // Clearing succeeds when the screen's profile is gone afterwards (or
    // there was none): a disassociation the system refused, for every
    // monitor that had it, leaves the profile in place and answers false.
    const std::string current = getProfile();
    if (current.empty()) return true;
    const ov::WideString profile = ov::utf8ToWide(current.c_str());
    for (const std::string& id : monitorIds) {
        const ov::WideString device = ov::utf8ToWide(id.c_str());
        system().color->disassociateColorProfileFromDevice(nullptr, profile.c_str(), device.c_str());
    }
    return getProfile() != current;
}

bool setProfileForDevice(const char* profilePath, const char* deviceId) {
    // Without the path or the monitor's identifier the system would be handed
    // empty texts: uninstalling by an empty path, associating with no monitor.
    const ov::WideString path = ov::utf8ToWide(profilePath);
    if (conversionFailed(profilePath, path)) return false;
    const ov::WideString directory = ov::utf8ToWide(colorDirectory().c_str());
    // Only a to z are compared without regard to case.
    const std::size_t position = ov::toUpperWide(path).find(ov::toUpperWide(directory));
    const bool inColorDirectory = position == 0;
    const bool deleteFlag = !inColorDirectory;

    // The installed copy: the colour directory and the path's file name.
    ov::WideString installedCopy = directory;
    installedCopy += u'\\';
    installedCopy += ov::utf8ToWide(fileNameOf(profilePath ? profilePath : "").c_str());

    const ov::WideString device = ov::utf8ToWide(deviceId);
    if (conversionFailed(deviceId, device)) return false;
    auto& color = *system().color;
    color.disassociateColorProfileFromDevice(nullptr, path.c_str(), device.c_str());
    // With the delete flag the system deletes the file it is given: hand it
    // the installed copy, never the caller's own file.
    const int uninstalled =
        color.uninstallColorProfile(nullptr, deleteFlag ? installedCopy.c_str() : path.c_str(), deleteFlag ? 1 : 0);
    if (uninstalled == 0 && !inColorDirectory) color.deleteFile(installedCopy.c_str());
    if (color.installColorProfile(nullptr, path.c_str()) == 0) return false;
    return color.associateColorProfileWithDevice(nullptr, path.c_str(), device.c_str()) != 0;
}
