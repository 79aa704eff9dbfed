// The files area of the platform layer: reading folders and files of the
// host, for what the kernel publishes there (the DRM connectors' EDIDs under
// /sys/class/drm). One operation per reading, nothing decided.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ov::platform {

class FileApi {
public:
    virtual ~FileApi() = default;
    // opendir, readdir, closedir: the names in the folder ("." and ".."
    // left out); false when it cannot be opened.
    virtual bool listDirectory(const char* path, std::vector<std::string>& names) = 0;
    // open, read, close: the file's first bytes, at most `limit`; `more`
    // tells whether it holds further bytes. False when it cannot be opened or
    // read.
    virtual bool readFile(const char* path, std::size_t limit, std::vector<std::uint8_t>& bytes, bool& more) = 0;
};

}  // namespace ov::platform
