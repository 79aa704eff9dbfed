#include "support/module_search.h"

using ov::platform::kNullHandle;

namespace {

// The folder of a module's file, without the last backslash; empty when
// its path cannot be read. Paths reach 32767 characters.
std::u16string moduleFolder(ov::platform::LoaderApi& loader, ov::platform::Handle module) {
    constexpr std::uint32_t kLongestPath = 32768;
    for (std::uint32_t size = 260; size <= kLongestPath; size *= 2) {
        std::u16string path(size, u'\0');
        const std::uint32_t length = loader.getModuleFileName(module, path.data(), size);
        if (length == 0) return {};
        if (length < size) {
            path.resize(length);
            const std::size_t slash = path.find_last_of(u'\\');
            return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
        }
    }
    return {};
}

}  // namespace

ov::platform::Handle loadFromTrustedFolders(const std::string& name) {
    using namespace ov::platform;
    LoaderApi& loader = *system().loader;
    const std::u16string file(name.begin(), name.end());  // the library's names are ASCII
    if (Handle h = loader.loadLibraryEx(file.c_str(), kLoadLibrarySearchApplicationDir)) return h;
    // liborvel2.dll's folder, as a full path: the search flags know only the program's.
    Handle self = kNullHandle;
    if (loader.getModuleHandleEx(kGetModuleHandleExFromAddress | kGetModuleHandleExUnchangedRefcount,
                                 reinterpret_cast<const void*>(&loadFromTrustedFolders), &self) &&
        self != kNullHandle) {
        const std::u16string folder = moduleFolder(loader, self);
        if (!folder.empty()) {
            const std::u16string path = folder + u'\\' + file;
            if (Handle h = loader.loadLibraryEx(path.c_str(), kLoadLibrarySearchDllLoadDir | kLoadLibrarySearchSystem32))
                return h;
        }
    }
    return loader.loadLibraryEx(file.c_str(), kLoadLibrarySearchSystem32);
}

