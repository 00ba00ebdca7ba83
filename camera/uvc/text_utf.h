// UTF-16 <-> UTF-8 conversions for names that cross the library boundary.
#pragma once

#include <string>

namespace vorkel {

// False for text with an unpaired surrogate: such a name has no UTF-8 form.
bool toUtf8(const std::u16string& text, std::string& out);

// False for a malformed UTF-8 sequence (bad byte, overlong form, surrogate,
// beyond U+10FFFF, cut short).
bool fromUtf8(const std::string& text, std::u16string& out);

// Lenient decoding for device texts: each malformed sequence becomes U+FFFD,
// so a name read from a device always compares the same way.
std::u16string utf8ToWide(const std::string& text);

} // namespace vorkel
