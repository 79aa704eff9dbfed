// The parsed form of a monitor's EDID and its parser. Pure computation: no
// platform call, no state, no logging.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "orvel2.h"

using Bytes = std::vector<std::uint8_t>;

// The bytes a record was made of, read only. The parser and OvEdid::clone
// keep them behind the record, in the record's own allocation; a record made
// by the constructor keeps them in a block of their own.
class EdidBytes {
public:
    using value_type = std::uint8_t;
    using size_type = std::size_t;
    using const_iterator = const std::uint8_t*;
    using iterator = const_iterator;

    // A view of its record's bytes, never copied on its own (a copy would
    // outlive the record's memory); a Bytes copy is made by conversion.
    EdidBytes() = default;
    EdidBytes(const EdidBytes&) = delete;
    EdidBytes& operator=(const EdidBytes&) = delete;

    const std::uint8_t* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    const_iterator begin() const noexcept { return data_; }
    const_iterator end() const noexcept { return data_ + size_; }
    std::uint8_t operator[](std::size_t i) const noexcept { return data_[i]; }
    operator Bytes() const { return Bytes(begin(), end()); }

    friend bool operator==(const EdidBytes& a, const Bytes& b) noexcept;

private:
    friend struct OvEdid;
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

struct OvEdid {
    // The colour coordinates of the base block: the eight numbers of the
    // EDID. OvChromaticity, the 720-byte value of the interface, is made of
    // them when it is read (every other double of it is zero), so a record
    // neither fills nor copies the rest.
    struct Chromaticity {
        struct Point {
            double x = 0.0;
            double y = 0.0;
        };
        Point red, green, blue, white;

        operator OvChromaticity() const noexcept;
    };

    // A record with a copy of the given bytes and every other field empty.
    explicit OvEdid(const Bytes& bytes);
    virtual ~OvEdid();
    OvEdid(const OvEdid&) = delete;
    OvEdid& operator=(const OvEdid&) = delete;

    // A new record equal in every field, owned by the caller: one allocation
    // that holds the record and its bytes.
    OvEdid* clone() const;

    // Records are destroyed through the virtual destructor by `delete`; a
    // record with its bytes behind it is one block of the global allocator.
    static void* operator new(std::size_t size) { return ::operator new(size); }
    static void operator delete(void* p) noexcept { ::operator delete(p); }

    std::uint16_t manufacturerId = 0;
    std::uint16_t productId = 0;
    std::uint32_t serialId = 0;
    std::string manufacturer;
    std::string productName;
    std::string serialNumber;
    OvSize preferredResolution{0, 0};
    Chromaticity chromaticity;
    OvScreenSize screenSize{0.0, 0.0};
    OvManufactureYear manufactureYear{0, 0, 0};
    EdidBytes bytes;

    // A text of a record as it is made: bytes and their number.
    struct Text {
        const char* data;
        std::size_t size;
    };
    // Every field of a record but its bytes.
    struct Fields {
        std::uint16_t manufacturerId;
        std::uint16_t productId;
        std::uint32_t serialId;
        Text manufacturer;
        Text productName;
        Text serialNumber;
        OvSize preferredResolution;
        Chromaticity chromaticity;
        OvScreenSize screenSize;
        OvManufactureYear manufactureYear;
    };
private:
    friend OvEdid* parseEdid(const std::uint8_t* data, std::size_t length);

    // A record of the fields whose bytes are copied to just behind it, in
    // memory that make allocated for both.
    OvEdid(const Fields& fields, const std::uint8_t* data, std::size_t length);
    // The record and a copy of the bytes in one allocation.
    static OvEdid* make(const Fields& fields, const std::uint8_t* data, std::size_t length);

    std::unique_ptr<std::uint8_t[]> ownBytes_;  // only for the public constructor
};

// A new record owned by the caller, or null when the bytes are no valid EDID
// (fewer than 128 bytes, a wrong header, a wrong base-block checksum).
OvEdid* parseEdid(const Bytes& bytes);
// The same over raw memory; the record copies the bytes.
OvEdid* parseEdid(const std::uint8_t* data, std::size_t length);
