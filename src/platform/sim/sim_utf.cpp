/*
 * Translates text between UTF-16 and UTF-8 one code point at a time: a decoding step reads a code
 * point from the input, and an append function writes it in the other form. Malformed input either
 * becomes U+FFFD or, in strict mode, ends the conversion with false. Output is appended, so
 * whatever the string already holds is kept.
 */
#include "platform/sim/sim_utf.h"

namespace ov::sim {

namespace {
constexpr char32_t kReplacement = 0xFFFD;

constexpr bool isHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool isLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
}  // namespace

// Does not validate c: callers pass neither surrogates nor values above U+10FFFF. U+20AC takes the
// three-byte branch and gives E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void appendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        // The offset above 0x10000 has 20 bits, ten for each half. U+1F600 leaves 0xF600, whose
        // halves 0x3D and 0x200 give D83D DE00.
        out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
}

bool encodeUtf8(std::u16string_view text, bool strict, std::string& out) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            // The increment consumes the low half, so the loop does not meet it again as an
            // unpaired surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(text[++i]) - 0xDC00);
        } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
            // Reached also by a high surrogate at the very end of the text or before an ordinary
            // unit; that following unit is then converted on its own.
            if (strict) return false;
            c = kReplacement;
        }
        appendUtf8(out, c);
    }
    return true;
}

bool decodeUtf8(std::string_view bytes, bool strict, std::u16string& out) {
    // Without the cast, bytes above 0x7F could be negative and the range tests below would fail.
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char lead = at(i);
        if (lead < 0x80) {
            out += static_cast<char16_t>(lead);
            ++i;
            continue;
        }
        // need stays 0 for bytes that cannot start a sequence: 80 to C1 and F5 to FF. Such a byte
        // is replaced alone.
        int need = 0;
        unsigned char low = 0x80, high = 0xBF;  // range of the first continuation byte
        char32_t c = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
            c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
            c = lead & 0x0F;
            // A smaller second byte would spell a value below U+0800, which has a shorter form;
            // the F0 case does the same for values below U+10000.
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;  // no encoded surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
            c = lead & 0x07;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
        }
        // Counts the lead and the continuation bytes accepted so far. The byte that breaks a
        // sequence is not counted and is read again as a new start: E2 82 41 gives one U+FFFD and
        // then "A".
        std::size_t used = 1;
        bool complete = need > 0;
        for (int k = 0; k < need; ++k) {
            const unsigned char lo = k == 0 ? low : 0x80, hi = k == 0 ? high : 0xBF;
            if (i + used >= bytes.size() || at(i + used) < lo || at(i + used) > hi) {
                complete = false;
                break;
            }
            c = (c << 6) | (at(i + used) & 0x3F);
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

std::string utf16ToUtf8(std::u16string_view text) {
    std::string out;
    encodeUtf8(text, false, out);
    return out;
}

std::u16string utf8ToUtf16(std::string_view text) {
    std::u16string out;
    decodeUtf8(text, false, out);
    return out;
}

}  // namespace ov::sim
