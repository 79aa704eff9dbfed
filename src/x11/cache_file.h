// Files of the library's own under the user's cache directory (POSIX hosts).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ov {

// The bytes of a regular file (links followed, as the caller named it);
// false when it cannot be read, is no regular file or holds more than limit.
bool readRegularFile(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& bytes);

// Whether the file at path is a regular file holding exactly bytes.
bool fileHolds(const std::string& path, const std::vector<std::uint8_t>& bytes);

// The path of a file named `name` in the library's folder of the user's
// cache directory ($XDG_CACHE_HOME when absolute, else $HOME/.cache, then
// "liborvel2") that holds exactly bytes; empty when there is none and none
// can be made. The folder is made private (0700) when absent and used only
// when it is a real folder of the user's that no one else may write to. An
// existing file of that name is used when it holds the bytes; otherwise the
// bytes go to a new file, created exclusively and renamed over the name, so
// no link planted there is ever followed and no reader sees half a file.
std::string cacheFileWithBytes(const std::string& name, const std::vector<std::uint8_t>& bytes);

}  // namespace ov
