// Readable names of HID usage pages and usages, for people who read reports.
// Two constant tables, built in; the lookups keep no state, so any thread may
// call them at any time.
#pragma once

#include <cstdint>
#include <span>
#include <string>

struct UsagePageEntry {
    uint16_t page;
    const char *name;
};

struct UsageEntry {
    uint16_t page;
    uint16_t usage;
    const char *name;
};

// The name of the first row of the page; "Vendor-defined" for another page in
// 0xFF00 to 0xFFFF, "Unknown Usage page" for any other page.
std::string usagePageName(const uint16_t &page);

// The name of the first row with this page and usage, else "Unknown Usage"
// (vendor pages included).
std::string usageName(const uint16_t &page, const uint16_t &usage);

// The rows of the two tables, in order.
std::span<const UsagePageEntry> usagePageTable();
std::span<const UsageEntry> usageTable();
