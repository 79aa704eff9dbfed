// Text utilities, and the text area of the platform layer. The conversion
// cases run against the simulated machine everywhere and, in the "text" Wine
// scenario, against the real Win32 functions: both must answer alike.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

#include "platform/sim/sim_machine.h"
#include "platform/system.h"
#include "support/text.h"
#include "wine_scenario.h"

using ov::WideString;
using ov::sim::ScopedMachine;
using ov::sim::SimMachine;

namespace {

// Turns bytes into spaced two-digit hex, so a failed comparison shows the exact bytes instead of
// unprintable text. The loop variable is unsigned char because a signed char of 0xC3 would reach
// the format as a negative int and print as FFFFFFC3, cut short by the buffer. Four characters
// hold two digits, the space and the terminator.
std::string hex(const std::string& bytes) {
    std::string out;
    char buf[4];
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    return out;
}

// The same for UTF-16 units, with four digits per unit, so a lone surrogate or an embedded zero
// stays visible in the failure message.
std::string hex(const WideString& units) {
    std::string out;
    char buf[6];
    for (char16_t u : units) {
        std::snprintf(buf, sizeof buf, "%04X ", static_cast<unsigned>(u));
        out += buf;
    }
    return out;
}

// ---- Conversion cases shared by the simulated and the real layer ----------

struct WideCase {
    // Printed when the row fails, since the hex alone does not say which rule broke.
    const char* name;
    std::vector<char16_t> input;  // without terminator
    std::string utf8;
};

// Encoding cases. The "range ends" row sits on the borders between encoded lengths: 0x007F takes
// one byte, 0x0080 and 0x07FF two, 0x0800 and 0xFFFF three. For the pair D83D DE00 the code point
// is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which gives F0 9F 98 80. An unpaired surrogate
// becomes U+FFFD, the bytes EF BF BD.
const std::vector<WideCase>& wideCases() {
    // Built on the first call and kept, so the returned reference stays valid. Where a literal is
    // split before a letter such as "A", the split ends the hex escape, which would otherwise take
    // the letter as a further digit.
    static const std::vector<WideCase> cases = {
        {"empty", {}, ""},
        {"ASCII", {u'a', u'b', u'c'}, "abc"},
        {"two-byte form", {0x0048, 0x00E9}, "\x48\xC3\xA9"},
        {"range ends", {0x007F, 0x0080, 0x07FF, 0x0800, 0xFFFF}, "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        {"surrogate pair", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {"highest pair", {0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF"},
        {"lone high surrogate", {0xD800}, "\xEF\xBF\xBD"},
        {"lone low surrogate", {0xDE00}, "\xEF\xBF\xBD"},
        {"high surrogate before a letter", {0xD800, u'A'}, "\xEF\xBF\xBD" "A"},
        {"pair in the wrong order", {0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    return cases;
}

struct Utf8Case {
    const char* name;
    std::string input;  // the bytes handed over, terminator added by the test
    std::vector<char16_t> wide;
};

// Decoding cases. A truncated E2 82 is one ill-formed piece and gives one U+FFFD, while C0 and F5
// can start no sequence, so they and the byte after them are replaced one by one. These are the
// cuts on which both layers must agree; the ones where they differ have their own test below.
const std::vector<Utf8Case>& utf8Cases() {
    static const std::vector<Utf8Case> cases = {
        {"empty", "", {}},
        {"ASCII", "abc", {u'a', u'b', u'c'}},
        {"two-byte form", "\x48\xC3\xA9", {0x0048, 0x00E9}},
        {"three-byte form", "\xE2\x82\xAC", {0x20AC}},
        {"four-byte form", "\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
        {"highest code point", "\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},
        {"lone FF", "\xFF", {0xFFFD}},
        {"lone continuation byte", "a\x80" "b", {u'a', 0xFFFD, u'b'}},
        {"text after an embedded zero is not converted", std::string("ab\0cd", 5), {u'a', u'b'}},
        {"truncated three-byte form", "\xE2\x82", {0xFFFD}},
        {"truncated before a letter", "\xE2\x82" "a", {0xFFFD, u'a'}},
        {"overlong form", "\xC0\x80", {0xFFFD, 0xFFFD}},
        {"lead F5", "\xF5\x80", {0xFFFD, 0xFFFD}},
    };
    return cases;
}

// Runs both tables through the library's conversion functions. They work on whichever platform
// system is installed, so the caller must install the one it wants to test first.
void expectConversions() {
    EXPECT_EQ(ov::wideToUtf8(nullptr), "");
    EXPECT_EQ(ov::utf8ToWide(nullptr), WideString());
    for (const WideCase& c : wideCases()) {
        // wideToUtf8 takes a pointer without a length, so the input is copied and given the zero
        // that ends it.
        std::vector<char16_t> terminated = c.input;
        terminated.push_back(0);
        EXPECT_EQ(hex(ov::wideToUtf8(terminated.data())), hex(c.utf8)) << c.name;
    }
    for (const Utf8Case& c : utf8Cases()) {
        const WideString expected(c.wide.begin(), c.wide.end());
        // c_str() supplies the terminator, and it also hides what follows an embedded zero: the
        // five bytes "ab", zero, "cd" are read as "ab".
        EXPECT_EQ(hex(ov::utf8ToWide(c.input.c_str())), hex(expected)) << c.name;
    }
}

// The layer's own answers: the size protocol, explicit and terminated
// lengths, strict flags and refused arguments.
constexpr std::uint32_t kWcErrInvalidChars = 0x80;
// The decoding flag has a different bit from the encoding one, so the two must not be swapped.
constexpr std::uint32_t kMbErrInvalidChars = 0x08;

// Calls the installed layer directly instead of through the library functions, because these
// return only text and would hide sizes, zero results and flags. A null buffer with size 0 asks
// for the size needed; a length of -1 means the input runs to its terminator, which is then
// counted too.
void expectLayerAnswers() {
    ov::platform::TextApi& api = *ov::platform::system().text;
    const std::uint32_t utf8 = ov::platform::kCpUtf8;
    // H takes one byte and U+00E9 two, so the size is 3 with an explicit length of 2, and 4 when
    // the terminator is included.
    const char16_t hello[] = {u'H', 0x00E9, 0};
    char out[16];

    EXPECT_EQ(api.wideCharToMultiByte(utf8, 0, hello, 2, nullptr, 0, nullptr, nullptr), 3) << "size of H, e-acute";
    EXPECT_EQ(api.wideCharToMultiByte(utf8, 0, hello, -1, nullptr, 0, nullptr, nullptr), 4) << "terminator counted";
    // The filler makes an overrun visible: after a three-byte conversion the fourth byte must
    // still be x.
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(api.wideCharToMultiByte(utf8, 0, hello, 2, out, 3, nullptr, nullptr), 3);
    EXPECT_EQ(std::string(out, 4), "H\xC3\xA9x") << "nothing written past the converted bytes";
    EXPECT_EQ(api.wideCharToMultiByte(utf8, 0, hello, 2, out, 2, nullptr, nullptr), 0) << "buffer too small";
    EXPECT_EQ(api.wideCharToMultiByte(utf8, 0, hello, 0, nullptr, 0, nullptr, nullptr), 0) << "length 0";
    EXPECT_EQ(api.wideCharToMultiByte(utf8, 0, nullptr, 2, nullptr, 0, nullptr, nullptr), 0) << "no input";
    // With length 1 the terminator stays out of the count, so the 3 expected below is the
    // replacement character alone.
    const char16_t lone[] = {0xD800, 0};
    EXPECT_EQ(api.wideCharToMultiByte(utf8, 0, lone, 1, nullptr, 0, nullptr, nullptr), 3);
    EXPECT_EQ(api.wideCharToMultiByte(utf8, kWcErrInvalidChars, lone, 1, nullptr, 0, nullptr, nullptr), 0)
        << "strict conversion refuses a lone surrogate";

    char16_t wide[8];
    EXPECT_EQ(api.multiByteToWideChar(utf8, 0, "H\xC3\xA9", -1, nullptr, 0), 3) << "units with terminator";
    EXPECT_EQ(api.multiByteToWideChar(utf8, 0, "H\xC3\xA9", 3, nullptr, 0), 2) << "explicit length";
    // As above, but with a terminated input: H, U+00E9 and the zero fill three units, and the
    // fourth must keep its x.
    std::fill(std::begin(wide), std::end(wide), u'x');
    EXPECT_EQ(api.multiByteToWideChar(utf8, 0, "H\xC3\xA9", -1, wide, 3), 3);
    EXPECT_EQ(hex(WideString(wide, 4)), hex(WideString({u'H', 0x00E9, 0, u'x'})));
    EXPECT_EQ(api.multiByteToWideChar(utf8, 0, "H\xC3\xA9", -1, wide, 2), 0) << "buffer too small";
    EXPECT_EQ(api.multiByteToWideChar(utf8, 0, "abc", 0, nullptr, 0), 0) << "length 0";
    EXPECT_EQ(api.multiByteToWideChar(utf8, 0, nullptr, -1, nullptr, 0), 0) << "no input";
    // One replacement character plus the terminator, as the length is -1.
    EXPECT_EQ(api.multiByteToWideChar(utf8, 0, "\xFF", -1, nullptr, 0), 2);
    EXPECT_EQ(api.multiByteToWideChar(utf8, kMbErrInvalidChars, "\xFF", -1, nullptr, 0), 0)
        << "strict conversion refuses a malformed byte";
}

// Compares toUpperWide with towupper for every UTF-16 unit, surrogates included, one unit per
// string.
void expectUpperCaseLikeTheCLocale() {
    // The library never changes the locale, so towupper runs in "C" here.
    for (std::uint32_t u = 0; u <= 0xFFFF; ++u) {
        const WideString one(1, static_cast<char16_t>(u));
        const WideString upper = ov::toUpperWide(one);
        // Guards the index below; an ASSERT also leaves at the first mismatch instead of reporting
        // thousands.
        ASSERT_EQ(upper.size(), 1u);
        ASSERT_EQ(static_cast<std::uint32_t>(upper[0]), static_cast<std::uint32_t>(std::towupper(static_cast<wint_t>(u))))
            << "unit " << std::hex << u;
    }
}

}  // namespace

// ---- splitString and toUpperWide: no platform call ------------------------

TEST(Text, SplitStringGivesTheNonEmptyPiecesInOrder) {
    using ov::StringList;
    // Separators are matched from left to right without overlap, so "a:::b" cut at "::" leaves
    // ":b". The row with zeros builds its strings with explicit lengths, because a plain "\0"
    // literal would become an empty string.
    struct Case {
        std::string text, separator;
        StringList pieces;
    } cases[] = {
        {"", "\\", {}},
        {"\\", "\\", {}},
        {"\\\\\\", "\\", {}},
        {"abc", "\\", {"abc"}},
        {"\\a\\\\b\\", "\\", {"a", "b"}},
        {"DISPLAY\\ABC1234\\5&1&0&UID1", "\\", {"DISPLAY", "ABC1234", "5&1&0&UID1"}},
        {"a::b", "::", {"a", "b"}},
        {"a:::b", "::", {"a", ":b"}},
        {"::::", "::", {}},
        {"a:b", "::", {"a:b"}},
        {"xAx", "a", {"xAx"}},  // byte for byte, case counts
        {std::string("a\0b", 3), std::string("\0", 1), {"a", "b"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ov::splitString(c.text, c.separator), c.pieces) << "[" << c.text << "]";
    // Outside the contract, but it must end.
    EXPECT_EQ(ov::splitString("abc", ""), StringList{"abc"});
}

TEST(Text, ToUpperWideChangesOnlyTheLettersAToZ) {
    const std::u16string name = u"profile_\u00e9.icm";
    EXPECT_EQ(ov::toUpperWide(name), u"PROFILE_\u00e9.ICM");
    EXPECT_EQ(ov::toUpperWide(u""), u"");
    // The first four units are the direct neighbours of A to Z and a to z, which catch a range
    // check that is off by one.
    const WideString mixed = {u'@', u'[', u'`', u'{', 0x00FF, 0xD83D, 0xDE00, 0x0101};
    EXPECT_EQ(ov::toUpperWide(mixed), mixed);
    const WideString withZero = {u'a', 0, u'b'};
    EXPECT_EQ(ov::toUpperWide(withZero), (WideString{u'A', 0, u'B'})) << "same length, zero kept";
    expectUpperCaseLikeTheCLocale();
}

// ---- Against the simulated machine ----------------------------------------

TEST(Text, ConversionsOnTheSimulatedMachine) {
    SimMachine m;
    ScopedMachine use(m);
    expectConversions();
    expectLayerAnswers();
    // The conversions must leave no handle open on the machine.
    EXPECT_EQ(m.core.totalOpen(), 0u);
}

// How a malformed sequence is cut into replaced pieces is not fixed by the
// library's contract, and Wine cuts these two differently from the Unicode
// standard's recommendation (one U+FFFD per maximal ill-formed subpart),
// which the simulated machine follows.
TEST(Text, SimulatedMalformedUtf8IsReplacedByMaximalSubparts) {
    SimMachine m;
    ScopedMachine use(m);
    // After ED only 80 to 9F may follow, and after F4 only 80 to 8F. The lead byte is therefore
    // replaced alone, and the bytes behind it one by one: three and four replacements.
    struct Case {
        const char* name;
        std::string input;
        WideString wide;
    } cases[] = {
        {"encoded surrogate", "\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
    };
    for (const Case& c : cases) EXPECT_EQ(hex(ov::utf8ToWide(c.input.c_str())), hex(c.wide)) << c.name;
}

TEST(Text, ConversionsAskForTheSizeThenConvert) {
    SimMachine m;
    ScopedMachine use(m);
    const char16_t hello[] = {u'H', 0x00E9, 0};
    EXPECT_EQ(ov::wideToUtf8(hello), "H\xC3\xA9");
    EXPECT_EQ(ov::utf8ToWide("H\xC3\xA9"), (WideString{u'H', 0x00E9}));
    // In the journal wideToUtf8 passes the length 2 without terminator and then a buffer of the 3
    // bytes it was told. utf8ToWide passes -1, so its size of 3 includes the terminator, which
    // must not appear in the two-unit result.
    const auto journal = m.core.journal();
    ASSERT_EQ(journal.size(), 4u);
    EXPECT_EQ(journal[0].name, "WideCharToMultiByte");
    EXPECT_EQ(journal[0].args, "65001, 0, H\xC3\xA9, 2, null, 0, null, null");
    EXPECT_EQ(journal[1].name, "WideCharToMultiByte");
    EXPECT_EQ(journal[1].args, "65001, 0, H\xC3\xA9, 2, ptr, 3, null, null");
    EXPECT_EQ(journal[2].name, "MultiByteToWideChar");
    EXPECT_EQ(journal[2].args, "65001, 0, H\xC3\xA9, -1, null, 0");
    EXPECT_EQ(journal[3].name, "MultiByteToWideChar");
    EXPECT_EQ(journal[3].args, "65001, 0, H\xC3\xA9, -1, ptr, 3");

    m.core.clearJournal();
    EXPECT_EQ(ov::wideToUtf8(u""), "");
    EXPECT_TRUE(m.core.journal().empty()) << "the empty text needs no conversion";
}

TEST(Text, AFailingConversionGivesTheEmptyText) {
    SimMachine m;
    ScopedMachine use(m);
    const char16_t hello[] = {u'H', u'i', 0};
    // Call 1 is the size query and call 2 the conversion itself; a failure of either must give
    // empty text, not a half-filled buffer.
    for (std::size_t n : {1u, 2u}) {
        m.core.failNth("WideCharToMultiByte", n);
        EXPECT_EQ(ov::wideToUtf8(hello), "") << "call " << n << " fails";
        m.core.failNth("MultiByteToWideChar", n);
        EXPECT_EQ(ov::utf8ToWide("Hi"), WideString()) << "call " << n << " fails";
        m.core.clearFaults();
    }
    // With the faults cleared the same text converts again, so a failure has no lasting effect.
    EXPECT_EQ(ov::wideToUtf8(hello), "Hi");
}

// ---- Against the real Win32 layer (Wine scenario "text") -------------------

#ifdef _WIN32
namespace {

// Installs the default system for the lifetime of the object and puts the earlier one back
// afterwards, also when a test returns early.
class UseDefaultSystem {
public:
    // The earlier system is saved in the initialiser list, before the body replaces it.
    UseDefaultSystem() : previous_(&ov::platform::system()) { ov::platform::installSystem(&ov::platform::defaultSystem()); }
    ~UseDefaultSystem() { ov::platform::installSystem(previous_); }

private:
    const ov::platform::System* previous_;
};

}  // namespace

TEST(TextWin32, ConversionsOnTheRealLayerMatchTheSimulatedOnes) {
    if (!inScenario("text")) GTEST_SKIP() << "runs in the Wine scenario \"text\"";
    // Needs a name: an unnamed temporary would be destroyed at the end of this statement, and the
    // checks would run on the earlier system.
    UseDefaultSystem real;
    expectConversions();
    expectLayerAnswers();
}
#endif
