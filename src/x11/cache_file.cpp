/*
 * Finds or creates a file with given bytes in a private folder under the user's cache directory,
 * and reads or compares files named by path. cacheFileWithBytes opens the folder once and does its
 * later opens, rename and unlink relative to that descriptor, so the folder that passed the checks
 * is the one used. Reading and comparing both go through readAll, which takes only regular files
 * up to a limit. A failed system call comes back as false, -1 or an empty string.
 */
#include "x11/cache_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace ov {

namespace {

constexpr const char* kFolder = "liborvel2";

// Owns one descriptor, with -1 for none; copying is deleted because two owners would close the
// same number twice.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool readAll(int fd, std::size_t limit, std::vector<std::uint8_t>& bytes) {
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > limit) return false;
    bytes.clear();
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    std::uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        // The size from fstat is only a first check: a file that grows while it is read is stopped
        // here, before the excess is stored.
        if (bytes.size() + static_cast<std::size_t>(n) > limit) return false;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
}

bool writeAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // A write may take fewer bytes than asked: of 10 bytes, a first write of 6 leaves done at
        // 6 and the next starts there with 4.
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool holds(int fd, const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> current;
    // The expected size serves as the limit, so a longer file is refused without being read whole;
    // a shorter one fails the comparison.
    return readAll(fd, bytes.size(), current) && current == bytes;
}

// The user's cache directory, empty when the environment names none.
std::string cacheDirectory() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.cache";
    return std::string();
}

// The private folder, open; -1 when it is not the user's own or others may
// write to it.
int openPrivateFolder(const std::string& base) {
    // The cache directory itself is the user's choice and may be a link.
    if (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) return -1;
    Fd baseFd(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (baseFd.get() < 0) return -1;
    if (::mkdirat(baseFd.get(), kFolder, 0700) != 0 && errno != EEXIST) return -1;
    const int fd = ::openat(baseFd.get(), kFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info;
    // The mode given to mkdirat counts only for a folder created there, so one that already
    // existed has its owner and write bits checked here, on the open descriptor.
    if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Process id, counter and clock keep concurrent writers apart; the leading dot keeps these names
// distinct from final ones, which may not start with a dot.
std::string temporaryName(const std::string& name) {
    static std::atomic<unsigned> counter{0};
    const auto now = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    return "." + name + "." + std::to_string(::getpid()) + "." + std::to_string(counter++) + "." +
           std::to_string(now % 1000000007ULL);
}

}  // namespace

bool readRegularFile(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& bytes) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang before readAll could refuse
    // it.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    return fd.get() >= 0 && readAll(fd.get(), limit, bytes);
}

bool fileHolds(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    return fd.get() >= 0 && holds(fd.get(), bytes);
}

std::string cacheFileWithBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    if (name.empty() || name.find('/') != std::string::npos || name[0] == '.') return std::string();
    const std::string base = cacheDirectory();
    if (base.empty()) return std::string();
    Fd folder(openPrivateFolder(base));
    if (folder.get() < 0) return std::string();
    const std::string path = base + "/" + kFolder + "/" + name;
    {
        Fd existing(::openat(folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        if (existing.get() >= 0 && holds(existing.get(), bytes)) return path;
    }
    // Only a temporary name already taken leads to another attempt; any other failure ends the
    // call.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string temporary = temporaryName(name);
        Fd out(::openat(folder.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (out.get() < 0) {
            if (errno == EEXIST) continue;
            return std::string();
        }
        // The data is synced before the rename, so the final name is not given to bytes still
        // unwritten to disk.
        const bool written = writeAll(out.get(), bytes) && ::fsync(out.get()) == 0;
        if (written && ::renameat(folder.get(), temporary.c_str(), folder.get(), name.c_str()) == 0) return path;
        ::unlinkat(folder.get(), temporary.c_str(), 0);
        return std::string();
    }
    return std::string();
}

}  // namespace ov
