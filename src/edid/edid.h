// The parsed form of a monitor's EDID and its parser. Pure computation: no
// platform call, no state, no logging.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "orvel2.h"

using Bytes = std::vector<std::uint8_t>;

struct OvEdid {
    explicit OvEdid(const Bytes& bytes);
    virtual ~OvEdid();
    OvEdid(const OvEdid&) = default;
    OvEdid& operator=(const OvEdid&) = delete;

    // A new record equal in every field, owned by the caller.
    OvEdid* clone() const;

    std::uint16_t manufacturerId = 0;
    std::uint16_t productId = 0;
    std::uint32_t serialId = 0;
    std::string manufacturer;
    std::string productName;
    std::string serialNumber;
    OvSize preferredResolution{0, 0};
    OvChromaticity chromaticity{};
    OvScreenSize screenSize{0.0, 0.0};
    OvManufactureYear manufactureYear{0, 0, 0};
    Bytes bytes;
};

// A new record owned by the caller, or null when the bytes are no valid EDID
// (fewer than 128 bytes, a wrong header, a wrong base-block checksum).
OvEdid* parseEdid(const Bytes& bytes);
// The same over raw memory; the record copies the bytes.
OvEdid* parseEdid(const std::uint8_t* data, std::size_t length);
