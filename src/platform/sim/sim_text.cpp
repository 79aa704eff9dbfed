#include "platform/sim/sim_text.h"

#include <string>

namespace ov::sim {

using namespace platform;

namespace {

constexpr std::uint32_t kWcErrInvalidChars = 0x80;
constexpr std::uint32_t kMbErrInvalidChars = 0x08;
constexpr char32_t kReplacement = 0xFFFD;

void appendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
}

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD, or fails the whole
// conversion when strict.
bool encodeUtf8(const char16_t* wide, std::size_t count, bool strict, std::string& out) {
    for (std::size_t i = 0; i < count; ++i) {
        char32_t c = wide[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(wide[i + 1]) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            if (strict) return false;
            c = kReplacement;
        }
        appendUtf8(out, c);
    }
    return true;
}

// UTF-8 to UTF-16. Each maximal ill-formed subpart (a lead byte with the
// continuation bytes that still fit it) becomes one U+FFFD, as the Unicode
// standard recommends; when strict, any of them fails the conversion.
bool decodeUtf8(const unsigned char* s, std::size_t count, bool strict, std::u16string& out) {
    std::size_t i = 0;
    while (i < count) {
        const unsigned char lead = s[i];
        if (lead < 0x80) {
            out += static_cast<char16_t>(lead);
            ++i;
            continue;
        }
        int need = 0;
        unsigned char low = 0x80, high = 0xBF;  // range of the first continuation byte
        char32_t c = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
            c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
            c = lead & 0x0F;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;  // no encoded surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
            c = lead & 0x07;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
        }
        std::size_t used = 1;
        bool complete = need > 0;
        for (int k = 0; k < need; ++k) {
            const unsigned char lo = k == 0 ? low : 0x80, hi = k == 0 ? high : 0xBF;
            if (i + used >= count || s[i + used] < lo || s[i + used] > hi) {
                complete = false;
                break;
            }
            c = (c << 6) | (s[i + used] & 0x3F);
            ++used;
        }
        if (!complete) {
            if (strict) return false;
            c = kReplacement;
        }
        appendUtf16(out, c);
        i += used;
    }
    return true;
}

std::string describeCounted(const char16_t* wide, int length) {
    if (!wide) return "null";
    std::size_t n = 0;
    if (length < 0)
        while (wide[n] != 0) ++n;
    else
        n = static_cast<std::size_t>(length);
    std::string text;
    encodeUtf8(wide, n, false, text);
    return text;
}

std::string describeCounted(const char* bytes, int length) {
    if (!bytes) return "null";
    return length < 0 ? std::string(bytes) : std::string(bytes, static_cast<std::size_t>(length));
}

std::size_t inputLength(const char16_t* wide, int length) {
    if (length >= 0) return static_cast<std::size_t>(length);
    std::size_t n = 0;
    while (wide[n] != 0) ++n;
    return n + 1;  // the terminator is converted too
}

std::size_t inputLength(const char* bytes, int length) {
    if (length >= 0) return static_cast<std::size_t>(length);
    std::size_t n = 0;
    while (bytes[n] != 0) ++n;
    return n + 1;
}

}  // namespace

int SimText::wideCharToMultiByte(std::uint32_t codePage, std::uint32_t flags, const char16_t* wide, int wideLength, char* out, int outSize, const char* defaultChar, int* usedDefaultChar) {
    if (core_.enter("WideCharToMultiByte",
                    joinArgs({describeNumber(codePage), describeNumber(flags), describeCounted(wide, wideLength),
                              describeNumber(wideLength), describe(static_cast<const void*>(out)),
                              describeNumber(outSize), describe(static_cast<const void*>(defaultChar)),
                              describe(static_cast<const void*>(usedDefaultChar))})))
        return 0;
    if (codePage != kCpUtf8 || (flags & ~kWcErrInvalidChars) != 0 || defaultChar || usedDefaultChar) return 0;
    if (!wide || wideLength == 0 || wideLength < -1 || outSize < 0 || (outSize > 0 && !out)) return 0;

    std::string converted;
    if (!encodeUtf8(wide, inputLength(wide, wideLength), (flags & kWcErrInvalidChars) != 0, converted)) return 0;
    const std::size_t needed = converted.size();
    if (outSize == 0) return static_cast<int>(needed);
    if (needed > static_cast<std::size_t>(outSize)) return 0;  // ERROR_INSUFFICIENT_BUFFER
    converted.copy(out, needed);
    return static_cast<int>(needed);
}

int SimText::multiByteToWideChar(std::uint32_t codePage, std::uint32_t flags, const char* bytes, int length, char16_t* out, int outSize) {
    if (core_.enter("MultiByteToWideChar",
                    joinArgs({describeNumber(codePage), describeNumber(flags), describeCounted(bytes, length),
                              describeNumber(length), describe(static_cast<const void*>(out)),
                              describeNumber(outSize)})))
        return 0;
    if (codePage != kCpUtf8 || (flags & ~kMbErrInvalidChars) != 0) return 0;
    if (!bytes || length == 0 || length < -1 || outSize < 0 || (outSize > 0 && !out)) return 0;

    std::u16string converted;
    if (!decodeUtf8(reinterpret_cast<const unsigned char*>(bytes), inputLength(bytes, length),
                    (flags & kMbErrInvalidChars) != 0, converted))
        return 0;
    const std::size_t needed = converted.size();
    if (outSize == 0) return static_cast<int>(needed);
    if (needed > static_cast<std::size_t>(outSize)) return 0;
    converted.copy(out, needed);
    return static_cast<int>(needed);
}

}  // namespace ov::sim
