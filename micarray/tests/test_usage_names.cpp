// The usage-name tables: their shape (pages, row counts, usages, order), the
// lookups' fallbacks, and sample names from each published page.
#include "HidUsageNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// One page's expected block in usageTable(): its page number, its row count and the usages its
// rows carry, in order. For 0x0001 the ranges hold 9 + 13 + 7 + 14 + 4 = 47 usages, equal to its
// row count, so the ranges name every row.
struct PageShape {
    uint16_t page;
    // Counted even when ranges is empty. The counts of all shapes must add up to the table's size.
    size_t rows;
    // Usages the page holds, as inclusive ranges; empty: not checked here.
    std::vector<std::pair<uint16_t, uint16_t>> ranges;
};

// Page order of the usage table, with each page's row count and usages.
const std::vector<PageShape> kShapes = {
    {0x0001, 47, {{0x00, 0x08}, {0x30, 0x3C}, {0x40, 0x46}, {0x80, 0x8D}, {0x90, 0x93}}},
    {0x0002, 53, {{0x00, 0x0C}, {0x20, 0x26}, {0xB0, 0xD0}}},
    {0x0003, 13, {{0x00, 0x0A}, {0x20, 0x21}}},
    {0x0004, 35, {{0x00, 0x04}, {0x30, 0x39}, {0x50, 0x63}}},
    {0x0005, 29, {{0x00, 0x03}, {0x20, 0x37}, {0x39, 0x39}}},
    {0x0007, 173, {{0x00, 0xA4}, {0xE0, 0xE7}}},
    {0x0008, 78, {{0x00, 0x4D}}},
    {0x0009, 1, {{0x00, 0x00}}},
    {0x000A, 1, {{0x00, 0x00}}},
    {0x000B, 63, {{0x00, 0x07}, {0x20, 0x30}, {0x50, 0x53}, {0x70, 0x74}, {0x90, 0x9C}, {0xB0, 0xBF}}},
    {0x000C, 225, {{0x00, 0x03}, {0x20, 0x22}, {0x30, 0x36}, {0x40, 0x48}, {0x60, 0x66},
                   {0x80, 0x9E}, {0xA0, 0xA4}, {0xB0, 0xCB}, {0xE0, 0xEA}, {0xF0, 0xF5},
                   {0x100, 0x108}, {0x150, 0x155}, {0x160, 0x16A}, {0x170, 0x174},
                   {0x180, 0x1A5}, {0x200, 0x209}, {0x21A, 0x23C}}},
    {0x000D, 40, {{0x00, 0x0D}, {0x20, 0x22}, {0x30, 0x46}}},
    {0x0014, 36, {{0x00, 0x01}, {0x20, 0x41}}},
    {0x0080, 13, {{0x00, 0x0C}}},
    {0x0081, 1, {{0x00, 0x00}}},
    {0x0082, 35, {{0x10, 0x10}, {0x12, 0x12}, {0x16, 0x16}, {0x18, 0x18}, {0x1A, 0x1A},
                  {0x1C, 0x1C}, {0x20, 0x20}, {0x22, 0x22}, {0x24, 0x24}, {0x26, 0x26},
                  {0x28, 0x28}, {0x2A, 0x2A}, {0x2C, 0x2C}, {0x30, 0x30}, {0x32, 0x32},
                  {0x34, 0x34}, {0x36, 0x36}, {0x38, 0x38}, {0x3A, 0x3A}, {0x3C, 0x3C},
                  {0x40, 0x40}, {0x42, 0x42}, {0x44, 0x44}, {0x46, 0x46}, {0x48, 0x48},
                  {0x4A, 0x4A}, {0x4C, 0x4C}, {0x56, 0x56}, {0x58, 0x58}, {0x5E, 0x5E},
                  {0x60, 0x60}, {0x62, 0x62}, {0x6C, 0x6C}, {0x6E, 0x6E}, {0x70, 0x70}}},
    {0x0083, 3, {{0x00, 0x02}}},
    {0x0084, 72, {{0x00, 0x05}, {0x10, 0x25}, {0x30, 0x37}, {0x40, 0x47}, {0x50, 0x59}, {0x60, 0x71}}},
    {0x0085, 89, {{0x00, 0x09}, {0x10, 0x1A}, {0x28, 0x2F}, {0x40, 0x4B}, {0x60, 0x6B},
                  {0x80, 0x8E}, {0xC0, 0xC2}, {0xD0, 0xDD}, {0xF0, 0xF3}}},
    {0xFF00, 2, {{0xE9, 0xEA}}},
    {0xFF84, 72, {}},
    {0xFF85, 89, {}},
    {0xFF99, 42, {}},
};

