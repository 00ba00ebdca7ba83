// HID report-descriptor parser: what the layout check and the report lengths
// need from a device's report descriptor, as Windows' HidP_* calls give it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum HIDP_REPORT_TYPE : uint32_t { HidP_Input = 0, HidP_Output = 1, HidP_Feature = 2 };

// One button or value capability: one data main item of the descriptor.
struct HidCapability {
    HIDP_REPORT_TYPE reportType = HidP_Input;
    uint8_t reportId = 0;        // 0 when the device uses no report ids
    uint16_t usagePage = 0;
    bool isRange = false;
    uint16_t usage = 0;          // the first usage, or the range's minimum
    uint16_t usageMax = 0;       // equals usage when not a range
    uint16_t dataIndex = 0;      // first data index, counted per report type
    uint16_t dataIndexMax = 0;
    uint32_t bitPosition = 0;    // offset of the field in its report, report-id byte excluded
    uint32_t bitSize = 0;        // bits of one element
    uint32_t reportCount = 0;
    int32_t logicalMin = 0;
    int32_t logicalMax = 0;
    bool isArray = false;
    bool isAbsolute = true;
};

struct HidDescriptorInfo {
    // Indexed by HIDP_REPORT_TYPE.
    std::vector<HidCapability> buttonCaps[3];
    std::vector<HidCapability> valueCaps[3];
    // Longest report of each type in bytes, report-id byte included; 0 when
    // the device has no report of that type.
    uint16_t reportByteLength[3] = {0, 0, 0};
    bool usesReportIds = false;
    uint16_t usagePage = 0;  // of the first top-level collection
    uint16_t usage = 0;
};

// Parses a report descriptor. False for a truncated or malformed one (bad item
// sizes, unbalanced collections or push/pop, report id 0, reports over 64 KiB);
// `info` is then left empty.
bool parseReportDescriptor(const uint8_t *data, size_t length, HidDescriptorInfo &info);
