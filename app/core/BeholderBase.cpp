/*
 * Builds the default presets, with pans spread around centre direction 3 and tilt and zoom 0, and
 * turns the libraries' NUL-separated name lists into CR LF lines.
 */
#include "BeholderBase.h"

int32_t DefaultPan(int index)
{
    static constexpr int32_t pans[kDirectionCount] = {-70, -40, -20, 0, 20, 40, 70};
    return index >= 0 && index < kDirectionCount ? pans[index] : 0;
}

void InitPtzPoint(TPtzPoint &point)
{
    point = TPtzPoint{};
}

void DefaultPtzDirections(TPtzDirections7 &presets)
{
    for (int i = 0; i < kDirectionCount; ++i) {
        InitPtzPoint(presets[i]);
        presets[i].p = DefaultPan(i);
    }
}

TPtzDirections7 DefaultPtzDirections()
{
    TPtzDirections7 presets;
    DefaultPtzDirections(presets);
    return presets;
}

QString DeviceListToLines(const char16_t *list)
{
    QString lines;
    if (!list)
        return lines;
    // An empty name, that is two NULs in a row, ends the loop: "A\0BC\0\0" gives "A\r\nBC\r\n".
    for (const char16_t *name = list; *name; ) {
        const char16_t *end = name;
        while (*end)
            ++end;
        lines += QString::fromUtf16(name, end - name);
        lines += QStringLiteral("\r\n");
        name = end + 1;
    }
    return lines;
}
