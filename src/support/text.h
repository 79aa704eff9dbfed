// Text utilities between the 8-bit interface and the platform's UTF-16.
// Plain functions without state; a null pointer stands for the empty text.
#pragma once

#include <string>
#include <vector>

namespace ov {

using WideString = std::u16string;
using StringList = std::vector<std::string>;

// The non-empty pieces of text between occurrences of separator, in order.
StringList splitString(const std::string& text, const std::string& separator);

// UTF-16 to UTF-8 through the platform's WideCharToMultiByte; unpaired
// surrogates become U+FFFD.
std::string wideToUtf8(const char16_t* text);

// UTF-8 to UTF-16 through the platform's MultiByteToWideChar; malformed
// sequences become U+FFFD.
WideString utf8ToWide(const char* text);

// The letters a to z made capitals; every other unit unchanged.
WideString toUpperWide(const WideString& text);

}  // namespace ov
