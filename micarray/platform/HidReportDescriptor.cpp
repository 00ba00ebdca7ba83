#include "HidReportDescriptor.h"

#include <map>
#include <utility>

namespace {

struct GlobalState {
    uint16_t usagePage = 0;
    int32_t logicalMin = 0;
    int32_t logicalMax = 0;
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    uint8_t reportId = 0;
};

struct LocalState {
    std::vector<uint32_t> usages;  // extended usages: page in the high 16 bits when given
    uint32_t usageMin = 0;
    uint32_t usageMax = 0;
    bool hasMin = false;
    bool hasMax = false;
};

constexpr uint32_t kMaxReportBits = 8u * 65534u;  // byte lengths must fit 16 bits with the id byte
constexpr size_t kMaxPushDepth = 32;

uint32_t unsignedValue(const uint8_t *p, size_t size) {
    uint32_t v = 0;
    for (size_t i = 0; i < size; ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
}

int32_t signedValue(const uint8_t *p, size_t size) {
    uint32_t v = unsignedValue(p, size);
    if (size == 1) return int8_t(v);
    if (size == 2) return int16_t(v);
    return int32_t(v);
}

}  // namespace

bool parseReportDescriptor(const uint8_t *data, size_t length, HidDescriptorInfo &info) {
    info = HidDescriptorInfo{};
    if (!data && length) return false;
    HidDescriptorInfo out;
    GlobalState global;
    std::vector<GlobalState> stack;
    LocalState local;
    int depth = 0;
    bool topLevelSeen = false;
    // Bits used so far per (report type, report id).
    std::map<std::pair<int, uint8_t>, uint32_t> bits;
    uint16_t nextDataIndex[3] = {0, 0, 0};

    size_t pos = 0;
    while (pos < length) {
        uint8_t prefix = data[pos];
        if (prefix == 0xFE) {  // long item: skipped, none are defined
            if (length - pos < 3) return false;
            size_t size = data[pos + 1];
            if (length - pos - 3 < size) return false;
            pos += 3 + size;
            continue;
        }
        size_t size = prefix & 3;
        if (size == 3) size = 4;
        if (length - pos - 1 < size) return false;
        const uint8_t *value = data + pos + 1;
        uint8_t type = (prefix >> 2) & 3;
        uint8_t tag = prefix >> 4;
        pos += 1 + size;
        uint32_t u = unsignedValue(value, size);

        if (type == 0) {  // main
            if (tag == 8 || tag == 9 || tag == 11) {
                int rtype = tag == 8 ? HidP_Input : tag == 9 ? HidP_Output : HidP_Feature;
                uint64_t fieldBits = uint64_t(global.reportSize) * global.reportCount;
                uint32_t &used = bits[{rtype, global.reportId}];
                if (used + fieldBits > kMaxReportBits) return false;
                bool constant = u & 1;
                bool variable = u & 2;
                if (!constant && fieldBits > 0) {
                    HidCapability cap;
                    cap.reportType = HIDP_REPORT_TYPE(rtype);
                    cap.reportId = global.reportId;
                    cap.bitPosition = used;
                    cap.bitSize = global.reportSize;
                    cap.reportCount = global.reportCount;
                    cap.logicalMin = global.logicalMin;
                    cap.logicalMax = global.logicalMax;
                    cap.isArray = !variable;
                    cap.isAbsolute = !(u & 4);
                    uint32_t first = 0, last = 0;
                    if (local.hasMin || local.hasMax) {
                        cap.isRange = true;
                        first = local.usageMin;
                        last = local.usageMax < local.usageMin ? local.usageMin : local.usageMax;
                    } else if (!local.usages.empty()) {
                        first = local.usages.front();
                        last = local.usages.back();
                    }
                    cap.usagePage = first > 0xFFFF ? uint16_t(first >> 16) : global.usagePage;
                    cap.usage = uint16_t(first);
                    cap.usageMax = cap.isRange ? uint16_t(last) : cap.usage;
                    uint32_t indices = cap.isRange ? (uint16_t(last) - uint16_t(first) + 1u)
                                                   : (local.usages.empty() ? 1u : uint32_t(local.usages.size()));
                    cap.dataIndex = nextDataIndex[rtype];
                    cap.dataIndexMax = uint16_t(cap.dataIndex + indices - 1);
                    nextDataIndex[rtype] = uint16_t(nextDataIndex[rtype] + indices);
                    bool button = !variable || global.reportSize == 1;
                    (button ? out.buttonCaps : out.valueCaps)[rtype].push_back(cap);
                }
                used += uint32_t(fieldBits);
            } else if (tag == 10) {  // collection
                if (depth == 0 && !topLevelSeen) {
                    topLevelSeen = true;
                    uint32_t first = local.usages.empty() ? 0 : local.usages.front();
                    out.usagePage = first > 0xFFFF ? uint16_t(first >> 16) : global.usagePage;
                    out.usage = uint16_t(first);
                }
                ++depth;
            } else if (tag == 12) {  // end collection
                if (--depth < 0) return false;
            } else {
                return false;
            }
            local = LocalState{};
        } else if (type == 1) {  // global
            switch (tag) {
            case 0: global.usagePage = uint16_t(u); break;
            case 1: global.logicalMin = signedValue(value, size); break;
            case 2:
                // A maximum that only fits unsigned (like 26 FF 00 read as one byte) stays positive.
                global.logicalMax = global.logicalMin >= 0 ? int32_t(u) : signedValue(value, size);
                break;
            case 3: case 4: case 5: case 6: break;  // physical range, unit exponent, unit
            case 7: global.reportSize = u; break;
            case 8:
                if (u == 0 || u > 255) return false;
                global.reportId = uint8_t(u);
                out.usesReportIds = true;
                break;
            case 9: global.reportCount = u; break;
            case 10:
                if (stack.size() >= kMaxPushDepth) return false;
                stack.push_back(global);
                break;
            case 11:
                if (stack.empty()) return false;
                global = stack.back();
                stack.pop_back();
                break;
            default: return false;
            }
            if (global.reportSize > 32 * 8 || global.reportCount > kMaxReportBits) return false;
        } else if (type == 2) {  // local
            uint32_t usage = size == 4 ? u : u & 0xFFFF;
            switch (tag) {
            case 0:
                if (local.usages.size() < 65536) local.usages.push_back(usage);
                break;
            case 1: local.usageMin = usage; local.hasMin = true; break;
            case 2: local.usageMax = usage; local.hasMax = true; break;
            default: break;  // designators, strings, delimiters: not needed
            }
        } else {
            return false;  // reserved item type
        }
    }
    if (depth != 0 || !stack.empty()) return false;
    for (const auto &[key, used] : bits) {
        if (used == 0) continue;
        uint32_t bytes = (used + 7) / 8 + 1;
        if (bytes > out.reportByteLength[key.first]) out.reportByteLength[key.first] = uint16_t(bytes);
    }
    info = std::move(out);
    return true;
}