// Picks one page's rows out of the whole table, keeping table order. A page with no rows gives an
// empty vector.
std::vector<UsageEntry> rowsOf(uint16_t page)
{
    std::vector<UsageEntry> rows;
    for (const UsageEntry &row : usageTable()) {
        if (row.page == page)
            rows.push_back(row);
    }
    return rows;
}

TEST(UsageNames, PageTableHoldsItsPagesInOrder)
{
    // This list is checked apart from the usage table and differs from kShapes. It names pages
    // such as 0x000F and 0x0091 that have no usage rows, and leaves out 0xFF00, which has rows but
    // takes its name from the vendor-defined fallback.
    const std::vector<uint16_t> pages = {
        0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0007, 0x0008, 0x0009, 0x000A, 0x000B,
        0x000C, 0x000D, 0x000F, 0x0010, 0x0014, 0x0080, 0x0081, 0x0082, 0x0083, 0x0084,
        0x0085, 0x008C, 0x008D, 0x0090, 0x0091, 0xFF84, 0xFF85, 0xFF99};
    std::vector<uint16_t> got;
    for (const UsagePageEntry &row : usagePageTable())
        got.push_back(row.page);
    // Comparing whole vectors checks which pages appear, how many, and their order in one step.
    EXPECT_EQ(got, pages);
}

// Groups by page in the given order, each page's count and usages as given,
// ascending within a page except on 0xFF99.
TEST(UsageNames, UsageTableShape)
{
    const auto table = usageTable();
    // 1212 is the full row count. The second check ties kShapes to it, so a page that gains or
    // loses rows without its shape changing fails here.
    EXPECT_EQ(table.size(), 1212u);

    size_t total = 0;
    for (const PageShape &shape : kShapes)
        total += shape.rows;
    EXPECT_EQ(total, 1212u);

    // at is the index where the current page's block begins. Pages are walked in kShapes order, so
    // a row of a page placed elsewhere fails the page check.
    size_t at = 0;
    for (const PageShape &shape : kShapes) {
        SCOPED_TRACE(testing::Message() << "page 0x" << std::hex << shape.page);
        // ASSERT rather than EXPECT, because a block running past the end would index out of
        // range.
        ASSERT_LE(at + shape.rows, table.size());
        std::vector<uint16_t> usages;
        for (size_t i = at; i < at + shape.rows; ++i) {
            EXPECT_EQ(table[i].page, shape.page) << "row " << i;
            usages.push_back(table[i].usage);
        }
        at += shape.rows;
        // Pages without ranges have only their page and row count checked.
        if (shape.ranges.empty())
            continue;
        std::vector<uint16_t> expected;
        // Expanding the ranges in order makes the comparison also require ascending usages within
        // a page. The unsigned counter keeps u <= last from wrapping if last were 0xFFFF.
        for (const auto &[first, last] : shape.ranges) {
            for (unsigned u = first; u <= last; ++u)
                expected.push_back(static_cast<uint16_t>(u));
        }
        EXPECT_EQ(usages, expected);
    }
    // With the per-block bound check, this proves the shapes cover the table exactly, with no rows
    // left over.
    EXPECT_EQ(at, table.size());
}

TEST(UsageNames, NoPageAndUsageTwiceAndEveryNameIsPrintableAscii)
{
    std::set<std::pair<uint16_t, uint16_t>> seen;
    for (const UsageEntry &row : usageTable()) {
        // insert returns false in .second when the pair is already in the set.
        EXPECT_TRUE(seen.insert({row.page, row.usage}).second)
            << std::hex << row.page << ":" << row.usage << " occurs twice";
        const std::string name = row.name;
        EXPECT_FALSE(name.empty());
        // Accepts 0x20 through 0x7E; a tab, newline or any byte of 0x80 or above fails.
        EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7F; }))
            << name;
    }
    for (const UsagePageEntry &row : usagePageTable())
        EXPECT_FALSE(std::string(row.name).empty());
}

