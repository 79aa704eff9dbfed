/*
 * Converts between UTF-16 and UTF-8 with the argument checks, size query and zero-on-failure
 * result of the two Win32 functions. Both directions take the same path: report the call to the
 * core, reject bad arguments, fix the input length, convert into a temporary string, then deliver
 * it. The caller's buffer is written only after the whole conversion has succeeded and is known to
 * fit.
 */
#include "platform/sim/sim_text.h"

#include <string>

namespace ov::sim {

using namespace platform;

namespace {

// The one flag accepted in each direction; it switches the codec to strict mode, where malformed
// input fails the call.
constexpr std::uint32_t kWcErrInvalidChars = 0x80;
constexpr std::uint32_t kMbErrInvalidChars = 0x08;
// Runs before the arguments are validated, because its text goes into core_.enter, so it must
// handle null itself and reads a negative length as zero-terminated.
std::string describeCounted(const char16_t* wide, int length) {
    if (!wide) return "null";
    std::size_t n = 0;
    if (length < 0)
        while (wide[n] != 0) ++n;
    else
        n = static_cast<std::size_t>(length);
    return utf16ToUtf8(std::u16string_view(wide, n));
}

std::string describeCounted(const char* bytes, int length) {
    if (!bytes) return "null";
    return length < 0 ? std::string(bytes) : std::string(bytes, static_cast<std::size_t>(length));
}

// With length -1 the text "ab" counts as 3 units; with length 2 it counts as 2.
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

// The size protocol of both conversions: an output size of 0 asks for the
// units needed; a buffer too small fails (ERROR_INSUFFICIENT_BUFFER).
template <typename Text, typename Unit>
int deliver(const Text& converted, Unit* out, int outSize) {
    const std::size_t needed = converted.size();
    if (outSize == 0) return static_cast<int>(needed);
    if (needed > static_cast<std::size_t>(outSize)) return 0;
    // No terminator is added. One appears in the output only when the input length included it.
    converted.copy(out, needed);
    return static_cast<int>(needed);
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
    // The pointer tests must precede inputLength, which reads the text up to its zero when the
    // length is -1.
    if (!wide || wideLength == 0 || wideLength < -1 || outSize < 0 || (outSize > 0 && !out)) return 0;

    std::string converted;
    if (!encodeUtf8(std::u16string_view(wide, inputLength(wide, wideLength)), (flags & kWcErrInvalidChars) != 0,
                    converted))
        return 0;
    return deliver(converted, out, outSize);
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
    if (!decodeUtf8(std::string_view(bytes, inputLength(bytes, length)), (flags & kMbErrInvalidChars) != 0,
                    converted))
        return 0;
    return deliver(converted, out, outSize);
}

}  // namespace ov::sim
