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

// A valid 128-byte EDID of a monitor from "ABC": product code, serial id 1,
// week 10 of 2020, 60 x 34 cm, sRGB-like chromaticity, a 1920 x 1080 preferred
// timing, and serial number and product name descriptors holding the given
// texts (at most 13 bytes each, ended by a line feed and padded with spaces).
inline Bytes makeEdid(const std::string& productName, const std::string& serialNumber,
                      std::uint16_t productCode = 0x1234) {
    auto text = [](const std::string& s) {
        std::string raw = s.substr(0, 13);
        if (raw.size() < 13) raw += '\n';
        raw.resize(13, ' ');
        return raw;
    };
    Edid e;
    e.set(10, static_cast<std::uint8_t>(productCode & 0xFF)).set(11, static_cast<std::uint8_t>(productCode >> 8));
    e.set(12, 0x01).set(16, 10).set(17, 30);
    e.set(20, 0xA5).set(21, 60).set(22, 34).set(23, 120).set(24, 0x06);
    const std::uint8_t colour[10] = {0xEE, 0x91, 0xA3, 0x54, 0x4C, 0x99, 0x26, 0x0F, 0x50, 0x54};
    for (int i = 0; i < 10; ++i) e.set(25 + i, colour[i]);
    for (int i = 38; i < 54; ++i) e.set(i, 0x01);  // no standard timings
    const std::uint8_t timing[18] = {0x02, 0x3A, 0x80, 0x18, 0x71, 0x38, 0x2D, 0x40, 0x58,
                                     0x2C, 0x45, 0x00, 0x58, 0x54, 0x21, 0x00, 0x00, 0x1E};
    for (int i = 0; i < 18; ++i) e.set(54 + i, timing[i]);
    e.descriptor(1, 0xFF, text(serialNumber));
    e.descriptor(2, 0xFC, text(productName));
    e.descriptor(3, 0x10, "");  // dummy descriptor
    return e.seal();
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
