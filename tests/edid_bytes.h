// EDID bytes made to order for the EDID tests: a base block that starts with
// nothing but its header and a right checksum, and DisplayID extensions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace edid_bytes {

using Bytes = std::vector<std::uint8_t>;

inline void fixChecksum(Bytes& e, std::size_t blockStart = 0) {
    unsigned sum = 0;
    for (std::size_t i = blockStart; i < blockStart + 127; ++i) sum += e[i];
    e[blockStart + 127] = static_cast<std::uint8_t>((256 - sum % 256) % 256);
}

// A base block: header, the given manufacturer bytes, every other byte 0.
// Builders below change fields; call seal() before use.
struct Edid {
    Bytes b = Bytes(128, 0);

    Edid() {
        const std::uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
        for (int i = 0; i < 8; ++i) b[i] = header[i];
        b[8] = 0x04;  // "ABC"
        b[9] = 0x43;
        b[18] = 1;
        b[19] = 4;
    }

    Edid& set(std::size_t at, std::uint8_t value) {
        b[at] = value;
        return *this;
    }

    // Descriptor slot 0..3 as a detailed timing of the given active size.
    Edid& timing(int slot, int width, int height) {
        const std::size_t d = 54 + 18 * static_cast<std::size_t>(slot);
        b[d] = 0x02;
        b[d + 1] = 0x3A;
        b[d + 2] = static_cast<std::uint8_t>(width & 0xFF);
        b[d + 4] = static_cast<std::uint8_t>(((width >> 8) & 0x0F) << 4);
        b[d + 5] = static_cast<std::uint8_t>(height & 0xFF);
        b[d + 7] = static_cast<std::uint8_t>(((height >> 8) & 0x0F) << 4);
        return *this;
    }

    // Descriptor slot 0..3 as a display descriptor with the tag and the raw
    // 13 text bytes (shorter texts are padded with nothing: zero bytes).
    Edid& descriptor(int slot, std::uint8_t tag, const std::string& raw) {
        const std::size_t d = 54 + 18 * static_cast<std::size_t>(slot);
        for (std::size_t i = 0; i < 18; ++i) b[d + i] = 0;
        b[d + 3] = tag;
        for (std::size_t i = 0; i < raw.size() && i < 13; ++i) b[d + 5 + i] = static_cast<std::uint8_t>(raw[i]);
        return *this;
    }

    Edid& append(const Bytes& more) {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }

    Bytes seal() {
        fixChecksum(b);
        return b;
    }
};

// A valid base block; product tells records apart, extensions is the count
// that byte 126 announces.
inline Bytes baseBlock(std::uint8_t product = 0x34, std::uint8_t extensions = 0) {
    return Edid().set(10, product).set(126, extensions).seal();
}

// A DisplayID extension block whose first data block has the given tag and
// holds one Type I timing; both checksums are right unless changed later.
struct DisplayId {
    Bytes b = Bytes(128, 0);
    std::uint8_t payload = 23;  // data block header and one 20-byte timing

    DisplayId(int width, int height, bool preferred, std::uint8_t dataBlockTag = 0x03) {
        b[0] = 0x70;
        b[1] = 0x12;
        b[2] = payload;
        b[5] = dataBlockTag;
        b[7] = 20;
        b[8] = 0x10;  // pixel clock, not read
        b[11] = preferred ? 0x80 : 0x00;
        b[12] = static_cast<std::uint8_t>((width - 1) & 0xFF);
        b[13] = static_cast<std::uint8_t>(((width - 1) >> 8) & 0xFF);
        b[20] = static_cast<std::uint8_t>((height - 1) & 0xFF);
        b[21] = static_cast<std::uint8_t>(((height - 1) >> 8) & 0xFF);
    }

    // The section checksum at 5 + N, then the block checksum.
    Bytes seal() {
        unsigned sum = 0;
        for (std::size_t i = 1; i < 5u + payload; ++i) sum += b[i];
        b[5 + payload] = static_cast<std::uint8_t>((256 - sum % 256) % 256);
        fixChecksum(b);
        return b;
    }
};

}  // namespace edid_bytes
