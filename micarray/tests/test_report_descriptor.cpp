// The report-descriptor parser on real descriptors and on damaged ones.
#include "HidDevice.h"
#include "platform/HidReportDescriptor.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Vendor-page device with 64-byte input and output reports, no report ids:
// the shape of the microphone array's interface.
const Bytes kVendor64 = {
    0x06, 0x00, 0xFF,  // usage page (vendor FF00)
    0x09, 0x01,        // usage 1
    0xA1, 0x01,        // collection (application)
    0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,  // logical 0..255, 8 bits
    0x95, 0x40, 0x09, 0x01, 0x81, 0x02,        // 64 x input (data, var, abs)
    0x95, 0x40, 0x09, 0x02, 0x91, 0x02,        // 64 x output
    0xC0};

// Telephony headset: consumer volume buttons in report 1, hook switch and mute
// in report 2 with LEDs in output report 2, a vendor feature report 5.
const Bytes kHeadset = {
    0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01,        // consumer control
    0x85, 0x01, 0x15, 0x00, 0x25, 0x01,        // report 1, logical 0..1
    0x09, 0xE9, 0x09, 0xEA, 0x75, 0x01, 0x95, 0x02, 0x81, 0x02,  // volume up, down
    0x95, 0x06, 0x81, 0x03,                    // padding
    0xC0,
    0x05, 0x0B, 0x09, 0x05, 0xA1, 0x01,        // telephony headset
    0x85, 0x02, 0x15, 0x00, 0x25, 0x01,
    0x09, 0x20, 0x09, 0x2F, 0x75, 0x01, 0x95, 0x02, 0x81, 0x22,  // hook switch, phone mute
    0x95, 0x06, 0x81, 0x03,
    0x05, 0x08, 0x09, 0x17, 0x09, 0x09, 0x09, 0x18, 0x95, 0x03, 0x91, 0x22,  // LEDs off-hook, mute, ring
    0x95, 0x05, 0x91, 0x03,
    0x06, 0x30, 0xFF, 0x85, 0x05, 0x15, 0x00, 0x26, 0xFF, 0x00,
    0x09, 0x01, 0x75, 0x08, 0x95, 0x02, 0xB1, 0x02,  // feature report 5, two bytes
    0xC0};

// Boot keyboard, as the HID device class definition gives it.
const Bytes kBootKeyboard = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01,
    0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x01, 0x95, 0x05, 0x75, 0x01,
    0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01, 0x95, 0x06,
    0x75, 0x08, 0x15, 0x00, 0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00, 0xC0};

HidDescriptorInfo parse(const Bytes &d) {
    HidDescriptorInfo info;
    EXPECT_TRUE(parseReportDescriptor(d.data(), d.size(), info));
    return info;
}

TEST(ReportDescriptor, VendorPageArrayLikeDevice) {
    HidDescriptorInfo info = parse(kVendor64);
    EXPECT_EQ(info.reportByteLength[HidP_Input], 65);
    EXPECT_EQ(info.reportByteLength[HidP_Output], 65);
    EXPECT_EQ(info.reportByteLength[HidP_Feature], 0);
    EXPECT_FALSE(info.usesReportIds);
    EXPECT_EQ(info.usagePage, 0xFF00);
    EXPECT_EQ(info.usage, 1);
    ASSERT_EQ(info.valueCaps[HidP_Input].size(), 1u);
    ASSERT_EQ(info.valueCaps[HidP_Output].size(), 1u);
    EXPECT_TRUE(info.buttonCaps[HidP_Input].empty());
    const HidCapability &in = info.valueCaps[HidP_Input][0];
    EXPECT_EQ(in.reportId, 0);
    EXPECT_EQ(in.usagePage, 0xFF00);
    EXPECT_EQ(in.bitSize, 8u);
    EXPECT_EQ(in.reportCount, 64u);
    EXPECT_EQ(in.logicalMax, 255);
    EXPECT_EQ(info.valueCaps[HidP_Output][0].usage, 2);
}

