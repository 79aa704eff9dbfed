#include "verbose.h"

#include <ostream>
#include <string>
#include <vector>

#include "machine.h"
#include "support/logger.h"

#if !defined(_WIN32)
#include <filesystem>
#endif

namespace ovinfo {

namespace {
using SetLevelFn = void (*)(int);
// Above every level the library sends (1 and 2).
constexpr int kQuietLevel = 1000;

// Paths as the host's loader takes them.
#if defined(_WIN32)
using Path = std::u16string;
#else
using Path = std::string;
#endif

// The folder ovinfo runs from; empty when unknown.
Path toolFolder([[maybe_unused]] ov::platform::LoaderApi& loader) {
#if defined(_WIN32)
    for (std::uint32_t size = 260; size <= 32768; size *= 2) {
        Path path(size, u'\0');
        const std::uint32_t length = loader.getModuleFileName(ov::platform::kNullHandle, path.data(), size);
        if (length == 0) return {};
        if (length < size) {
            path.resize(length);
            const std::size_t slash = path.find_last_of(u'\\');
            return slash == Path::npos ? Path() : path.substr(0, slash);
        }
    }
    return {};
#else
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? Path() : self.parent_path().string();
#endif
}

// Loads the logging library from folder/relative/; on Windows as a full
// path whose dependencies come from its own and the system folder.
ov::platform::Handle loadFrom(ov::platform::LoaderApi& loader, const Path& folder, const std::string& relative) {
    Path path = folder;
    for (char c : relative + "/" + tolvane::kLoggingLibraryName) {
#if defined(_WIN32)
        path += c == '/' ? u'\\' : static_cast<char16_t>(c);
#else
        path += c;
#endif
    }
#if defined(_WIN32)
    return loader.loadLibraryEx(path.c_str(), ov::platform::kLoadLibrarySearchDllLoadDir |
                                                  ov::platform::kLoadLibrarySearchSystem32);
#else
    return loader.loadLibrary(path.c_str());
#endif
}

}  // namespace

VerboseLog::VerboseLog(bool enabled, std::ostream& err)
    : enabled_(enabled), simulated_(machineInstalled()), err_(err) {
    if (simulated_) {
        clearMachineLog();
        return;
    }
    // The logging library lies beside ovinfo in a build tree, and in a
    // folder of its own when installed, where the library does not look by
    // itself. Loaded here first, it is the module the library finds by its
    // name when it logs, and shares its state.
    const ov::platform::System& system = ov::platform::system();
    const Path folder = toolFolder(*system.loader);
    if (!folder.empty()) {
        for (const char* relative : {"", "/" OVINFO_LOGGING_DIR}) {
            module_ = loadFrom(*system.loader, folder, relative);
            if (module_) break;
        }
    }
    if (!module_) {
        if (enabled_)
            err_ << "ovinfo: --verbose: " << tolvane::kLoggingLibraryName << " was found neither beside ovinfo nor in "
                 << OVINFO_LOGGING_DIR << " beside its folder; the library logs nothing without it\n";
        return;
    }
    auto setLevel = reinterpret_cast<SetLevelFn>(system.loader->getProcAddress(module_, "tolvane_set_output_level"));
    if (setLevel) setLevel(enabled_ ? 0 : kQuietLevel);
}

VerboseLog::~VerboseLog() {
    // Held until here because the level set in the constructor lives in the module and would go
    // with an unload.
    if (module_) ov::platform::system().loader->freeLibrary(module_);
}

void VerboseLog::flush() {
    if (enabled_ && simulated_) writeMachineLog(err_);
}

}  // namespace ovinfo
