// Text conversions at the library's edges: hidapi gives wchar_t (UTF-32 on
// Linux), the library's callers use UTF-16.
#pragma once

#include <string>

// Code points that UTF-16 cannot carry become U+FFFD.
std::u16string utf16FromWide(const wchar_t *text);
