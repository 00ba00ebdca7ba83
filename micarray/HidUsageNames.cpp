/*
 * Looks up readable names by a linear search of the two built-in tables, falling back to fixed
 * names for ids that no row matches.
 */
#include "HidUsageNames.h"

std::string usagePageName(const uint16_t &page)
{
    for (const UsagePageEntry &row : usagePageTable()) {
        if (row.page == page)
            return row.name;
    }
    return page >= 0xFF00 ? "Vendor-defined" : "Unknown Usage page";
}

std::string usageName(const uint16_t &page, const uint16_t &usage)
{
    for (const UsageEntry &row : usageTable()) {
        if (row.page == page && row.usage == usage)
            return row.name;
    }
    return "Unknown Usage";
}
