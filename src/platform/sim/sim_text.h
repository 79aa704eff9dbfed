// Simulated text area of the machine.
#pragma once

#include "platform/sim/sim_core.h"
#include "platform/system.h"

namespace ov::sim {

class SimText : public platform::TextApi {
public:
    explicit SimText(SimCore& core) : core_(core) {}

    int wideCharToMultiByte(std::uint32_t codePage, std::uint32_t flags, const char16_t* wide, int wideLength, char* out, int outSize, const char* defaultChar, int* usedDefaultChar) override;
    int multiByteToWideChar(std::uint32_t codePage, std::uint32_t flags, const char* bytes, int length, char16_t* out, int outSize) override;

private:
    SimCore& core_;
};

}  // namespace ov::sim