TEST(UsageNames, ApcPagesRepeatThePowerPagesRowForRow)
{
    // Each copy page is compared with its original by position, so usages, names and their order
    // must all match.
    for (const auto &[copy, original] : {std::pair<uint16_t, uint16_t>{0xFF84, 0x0084}, {0xFF85, 0x0085}}) {
        const auto copies = rowsOf(copy);
        const auto originals = rowsOf(original);
        ASSERT_EQ(copies.size(), originals.size());
        for (size_t i = 0; i < copies.size(); ++i) {
            EXPECT_EQ(copies[i].usage, originals[i].usage) << "row " << i;
            EXPECT_STREQ(copies[i].name, originals[i].name) << "row " << i;
            // Checks the lookup function as well as the raw rows.
            EXPECT_EQ(usageName(copy, copies[i].usage), usageName(original, originals[i].usage));
        }
    }
    // Every usage the power pages could name (all below 0x100), and some they
    // do not, reads the same on both pages.
    std::vector<uint16_t> usages = {0x0100, 0x7FFF, 0xFFFF};
    // Adds all 256 one-byte usages to the three larger ones, so the "not found" text must match
    // too.
    for (unsigned u = 0; u < 0x100; ++u)
        usages.push_back(static_cast<uint16_t>(u));
    for (const uint16_t usage : usages) {
        const unsigned u = usage;
        // ASSERT stops at the first difference instead of reporting up to 259 of them.
        ASSERT_EQ(usageName(0xFF84, usage), usageName(0x0084, usage)) << u;
        ASSERT_EQ(usageName(0xFF85, usage), usageName(0x0085, usage)) << u;
    }
}

TEST(UsageNames, PageNamesAndFallbacks)
{
    // Listed pages give their own names. Unlisted pages below 0xFF00 give the unknown-page text,
    // and unlisted pages from 0xFF00 up give the vendor text, as 0xFF00, 0xFF83 and 0xFFFF show.
    const std::vector<std::pair<uint16_t, std::string>> cases = {
        {0x0001, "Generic Desktop"},
        {0x0014, "Alphnumeric Display"},
        {0x0084, "Power Device"},
        {0xFF84, "__APC_Power Device"},
        {0xFF85, "__APC_Battery System"},
        {0xFF99, "Microsoft UC"},
        {0x0000, "Unknown Usage page"},
        {0x0006, "Unknown Usage page"},
        {0x0092, "Unknown Usage page"},
        {0xFEFF, "Unknown Usage page"},
        {0xFF00, "Vendor-defined"},
        {0xFF83, "Vendor-defined"},
        {0xFFFF, "Vendor-defined"},
    };
    for (const auto &[page, name] : cases)
        EXPECT_EQ(usagePageName(page), name) << std::hex << page;
}

