/*
 * Converts a NUL-terminated wide string to UTF-16, splitting code points above U+FFFF into
 * surrogate pairs.
 */
#include "Utf16.h"

std::u16string utf16FromWide(const wchar_t *text) {
    std::u16string out;
    if (!text) return out;
    for (; *text; ++text) {
        auto cp = static_cast<unsigned long>(*text);
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        if (cp >= 0x10000) {
            // U+1F3A4 becomes 0xF3A4 here, giving 0xD83C then 0xDFA4.
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}
