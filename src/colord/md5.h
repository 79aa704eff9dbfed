// MD5 (RFC 1321) of a block of bytes, as 32 lower-case hex digits: the
// checksum by which colord and the desktops name a profile ("icc-" and it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ov::colord {

std::string md5Hex(const std::uint8_t* data, std::size_t length);

}  // namespace ov::colord
