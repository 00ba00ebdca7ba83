#include "HidButtonData.h"

#include <algorithm>

namespace {

// Fields of one array share their report, position and element layout; each
// usage (or range) of the array's usage list is a capability of its own.
bool sameArray(const HidCapability &a, const HidCapability &b) {
    return a.isArray && b.isArray && a.reportType == b.reportType && a.reportId == b.reportId &&
           a.bitOffset() == b.bitOffset() && a.bitSize == b.bitSize && a.reportCount == b.reportCount;
}

}  // namespace

bool setButtonOn(const HidDescriptorInfo &info, const HidCapability &cap, uint8_t *report, size_t length) {
    if (!report || length == 0) return false;
    report[0] = cap.reportId;
    if (cap.reportType > HidP_Feature || cap.bitSize == 0 || cap.bitSize > 32) return false;
    uint64_t value = 1;
    if (cap.isArray) {
        // The array's usage list starts at the lowest data index of its fields.
        uint16_t first = cap.dataIndex;
        for (const HidCapability &other : info.caps[cap.reportType])
            if (sameArray(other, cap)) first = std::min(first, other.dataIndex);
        int64_t v = int64_t(cap.logicalMin) + (cap.dataIndex - first);
        if (v < 0 || v > int64_t(cap.logicalMax) || (cap.bitSize < 32 && (uint64_t(v) >> cap.bitSize) != 0))
            return false;
        value = uint64_t(v);
    }
    uint64_t bit = cap.bitOffset();
    uint32_t bits = cap.isArray ? cap.bitSize : 1;
    if (cap.bytePosition == 0 || bit + bits > uint64_t(length) * 8) return false;
    for (uint32_t i = 0; i < bits; ++i, ++bit)
        if ((value >> i) & 1) report[bit / 8] |= uint8_t(1u << (bit % 8));
    return true;
}

std::vector<uint8_t> buttonMask(const HidDescriptorInfo &info, const HidCapability &cap) {
    size_t reportLength = cap.reportType <= HidP_Feature ? info.reportByteLength[cap.reportType] : 0;
    if (reportLength == 0) return {};
    std::vector<uint8_t> report(reportLength, 0);
    setButtonOn(info, cap, report.data(), report.size());
    return std::vector<uint8_t>(report.begin() + 1, report.end());
}
