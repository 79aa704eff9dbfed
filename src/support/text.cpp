#include "support/text.h"

#include <vector>

#include "platform/system.h"

namespace ov {

namespace {

constexpr std::uint32_t kConversionFlags = 0;  // repair bad input with U+FFFD instead of failing

std::size_t wideLength(const char16_t* text) {
    std::size_t n = 0;
    if (text)
        while (text[n] != 0) ++n;
    return n;
}

}  // namespace

StringList splitString(const std::string& text, const std::string& separator) {
    StringList pieces;
    if (separator.empty()) {
        if (!text.empty()) pieces.push_back(text);
        return pieces;
    }
    std::size_t p = 0;
    for (;;) {
        const std::size_t f = text.find(separator, p);
        const std::size_t end = f == std::string::npos ? text.size() : f;
        if (end > p) pieces.push_back(text.substr(p, end - p));
        if (f == std::string::npos) return pieces;
        p = f + separator.size();
    }
}

std::string wideToUtf8(const char16_t* text) {
    const std::size_t units = wideLength(text);
    // The platform refuses a count of 0; the empty text needs no call.
    if (units == 0) return {};
    platform::TextApi& api = *platform::system().text;
    const int count = static_cast<int>(units);
    const int n = api.wideCharToMultiByte(platform::kCpUtf8, kConversionFlags, text, count, nullptr, 0, nullptr,
                                          nullptr);
    if (n <= 0) return {};
    std::vector<char> buffer(static_cast<std::size_t>(n) + 1, '\0');
    api.wideCharToMultiByte(platform::kCpUtf8, kConversionFlags, text, count, buffer.data(), n, nullptr, nullptr);
    return std::string(buffer.data());
}

WideString utf8ToWide(const char* text) {
    if (!text) text = "";
    platform::TextApi& api = *platform::system().text;
    const int n = api.multiByteToWideChar(platform::kCpUtf8, kConversionFlags, text, -1, nullptr, 0);
    if (n <= 0) return {};
    std::vector<char16_t> buffer(static_cast<std::size_t>(n), u'\0');
    api.multiByteToWideChar(platform::kCpUtf8, kConversionFlags, text, -1, buffer.data(), n);
    buffer.back() = u'\0';  // a failed second call must not leave the text unterminated
    return WideString(buffer.data());
}

// What towupper does in the "C" locale, without depending on a locale the
// host application may have set.
WideString toUpperWide(const WideString& text) {
    WideString upper = text;
    for (char16_t& unit : upper)
        if (unit >= u'a' && unit <= u'z') unit = static_cast<char16_t>(unit - (u'a' - u'A'));
    return upper;
}

}  // namespace ov
