// HID report-descriptor parser: the capabilities, report ids and report byte
// lengths of a device, as Windows' preparsed data and HidP_* calls give them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum HIDP_REPORT_TYPE : uint32_t { HidP_Input = 0, HidP_Output = 1, HidP_Feature = 2 };

// One button or value capability. As Windows builds them: one per usage of a
// main item (a usage range stays one capability), each with its own position
// and data index; the usages of an array item each get one, all at the array
// field's position. Within one main item the capabilities come last usage
// first, as Windows lists them.
struct HidCapability {
    HIDP_REPORT_TYPE reportType = HidP_Input;
    uint8_t reportId = 0;        // 0 when the device uses no report ids
    uint16_t usagePage = 0;
    bool isRange = false;
    uint16_t usage = 0;          // the usage, or the range's minimum
    uint16_t usageMax = 0;       // equals usage when not a range
    uint16_t dataIndex = 0;      // counted per report type
    uint16_t dataIndexMax = 0;   // equals dataIndex when not a range
    // Where the capability's first field starts in the report as ReadFile and
    // WriteFile give it: byte 0 is the report id byte (also when the device
    // numbers no reports), bitPosition counts from that byte's lowest bit.
    uint16_t bytePosition = 1;
    uint8_t bitPosition = 0;     // 0..7
    uint32_t bitSize = 0;        // bits of one field
    uint32_t reportCount = 0;    // fields the capability covers
    int32_t logicalMin = 0;
    int32_t logicalMax = 0;
    uint16_t bitField = 0;       // the main item's flags (constant, variable, relative...)
    bool isButton = false;       // a one-bit variable field or an array; else a value
    bool isArray = false;        // one usage of an array field
    bool isAbsolute = true;
    bool isConstant = false;     // a constant item kept for its usage

    // Offset of the first field from the start of the report buffer, id byte included.
    uint32_t bitOffset() const { return uint32_t(bytePosition) * 8u + bitPosition; }
    bool covers(uint16_t u) const { return usage <= u && u <= usageMax; }
};

enum class HidCapKind { Any, Button, Value };

struct HidDescriptorInfo {
    // Every capability of each report type in Windows' order, indexed by
    // HIDP_REPORT_TYPE.
    std::vector<HidCapability> caps[3];
    // Longest report of each type in bytes, report-id byte included; 0 when
    // the device has no report of that type.
    uint16_t reportByteLength[3] = {0, 0, 0};
    bool usesReportIds = false;
    uint16_t usagePage = 0;  // of the first top-level collection
    uint16_t usage = 0;

    // The capabilities of this report type and kind that carry the usage, in
    // order, as HidP_GetSpecificButtonCaps/ValueCaps give them: usagePage 0
    // matches any page, usage 0 any usage. An unknown report type has none.
    std::vector<HidCapability> find(HIDP_REPORT_TYPE type, uint16_t usagePage, uint16_t usage,
                                    HidCapKind kind = HidCapKind::Any) const;
};

// Parses a report descriptor. False for a truncated or malformed one (bad item
// sizes, unbalanced collections or push/pop, report id 0, reports over 64 KiB);
// `info` is then left empty. Main items with a reserved tag (a trailing zero
// byte is one) are skipped.
bool parseReportDescriptor(const uint8_t *data, size_t length, HidDescriptorInfo &info);