TEST(UsageNames, UsageNames)
{
    struct Case {
        uint16_t page;
        uint16_t usage;
        const char *name;
    };
    // Mixes named rows with misses. A usage absent from its page, any usage on a page with no rows
    // (0x000F), on a page missing from the page table (0x0006) or on an unlisted vendor page
    // (0xFF01) reads "Unknown Usage". A row that is itself named "Reserved" returns that name.
    const std::vector<Case> cases = {
        {0x0001, 0x0002, "Mouse"},
        {0x0001, 0x0003, "Reserved"},
        {0x0001, 0x0005, "Game Pad"},
        {0x0001, 0x0039, "Hat switch"},
        {0x0001, 0x0046, "Vno"},
        {0x0001, 0x0093, "D-pad Left"},
        {0x0001, 0x003D, "Unknown Usage"},
        {0x0002, 0x0009, "Airplane Simulation Device"},
        {0x0002, 0x00C1, "Weapons Arm"},
        {0x0002, 0x00D0, "Rear Brake"},
        {0x0003, 0x0000, "Unidentified"},
        {0x0003, 0x0021, "Display Enable"},
        {0x0004, 0x0037, "Stick Tempo"},
        {0x0004, 0x0063, "9 Wood"},
        {0x0005, 0x0022, "Pitch Forward/Backward"},
        {0x0005, 0x0039, "Gamepad Trigger"},
        {0x0005, 0x0038, "Unknown Usage"},
        {0x0007, 0x0000, "Reserved (no event indicated)"},
        {0x0007, 0x0004, "Keyboard a and A"},
        {0x0007, 0x0034, "Keyboard ' and \""},
        {0x0007, 0x005E, "Keypad 6 and Right Arrow"},
        {0x0007, 0x00A4, "Keyboard ExSel"},
        {0x0007, 0x00E7, "Keyboard Right GUI"},
        {0x0007, 0x00A5, "Unknown Usage"},
        {0x0008, 0x0001, "Num Lock"},
        {0x0008, 0x0047, "Usage Indicator Color"},
        {0x0008, 0x004D, "External Power Connected"},
        {0x0009, 0x0000, "No Button Pressed"},
        {0x0009, 0x0001, "Unknown Usage"},
        {0x000A, 0x0000, "Unused"},
        {0x000A, 0x0001, "Unknown Usage"},
        {0x000B, 0x0020, "Hook Switch"},
        {0x000B, 0x002F, "Phone Mute"},
        {0x000B, 0x0098, "Reorder Tone"},
        {0x000B, 0x00B2, "Phone Key 2"},
        {0x000C, 0x00CD, "Unknown Usage"},
        {0x000C, 0x00E2, "Mute"},
        {0x000C, 0x00E9, "Volume Increment"},
        {0x000C, 0x0182, "AL Programmable Button Configuration"},
        {0x000C, 0x022A, "AC Bookmarks"},
        {0x000C, 0x023C, "AC Format"},
        {0x000D, 0x0022, "Finger"},
        {0x000D, 0x0042, "Tip Switch"},
        {0x0014, 0x0001, "Alphanumeric Display"},
        {0x0014, 0x0032, "Cursor Position Report"},
        {0x0014, 0x0041, "Unicode Character Set"},
        {0x0080, 0x0007, "Polarity Horz Synch"},
        {0x0081, 0x0000, "unassigned"},
        {0x0082, 0x0070, "Video Black Level Blue"},
        {0x0082, 0x0011, "Unknown Usage"},
        {0x0083, 0x0002, "Degauss"},
        {0x0084, 0x0002, "PresentStatus"},
        {0x0084, 0x006B, "SwitchOn/Off"},
        {0x0085, 0x0087, "iManufacturerName"},
        {0x0085, 0x00DC, "MasterMode"},
        {0xFF84, 0x0024, "PowerSummary"},
        {0xFF85, 0x0066, "RemainingCapacity"},
        {0xFF00, 0x00E9, "Base Up"},
        {0xFF00, 0x00EA, "Base Down"},
        {0xFF00, 0x0001, "Unknown Usage"},
        {0xFF01, 0x00E9, "Unknown Usage"},
        {0xFF99, 0x0001, "UC display"},
        {0xFF99, 0xFF1E, "Display Refresh2"},
        {0xFF99, 0xFF2C, "Display data"},
        {0x000F, 0x0001, "Unknown Usage"},
        {0x0006, 0x0000, "Unknown Usage"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(usageName(c.page, c.usage), c.name) << std::hex << c.page << ":" << c.usage;
}

// The lookups keep no state: threads reading at once see what one thread sees.
TEST(UsageNames, LookupsFromManyThreads)
{
    // The expected strings are built on this thread before any worker starts, and the workers only
    // read them.
    std::vector<std::string> expected;
    for (const UsageEntry &row : usageTable())
        expected.push_back(usageName(row.page, row.usage) + "/" + usagePageName(row.page));

    std::vector<std::thread> threads;
    // One counter per thread, so no two threads write the same int and no lock is needed.
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        // t is copied so each thread keeps its own slot. Everything else is taken by reference,
        // which stays valid because the threads are joined before the test returns.
        threads.emplace_back([&, t] {
            const auto table = usageTable();
            for (size_t i = 0; i < table.size(); ++i) {
                if (usageName(table[i].page, table[i].usage) + "/" + usagePageName(table[i].page) != expected[i])
                    ++mismatches[t];
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    // A nonzero slot shows which thread saw a different name.
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

} // namespace
