// Diagnostic messages through the run-time loaded logging library.
// Without the library logging is off: a message costs one pointer test.
#pragma once

#include <cstdint>
#include <string>

namespace tolvane {

class Logger {
public:
    explicit Logger(const std::string& name);
    virtual ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // printf-style message; the buffer starts at the format's length plus
    // 1024 bytes and doubles up to four times.
    void print(int level, const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 3, 4)))
#endif
        ;
    // Unformatted message. The text form spares callers a string: no
    // allocation while logging is off.
    void write(int level, const std::string& text);
    void write(int level, const char* text);

    using GetLoggerFn = void* (*)();
    using LogFn = void (*)(void* logger, const char* name, int level, const char* message);

private:
    void* handle_ = nullptr;       // from tolvane_get_logger
    std::string name_;
    std::uintptr_t module_ = 0;    // the logging library, 0 when not loaded
    void* entryPoints_[10] = {};   // in the order of the library's entry points
};

// The library's filename on this platform.
extern const char* const kLoggingLibraryName;

}  // namespace tolvane


class OvLogger : public tolvane::Logger {
public:
    OvLogger();
    ~OvLogger() override;

    // The process-wide logger, constructed on first use.
    static OvLogger& get();
};
