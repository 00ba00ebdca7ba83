/*
 * Converts text between UTF-16 and UTF-8. decodeOne reads one UTF-8 sequence and appendUtf16
 * writes one code point. fromUtf8 is strict: it stops at the first malformed sequence and returns
 * empty text. utf8ToWide instead writes U+FFFD for each malformed sequence and keeps going. toUtf8
 * pairs surrogates itself and rejects any surrogate that has no partner.
 */
#include "text_utf.h"

namespace vorkel {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void appendUtf16(std::u16string& out, char32_t c)
{
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        // Code points above U+FFFF become a surrogate pair; e.g. U+1F600 gives 0xF600 here, then
        // 0xD800+0x3D = D83D and 0xDC00+0x200 = DE00.
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}

// Decodes one sequence at text[i]. Returns the number of bytes it spans; on a
// malformed sequence c is kReplacement and the count covers the bytes that
// belonged to it (at least one).
size_t decodeOne(const std::string& text, size_t i, char32_t& c, bool& valid)
{
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    valid = true;
    if (lead < 0x80) {
        c = lead;
        return 1;
    }
    size_t length;
    char32_t value;
    // Only the second byte needs a narrower range: E0 80..9F would be overlong, ED A0..BF would
    // encode surrogates, F0 80..8F would be overlong and F4 90.. would exceed U+10FFFF.
    char32_t lower = 0x80, upper = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0) lower = 0xA0;      // overlong
        if (lead == 0xED) upper = 0x9F;      // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0) lower = 0x90;      // overlong
        if (lead == 0xF4) upper = 0x8F;      // beyond U+10FFFF
    } else {
        valid = false;
        c = kReplacement;
        return 1;
    }
    for (size_t k = 1; k < length; ++k) {
        // Running out of input counts as a malformed sequence, just like a bad continuation byte.
        unsigned char next = i + k < text.size() ? byte(i + k) : 0;
        unsigned char low = k == 1 ? lower : 0x80, high = k == 1 ? upper : 0xBF;
        if (i + k >= text.size() || next < low || next > high) {
            valid = false;
            c = kReplacement;
            // The count covers the lead and the good continuation bytes so far, so the offending
            // byte is read again as a new lead; e.g. "\xE2\x82A" gives one U+FFFD and then 'A'.
            return k;
        }
        value = (value << 6) | (next & 0x3F);
    }
    c = value;
    return length;
}

} // namespace

bool toUtf8(const std::u16string& text, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return false;
            // Recombines a pair, e.g. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
        // The output length follows the value: 1 byte below 0x80, 2 below 0x800 (U+00E9 gives C3
        // A9), 3 below 0x10000, otherwise 4.
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return true;
}

bool fromUtf8(const std::string& text, std::u16string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size();) {
        char32_t c;
        bool valid;
        i += decodeOne(text, i, c, valid);
        if (!valid) {
            // The partly converted text is dropped, so callers never see half a name.
            out.clear();
            return false;
        }
        appendUtf16(out, c);
    }
    return true;
}

std::u16string utf8ToWide(const std::string& text)
{
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        char32_t c;
        bool valid;
        i += decodeOne(text, i, c, valid);
        appendUtf16(out, c);
    }
    return out;
}

} // namespace vorkel