TEST(ReportDescriptor, TelephonyHeadsetWithReportIds) {
    HidDescriptorInfo info = parse(kHeadset);
    EXPECT_TRUE(info.usesReportIds);
    EXPECT_EQ(info.reportByteLength[HidP_Input], 2);
    EXPECT_EQ(info.reportByteLength[HidP_Output], 2);
    EXPECT_EQ(info.reportByteLength[HidP_Feature], 3);
    ASSERT_EQ(info.buttonCaps[HidP_Input].size(), 2u);
    EXPECT_EQ(info.buttonCaps[HidP_Input][0].reportId, 1);
    EXPECT_EQ(info.buttonCaps[HidP_Input][0].usagePage, 0x0C);
    EXPECT_EQ(info.buttonCaps[HidP_Input][0].usage, 0xE9);
    const HidCapability &hook = info.buttonCaps[HidP_Input][1];
    EXPECT_EQ(hook.reportId, 2);
    EXPECT_EQ(hook.usagePage, 0x0B);
    EXPECT_EQ(hook.usage, 0x20);
    EXPECT_EQ(hook.dataIndex, 2);  // after the two volume buttons
    EXPECT_EQ(hook.bitPosition, 0u);
    ASSERT_EQ(info.buttonCaps[HidP_Output].size(), 1u);
    EXPECT_EQ(info.buttonCaps[HidP_Output][0].usagePage, 0x08);
    ASSERT_EQ(info.valueCaps[HidP_Feature].size(), 1u);
    EXPECT_EQ(info.valueCaps[HidP_Feature][0].reportId, 5);
    EXPECT_EQ(info.valueCaps[HidP_Feature][0].usagePage, 0xFF30);

    struct Case {
        ReportLayout layout;
        bool passes;
    } cases[] = {
        {{}, true},
        {{{1, HidP_Input}, {2, HidP_Input}, {2, HidP_Output}, {5, HidP_Feature}}, true},
        {{{2, HidP_Input}, {3, HidP_Input}}, false},
        {{{5, HidP_Input}}, false},  // report 5 is a feature report only
        {{{1, HidP_Output}}, false},
        {{{9, HIDP_REPORT_TYPE(7)}}, true},  // not a report type: never fails the check
    };
    for (const Case &c : cases) EXPECT_EQ(HidDevice::checkReportLayout(info, c.layout), c.passes);
}

TEST(ReportDescriptor, BootKeyboard) {
    HidDescriptorInfo info = parse(kBootKeyboard);
    EXPECT_FALSE(info.usesReportIds);
    EXPECT_EQ(info.reportByteLength[HidP_Input], 9);
    EXPECT_EQ(info.reportByteLength[HidP_Output], 2);
    EXPECT_EQ(info.usagePage, 0x01);
    EXPECT_EQ(info.usage, 0x06);
    ASSERT_EQ(info.buttonCaps[HidP_Input].size(), 2u);  // modifiers and the key array
    EXPECT_TRUE(info.valueCaps[HidP_Input].empty());
    const HidCapability &mods = info.buttonCaps[HidP_Input][0];
    EXPECT_TRUE(mods.isRange);
    EXPECT_EQ(mods.usage, 0xE0);
    EXPECT_EQ(mods.usageMax, 0xE7);
    const HidCapability &keys = info.buttonCaps[HidP_Input][1];
    EXPECT_TRUE(keys.isArray);
    EXPECT_EQ(keys.bitPosition, 16u);  // after modifiers and the reserved byte
    EXPECT_EQ(keys.dataIndex, 8);
    ASSERT_EQ(info.buttonCaps[HidP_Output].size(), 1u);
    EXPECT_EQ(info.buttonCaps[HidP_Output][0].usageMax, 5);
    EXPECT_TRUE(HidDevice::checkReportLayout(info, {{0, HidP_Input}, {0, HidP_Output}}));
    EXPECT_FALSE(HidDevice::checkReportLayout(info, {{0, HidP_Feature}}));
}

TEST(ReportDescriptor, DamagedDescriptorsAreRejected) {
    struct Case {
        const char *what;
        Bytes bytes;
    } cases[] = {
        {"item cut short", {0x06, 0x00}},
        {"long item cut short", {0xFE, 0x05, 0x10, 0x01}},
        {"end without collection", {0xC0}},
        {"collection never closed", {0x05, 0x01, 0xA1, 0x01}},
        {"report id 0", {0x85, 0x00}},
        {"pop without push", {0xB4}},
        {"reserved item type", {0x0C}},
        {"report too long", {0x75, 0x20, 0x96, 0xFF, 0xFF, 0x81, 0x02}},
    };
    for (const Case &c : cases) {
        HidDescriptorInfo info;
        info.reportByteLength[HidP_Input] = 7;
        EXPECT_FALSE(parseReportDescriptor(c.bytes.data(), c.bytes.size(), info)) << c.what;
        EXPECT_EQ(info.reportByteLength[HidP_Input], 0) << c.what;
    }
    HidDescriptorInfo info;
    EXPECT_TRUE(parseReportDescriptor(nullptr, 0, info));
    EXPECT_FALSE(parseReportDescriptor(nullptr, 3, info));
}

// Every prefix of the real descriptors: never a read past the end (the
// sanitizer builds watch), never a crash. Random input is the fuzz target's.
TEST(ReportDescriptor, TruncationsAreSafe) {
    for (const Bytes *d : {&kVendor64, &kHeadset, &kBootKeyboard}) {
        for (size_t n = 0; n < d->size(); ++n) {
            Bytes prefix(d->begin(), d->begin() + n);  // own allocation, so overreads are caught
            HidDescriptorInfo info;
            parseReportDescriptor(prefix.data(), prefix.size(), info);
        }
    }
}

}  // namespace
