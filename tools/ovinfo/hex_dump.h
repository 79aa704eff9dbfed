// Hex dumps of EDIDs as EDID and hex tools print them. Standard library
// only, so that the fuzz target links this reader alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ovinfo {

// The largest EDID: 256 blocks. Its hex dump in the widest form a tool
// prints (hexdump -C, "0x.., " lists) stays below 8 characters a byte.
constexpr std::size_t kMaxEdidBytes = 256 * 128;
constexpr std::size_t kMaxEdidText = 8 * kMaxEdidBytes;

struct HexDump {
    std::vector<std::uint8_t> bytes;  // empty when the text holds no dump
    // The offset of the line after the dump (the text's size when the dump
    // runs to its end).
    std::size_t end = 0;
    // What is wrong with the dump, naming its line ("line 3: ..."); empty
    // when it is sound. bytes is then empty.
    std::string error;
};

// Bytes of a hex dump as EDID tools print them (plain hex, "0x" lists,
// offsets, hexdump -C and xxd columns, blank lines between blocks). The
// first run of hex lines is the dump. A line that breaks into a block and
// is followed by more of it, a token of an odd number of hex digits among
// the bytes, or an offset past the largest EDID is an error.
HexDump readHexDump(std::string_view text);

// Whether content is text (printable ASCII and line breaks), which is read
// as a hex dump.
bool looksLikeText(std::string_view content);

// content without a leading UTF-8 byte-order mark.
std::string_view withoutByteOrderMark(std::string_view content);

// The file content as EDID bytes: binary as it is, text (after a byte-order
// mark) as a hex dump. Sets error when text holds no hex bytes or the dump
// is malformed; dumpEnd, when given, to the offset in content after the dump.
std::vector<std::uint8_t> edidBytesOf(std::string_view content, std::string& error, std::size_t* dumpEnd = nullptr);

}  // namespace ovinfo
