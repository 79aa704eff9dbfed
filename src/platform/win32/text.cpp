// Win32 text area: placeholder until the real calls are written.
#include "platform/win32/win32_system.h"

namespace ov::win32 {

using namespace platform;

namespace {

class Win32Text final : public TextApi {
public:
    int wideCharToMultiByte(std::uint32_t codePage, std::uint32_t flags, const char16_t* wide, int wideLength, char* out, int outSize, const char* defaultChar, int* usedDefaultChar) override { (void)codePage; (void)flags; (void)wide; (void)wideLength; (void)out; (void)outSize; (void)defaultChar; (void)usedDefaultChar; return 0; }
    int multiByteToWideChar(std::uint32_t codePage, std::uint32_t flags, const char* bytes, int length, char16_t* out, int outSize) override { (void)codePage; (void)flags; (void)bytes; (void)length; (void)out; (void)outSize; return 0; }
};

}  // namespace

TextApi& text() {
    static Win32Text instance;
    return instance;
}

}  // namespace ov::win32
