// Any text through ovinfo's hex-dump reader: it must read nothing outside
// the text (AddressSanitizer), end in bounded time and memory whatever
// offsets the text gives, and what it reports must hold together: bytes or
// a fault naming its line, never both; at most the largest EDID's bytes
// (an offset past it is a fault), or one byte per two characters read; a
// dump that ends where the text does or before.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "hex_dump.h"

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ovinfo::HexDump dump = ovinfo::readHexDump(text);
    check(dump.error.empty() || dump.bytes.empty(), "a fault leaves no bytes");
    check(dump.error.empty() || dump.error.rfind("line ", 0) == 0, "a fault names its line");
    check(dump.end <= text.size(), "the dump ends within the text");
    // hexdump -C's "*" repeats a line up to the next offset, which is at
    // most the largest EDID; other bytes take two characters each.
    check(dump.bytes.size() <= ovinfo::kMaxEdidBytes + size / 2 + 16, "the bytes are bounded by the text");

    std::string error;
    std::size_t end = 0;
    const auto bytes = ovinfo::edidBytesOf(text, error, &end);
    check(error.empty() || bytes.empty(), "edidBytesOf: an error leaves no bytes");
    check(end <= text.size(), "edidBytesOf: the dump ends within the content");
    return 0;
}
