// Reading the files ovinfo is given, with the system's reason when it cannot.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <istream>
#include <ostream>

#include "ovinfo.h"

namespace ovinfo {

namespace {

bool isDirectory(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

}  // namespace

// Loads a whole file, or standard input when the path is "-", into a string of at most limit
// bytes. Both paths read in blocks and stop as soon as the limit is passed; a false return comes
// with a reason for the user.
std::string systemReason(int error) {
    const char* text = std::strerror(error);
    return text && *text ? text : "error " + std::to_string(error);
}

bool readInput(const std::string& path, std::istream& in, std::string& content, std::string& reason,
               std::size_t limit) {
    content.clear();
    char buffer[65536];
    auto tooLarge = [&] {
        reason = "larger than " + std::to_string(limit) + " bytes";
        content.clear();
        return false;
    };
    if (path == "-") {
        while (in) {
            // Reading stops at the first byte past the limit.
            std::size_t want = limit - content.size() < sizeof buffer ? limit - content.size() + 1 : sizeof buffer;
            in.read(buffer, static_cast<std::streamsize>(want));
            content.append(buffer, static_cast<std::size_t>(in.gcount()));
            if (content.size() > limit) return tooLarge();
        }
        if (in.bad()) {
            reason = "standard input cannot be read";
            return false;
        }
        return true;
    }
    // A directory opens on some systems and fails at the first read; on
    // Windows it is "Permission denied". Either way it is said as it is.
    if (isDirectory(path)) {
        reason = systemReason(EISDIR);
        return false;
    }
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        reason = systemReason(errno);
        return false;
    }
    for (;;) {
        std::size_t want = limit - content.size() < sizeof buffer ? limit - content.size() + 1 : sizeof buffer;
        errno = 0;
        std::size_t got = std::fread(buffer, 1, want, file);
        content.append(buffer, got);
        if (content.size() > limit) {
            std::fclose(file);
            return tooLarge();
        }
        if (got < want) break;
    }
    // A read that fails midway.
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    std::fclose(file);
    if (failed) {
        reason = systemReason(error ? error : EIO);
        content.clear();
        return false;
    }
    return true;
}

bool writeOutput(const std::string& path, std::string_view content, std::ostream& out, std::string& reason) {
    if (path == "-") {
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        return true;  // run() reports output that did not arrive
    }
    if (isDirectory(path)) {
        reason = systemReason(EISDIR);
        return false;
    }
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    bool written = file && std::fwrite(content.data(), 1, content.size(), file) == content.size();
    int error = errno;
    if (file && std::fclose(file) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) reason = systemReason(error ? error : EIO);
    return written;
}

}  // namespace ovinfo
