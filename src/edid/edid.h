// The parsed form of a monitor's EDID and its parser. Pure computation: no
// platform call, no state, no logging.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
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

// A text of a record, held inside it: at most kCapacity bytes and a zero
// after them, so that a record owns no memory for its texts and is
// destroyed without releasing any. Every text an EDID gives fits (a
// descriptor's text has at most 13 bytes, a decimal serial number 10, a
// manufacturer code 3). A text may hold bytes of value zero: size() counts
// them, c_str() ends at the first.
class EdidText {
public:
    static constexpr std::size_t kCapacity = 15;

    constexpr EdidText() noexcept = default;
    // The text's bytes; std::length_error when there are more than kCapacity.
    EdidText(std::string_view text) { *this = text; }
    EdidText& operator=(std::string_view text);

    const char* c_str() const noexcept { return data_; }
    const char* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    char operator[](std::size_t i) const noexcept { return data_[i]; }
    operator std::string_view() const noexcept { return {data_, size_}; }
    operator std::string() const { return std::string(data_, size_); }

    friend bool operator==(const EdidText& a, const EdidText& b) noexcept {
        return std::string_view(a) == std::string_view(b);
    }
    friend bool operator==(const EdidText& a, std::string_view b) noexcept { return std::string_view(a) == b; }
    friend std::string operator+(std::string a, const EdidText& b) { return a.append(b.data_, b.size_); }
    friend std::string operator+(const EdidText& a, const std::string& b) { return std::string(a) + b; }

private:
    friend struct EdidTextWriter;

    char data_[kCapacity + 1] = {};
    std::uint8_t size_ = 0;
};

struct OvEdid {
    // The colour coordinates of the base block as the EDID holds them: its
    // ten bytes from the two bytes of low bits to the white point's y.
    // OvChromaticity, the 720-byte value of the interface, is made of them
    // when it is read (eight coordinates of ten bits each; every other double
    // of it is zero), so a record neither converts, fills nor copies more.
    struct Chromaticity {
        std::uint8_t bits[10] = {};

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
    EdidText manufacturer;
    EdidText productName;
    EdidText serialNumber;
    OvSize preferredResolution{0, 0};
    Chromaticity chromaticity;
    OvScreenSize screenSize{0.0, 0.0};
    OvManufactureYear manufactureYear{0, 0, 0};
    EdidBytes bytes;

private:
    friend OvEdid* parseEdid(const std::uint8_t* data, std::size_t length);

    // A record whose fields are set by its maker, with room for `length`
    // bytes just behind it, in memory allocated for both.
    explicit OvEdid(std::size_t length) noexcept;
    // That memory, holding a record being made.
    static OvEdid* allocate(std::size_t length);
    // Where its bytes go.
    std::uint8_t* behind() noexcept { return reinterpret_cast<std::uint8_t*>(this) + sizeof(OvEdid); }

    std::unique_ptr<std::uint8_t[]> ownBytes_;  // only for the public constructor
};

// A new record owned by the caller, or null when the bytes are no valid EDID
// (fewer than 128 bytes, a wrong header, a wrong base-block checksum).
OvEdid* parseEdid(const Bytes& bytes);
// The same over raw memory; the record copies the bytes.
OvEdid* parseEdid(const std::uint8_t* data, std::size_t length);
