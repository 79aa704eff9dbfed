#include "support/text.h"

namespace ov {

StringList splitString(const std::string& text, const std::string& separator) {
    (void)text;
    (void)separator;
    return {};
}

std::string wideToUtf8(const char16_t* text) {
    (void)text;
    return {};
}

WideString utf8ToWide(const char* text) {
    (void)text;
    return {};
}

WideString toUpperWide(const WideString& text) { return text; }

}  // namespace ov
