// libtolvane2: a small logging library loaded at run time by its clients.
//
// One line per message: "<level> [<logger name>] <text>", to standard error
// by default, or appended to tolvane2.log in the folder that
// tolvane_set_output_dir names. Messages whose level is below the output
// level are dropped (the default, 0, keeps everything).
#include <cstdio>
#include <mutex>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#define TOLVANE_EXPORT extern "C" __declspec(dllexport)
#else
#define TOLVANE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

#if defined(_WIN32)
// A slim reader/writer lock: no kernel object, so loading and freeing the
// library leaves no handle behind (the threading run time linked into the
// DLL keeps the objects of its mutexes after an unload).
class Lock {
public:
    void lock() { AcquireSRWLockExclusive(&lock_); }
    void unlock() { ReleaseSRWLockExclusive(&lock_); }

private:
    SRWLOCK lock_ = SRWLOCK_INIT;
};
#else
using Lock = std::mutex;
#endif

struct LoggerRecord {
    std::string name;
};

struct State {
    Lock mutex;
    std::FILE* file = nullptr;  // null: standard error only
    int outputLevel = 0;
    bool consoleWithFile = false;
    LoggerRecord defaultLogger{"default"};

    ~State() {
        if (file) std::fclose(file);
    }
};

// Made when the library is loaded: a function-local static would take the
// run time's lock for static initialisation, whose kernel objects outlive an
// unload of the DLL.
State theState;

State& state() { return theState; }

void writeLine(std::FILE* out, int level, const char* name, const char* text) {
    // One write per line, so that lines of several threads or processes do not mix.
    std::string line = std::to_string(level);
    line += " [";
    line += name;
    line += "] ";
    line += text;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), out);
    std::fflush(out);
}

}  // namespace

TOLVANE_EXPORT void* tolvane_get_logger() { return &state().defaultLogger; }

TOLVANE_EXPORT void* tolvane_create(const char* name) {
    try {
        return new LoggerRecord{name ? name : ""};
    } catch (...) {
        return nullptr;
    }
}

TOLVANE_EXPORT void tolvane_release(void* logger) {
    if (logger && logger != &state().defaultLogger) delete static_cast<LoggerRecord*>(logger);
}

// name: the client's name for itself; when null, the logger's own name.
TOLVANE_EXPORT void tolvane_log(void* logger, const char* name, int level, const char* message) {
    try {
        State& s = state();
        std::lock_guard lock(s.mutex);
        if (level < s.outputLevel) return;
        if (!name) name = logger ? static_cast<LoggerRecord*>(logger)->name.c_str() : "";
        if (!message) message = "";
        if (s.file) {
            writeLine(s.file, level, name, message);
            if (s.consoleWithFile) writeLine(stderr, level, name, message);
        } else {
            writeLine(stderr, level, name, message);
        }
    } catch (...) {
    }
}

// Sends the lines to <dir>/tolvane2.log (appending); null or "" goes back to
// standard error. Returns 1 when the file could be opened.
TOLVANE_EXPORT int tolvane_set_output_dir(const char* dir) {
    try {
        State& s = state();
        std::lock_guard lock(s.mutex);
        if (s.file) {
            std::fclose(s.file);
            s.file = nullptr;
        }
        if (!dir || !*dir) return 1;
        std::string path = dir;
        const char last = path.back();
        if (last != '/' && last != '\\') path += '/';
        path += "tolvane2.log";
        s.file = std::fopen(path.c_str(), "ab");
        return s.file ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

TOLVANE_EXPORT void tolvane_set_output_level(int level) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.outputLevel = level;
}

// With an output folder, also write each line to standard error.
TOLVANE_EXPORT void tolvane_set_enabled_console_out(int enabled) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.consoleWithFile = enabled != 0;
}

// Accepted for compatibility; lines are written at once, without a pool or rotation.
TOLVANE_EXPORT void tolvane_set_pool_size(int) {}
TOLVANE_EXPORT void tolvane_set_rotation(int, int) {}

TOLVANE_EXPORT void tolvane_sync() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.file) std::fflush(s.file);
    std::fflush(stderr);
}
