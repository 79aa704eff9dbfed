#include "edid/edid.h"

OvEdid::OvEdid(const Bytes& data) : bytes(data) {}

OvEdid::~OvEdid() = default;

OvEdid* OvEdid::clone() const { return new OvEdid(*this); }

OvEdid* parseEdid(const Bytes& bytes) {
    (void)bytes;
    return nullptr;
}

OvEdid* parseEdid(const std::uint8_t* data, std::size_t length) {
    (void)data;
    (void)length;
    return nullptr;
}
