// Simulated text area of the machine: UTF-8 (code page 65001) conversions
// that answer as the Windows functions do, size protocol and replacement of
// malformed input included.
#pragma once

#include "platform/sim/sim_core.h"
#include "platform/system.h"

namespace ov::sim {

class SimText : public platform::TextApi {
public:
    explicit SimText(SimCore& core) : core_(core) {}

    // Code page 65001 only, with flags 0 or WC_ERR_INVALID_CHARS; defaultChar
    // and usedDefaultChar must be null for it. Any other request fails with 0.
    int wideCharToMultiByte(std::uint32_t codePage, std::uint32_t flags, const char16_t* wide, int wideLength, char* out, int outSize, const char* defaultChar, int* usedDefaultChar) override;
    // Code page 65001 only, with flags 0 or MB_ERR_INVALID_CHARS.
    int multiByteToWideChar(std::uint32_t codePage, std::uint32_t flags, const char* bytes, int length, char16_t* out, int outSize) override;

private:
    SimCore& core_;
};

}  // namespace ov::sim
