#include "support/logger.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/system.h"
#include "support/module_search.h"
#if !defined(_WIN32)
#include "platform/posix/loader.h"
#endif

namespace tolvane {

#if defined(_WIN32)
const char* const kLoggingLibraryName = "libtolvane2.dll";
#else
const char* const kLoggingLibraryName = "libtolvane2.so";
#endif

namespace {
// The logging library's entry points, in the order of entryPoints_.
const char* const kEntryNames[10] = {
    "tolvane_get_logger",       "tolvane_create",        "tolvane_release",
    "tolvane_log",              "tolvane_set_output_dir", "tolvane_set_output_level",
    "tolvane_set_enabled_console_out", "tolvane_set_pool_size", "tolvane_set_rotation",
    "tolvane_sync"};
constexpr int kGetLogger = 0;
constexpr int kLog = 3;
constexpr int kAttempts = 5;

// Windows (and the simulated machine) looks in the trusted folders; the
// host's own loader elsewhere by its library path only: installed, the
// logging library lies in a folder of its own, and a program logs when it
// asks for it (LD_LIBRARY_PATH, or loading it first itself).
ov::platform::Handle loadLoggingLibrary([[maybe_unused]] ov::platform::LoaderApi& loader) {
#if !defined(_WIN32)
    if (&loader == &ov::platform::posixLoader()) return loader.loadLibrary(kLoggingLibraryName);
#endif
    return loadFromTrustedFolders(kLoggingLibraryName);
}
}  // namespace

Logger::Logger(const std::string& name) : name_(name) {
    ov::platform::LoaderApi& loader = *ov::platform::system().loader;
    module_ = loadLoggingLibrary(loader);
    if (module_ != ov::platform::kNullHandle) {
        for (int i = 0; i < 10; ++i) entryPoints_[i] = loader.getProcAddress(module_, kEntryNames[i]);
    }
    if (entryPoints_[kGetLogger]) handle_ = reinterpret_cast<GetLoggerFn>(entryPoints_[kGetLogger])();
}

Logger::~Logger() {
    if (module_ != ov::platform::kNullHandle) ov::platform::system().loader->freeLibrary(module_);
}

void Logger::print(int level, const char* format, ...) {
    const auto log = reinterpret_cast<LogFn>(entryPoints_[kLog]);
    if (!log || !format) return;
    try {
        std::vector<char> buffer(std::strlen(format) + 1024, '\0');
        bool fits = false;
        for (int attempt = 0; attempt < kAttempts && !fits; ++attempt) {
            if (attempt > 0) buffer.resize(buffer.size() * 2, '\0');
            // vsnprintf uses up the argument list, so each attempt must start a new one.
            va_list args;
            va_start(args, format);
            const int needed = std::vsnprintf(buffer.data(), buffer.size(), format, args);
            va_end(args);
            // The result leaves out the terminating null, hence the strict comparison: 1034
            // characters do not fit the 1034 bytes given to a 10-character format, and the next
            // attempt has 2068.
            fits = needed >= 0 && static_cast<std::size_t>(needed) < buffer.size();
        }
        // After five failed attempts an empty message is logged, not a truncated one.
        if (!fits) buffer[0] = '\0';
        log(handle_, name_.c_str(), level, buffer.data());
    } catch (...) {
        // Logging never fails: a message without memory is dropped.
    }
}

void Logger::write(int level, const std::string& text) { write(level, text.c_str()); }

void Logger::write(int level, const char* text) {
    const auto log = reinterpret_cast<LogFn>(entryPoints_[kLog]);
    if (log && text) log(handle_, name_.c_str(), level, text);
}

}  // namespace tolvane

OvLogger::OvLogger() : tolvane::Logger("liborvel2") {}

OvLogger::~OvLogger() = default;

OvLogger& OvLogger::get() {
    static OvLogger instance;
    return instance;
}
