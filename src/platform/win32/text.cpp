// Win32 text area: kernel32's conversion functions.
#include <windows.h>

#include "platform/win32/win32_system.h"

namespace ov::win32 {

using namespace platform;

namespace {

// The methods below pass char16_t buffers to kernel32 as wchar_t ones without copying, so the two
// must be the same size for lengths to mean the same on both sides.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 code units are wchar_t on Windows");

class Win32Text final : public TextApi {
public:
    int wideCharToMultiByte(std::uint32_t codePage, std::uint32_t flags, const char16_t* wide, int wideLength,
                            char* out, int outSize, const char* defaultChar, int* usedDefaultChar) override {
        BOOL used = FALSE;
        // The flag's address goes down only when the caller asked for it, because code pages such
        // as CP_UTF8 fail the call when that pointer is not null.
        const int result = ::WideCharToMultiByte(codePage, flags, reinterpret_cast<LPCWCH>(wide), wideLength, out,
                                                 outSize, defaultChar, usedDefaultChar ? &used : nullptr);
        // Written even when the conversion failed, so the caller's flag is 0 or 1 on return.
        if (usedDefaultChar) *usedDefaultChar = used ? 1 : 0;
        return result;
    }

    int multiByteToWideChar(std::uint32_t codePage, std::uint32_t flags, const char* bytes, int length,
                            char16_t* out, int outSize) override {
        return ::MultiByteToWideChar(codePage, flags, bytes, length, reinterpret_cast<LPWSTR>(out), outSize);
    }
};

}  // namespace

TextApi& text() {
    static Win32Text instance;
    return instance;
}

}  // namespace ov::win32
