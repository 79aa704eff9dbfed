#include "platform/sim/sim_text.h"

namespace ov::sim {

using namespace platform;

int SimText::wideCharToMultiByte(std::uint32_t codePage, std::uint32_t flags, const char16_t* wide, int wideLength, char* out, int outSize, const char* defaultChar, int* usedDefaultChar) {
    (void)codePage;
    (void)flags;
    (void)wide;
    (void)wideLength;
    (void)out;
    (void)outSize;
    (void)defaultChar;
    (void)usedDefaultChar;
    core_.enter("wideCharToMultiByte");
    return 0;
}

int SimText::multiByteToWideChar(std::uint32_t codePage, std::uint32_t flags, const char* bytes, int length, char16_t* out, int outSize) {
    (void)codePage;
    (void)flags;
    (void)bytes;
    (void)length;
    (void)out;
    (void)outSize;
    core_.enter("multiByteToWideChar");
    return 0;
}

}  // namespace ov::sim
