// The one UTF codec of the simulated machine: its text conversions
// (MultiByteToWideChar, WideCharToMultiByte), its journal, its builders and
// the machine files all go through these.
#pragma once

#include <string>
#include <string_view>

namespace ov::sim {

// One code point, as UTF-8 or UTF-16.
void appendUtf8(std::string& out, char32_t c);
void appendUtf16(std::u16string& out, char32_t c);

// UTF-16 to UTF-8, appended to out. A pair of surrogates is one code point;
// an unpaired surrogate becomes U+FFFD, or, when strict, fails the whole
// conversion (false; out then holds a part).
bool encodeUtf8(std::u16string_view text, bool strict, std::string& out);

// UTF-8 to UTF-16, appended to out. Each maximal ill-formed subpart (a lead
// byte with the continuation bytes that still fit it) becomes one U+FFFD, as
// the Unicode standard recommends; when strict, any of them fails the whole
// conversion (false; out then holds a part).
bool decodeUtf8(std::string_view bytes, bool strict, std::u16string& out);

// The lenient conversions, whole texts.
std::string utf16ToUtf8(std::u16string_view text);
std::u16string utf8ToUtf16(std::string_view text);

}  // namespace ov::sim
