// Folders and files on POSIX hosts.
#include "platform/posix/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ov::platform {

namespace {

class PosixFiles final : public FileApi {
public:
    bool listDirectory(const char* path, std::vector<std::string>& names) override {
        names.clear();
        DIR* dir = opendir(path);
        if (!dir) return false;
        while (const dirent* entry = readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
            names.emplace_back(entry->d_name);
        }
        closedir(dir);
        return true;
    }

    bool readFile(const char* path, std::size_t limit, std::vector<std::uint8_t>& bytes, bool& more) override {
        bytes.clear();
        more = false;
        const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) return false;
        // One byte beyond the limit tells whether there is more.
        bytes.resize(limit + 1);
        std::size_t got = 0;
        bool ok = true;
        while (got < bytes.size()) {
            const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) ok = false;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        close(fd);
        more = got > limit;
        bytes.resize(ok ? (more ? limit : got) : 0);
        return ok;
    }
};

}  // namespace

FileApi& posixFiles() {
    static PosixFiles* const files = new PosixFiles;
    return *files;
}

}  // namespace ov::platform
