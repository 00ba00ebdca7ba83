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

// One Usage, or one Usage Minimum/Maximum pair, with the usage page in force
// where it was declared (or its own, for an extended usage).
struct UsageEntry {
    uint16_t page = 0;
    uint16_t min = 0;
    uint16_t max = 0;
    bool isRange = false;
    bool hasMin = false;
    bool hasMax = false;

    uint32_t span() const { return isRange ? uint32_t(max) - min + 1u : 1u; }
};

struct LocalState {
    std::vector<UsageEntry> usages;  // in declaration order
};

constexpr size_t kMaxUsages = 65536;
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

UsageEntry declaredUsage(uint32_t value, size_t size, uint16_t usagePage) {
    UsageEntry e;
    e.page = size == 4 && value > 0xFFFF ? uint16_t(value >> 16) : usagePage;
    e.min = e.max = uint16_t(value);
    return e;
}

// A Usage Minimum or Maximum: completes the range its other half opened, or
// opens one. A half without its other half is a range up from 0 or of one usage.
void addRangeBound(LocalState &local, const UsageEntry &bound, bool isMin) {
    if (!local.usages.empty()) {
        UsageEntry &last = local.usages.back();
        if (last.isRange && (isMin ? !last.hasMin : !last.hasMax)) {
            (isMin ? last.min : last.max) = bound.min;
            (isMin ? last.hasMin : last.hasMax) = true;
            if (last.max < last.min) last.max = last.min;
            return;
        }
    }
    if (local.usages.size() >= kMaxUsages) return;
    UsageEntry e = bound;
    e.isRange = true;
    e.hasMin = isMin;
    e.hasMax = !isMin;
    if (!isMin) e.min = 0;
    local.usages.push_back(e);
}

// The capabilities of one Input, Output or Feature item at bit `start` of its
// report, in Windows' order: last usage first. A variable item gives its fields
// to its usages in order (a range takes one field per usage), the last usage
// taking every remaining field; data indices follow the listed order. The
// usages of an array item all sit at the field, data indices in usage order.
void addItemCaps(const GlobalState &global, const LocalState &local, HIDP_REPORT_TYPE type, uint32_t itemFlags,
                 uint32_t start, uint16_t &nextDataIndex, std::vector<HidCapability> &out) {
    bool variable = itemFlags & 2;
    std::vector<UsageEntry> usages = local.usages;
    if (usages.empty()) usages.push_back(declaredUsage(0, 0, global.usagePage));

    HidCapability base;
    base.reportType = type;
    base.reportId = global.reportId;
    base.bitSize = global.reportSize;
    base.reportCount = global.reportCount;
    base.logicalMin = global.logicalMin;
    base.logicalMax = global.logicalMax;
    base.bitField = uint16_t(itemFlags);
    base.isButton = !variable || global.reportSize == 1;
    base.isArray = !variable;
    base.isAbsolute = !(itemFlags & 4);
    base.isConstant = itemFlags & 1;

    struct Piece {
        const UsageEntry *usage;
        uint32_t firstField;
        uint32_t fields;
        uint16_t dataIndex;
    };
    std::vector<Piece> pieces;
    if (variable) {
        uint32_t field = 0;
        for (size_t i = 0; i < usages.size() && field < global.reportCount; ++i) {
            uint32_t remaining = global.reportCount - field;
            bool last = i + 1 == usages.size() || usages[i].span() >= remaining;
            uint32_t fields = last ? remaining : usages[i].span();
            pieces.push_back({&usages[i], field, fields, 0});
            field += fields;
        }
        for (size_t i = pieces.size(); i-- > 0;) {
            pieces[i].dataIndex = nextDataIndex;
            nextDataIndex = uint16_t(nextDataIndex + pieces[i].usage->span());
        }
    } else {
        for (const UsageEntry &u : usages) {
            pieces.push_back({&u, 0, global.reportCount, nextDataIndex});
            nextDataIndex = uint16_t(nextDataIndex + u.span());
        }
    }
    for (size_t i = pieces.size(); i-- > 0;) {
        const Piece &p = pieces[i];
        HidCapability cap = base;
        uint32_t bit = start + p.firstField * global.reportSize;
        cap.bytePosition = uint16_t(1 + bit / 8);
        cap.bitPosition = uint8_t(bit % 8);
        cap.reportCount = p.fields;
        cap.usagePage = p.usage->page;
        cap.isRange = p.usage->isRange;
        cap.usage = p.usage->min;
        cap.usageMax = p.usage->max;
        cap.dataIndex = p.dataIndex;
        cap.dataIndexMax = uint16_t(p.dataIndex + p.usage->span() - 1);
        out.push_back(cap);
    }
}

// A constant item is padding unless it is a variable item with a usage.
bool isPadding(const LocalState &local, uint32_t itemFlags) {
    if (!(itemFlags & 1)) return false;
    if (!(itemFlags & 2)) return true;
    for (const UsageEntry &u : local.usages)
        if (u.isRange || u.min != 0) return false;
    return true;
}

}  // namespace

std::vector<HidCapability> HidDescriptorInfo::find(HIDP_REPORT_TYPE type, uint16_t page, uint16_t usage,
                                                   HidCapKind kind) const {
    std::vector<HidCapability> found;
    if (type > HidP_Feature) return found;
    for (const HidCapability &cap : caps[type]) {
        if (kind != HidCapKind::Any && cap.isButton != (kind == HidCapKind::Button)) continue;
        if (page != 0 && cap.usagePage != page) continue;
        if (usage != 0 && !cap.covers(usage)) continue;
        found.push_back(cap);
    }
    return found;
}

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
                if (fieldBits > 0 && !isPadding(local, u))
                    addItemCaps(global, local, HIDP_REPORT_TYPE(rtype), u, used, nextDataIndex[rtype],
                                out.caps[rtype]);
                used += uint32_t(fieldBits);
            } else if (tag == 10) {  // collection
                if (depth == 0 && !topLevelSeen) {
                    topLevelSeen = true;
                    UsageEntry first = local.usages.empty() ? declaredUsage(0, 0, global.usagePage)
                                                            : local.usages.front();
                    out.usagePage = first.page;
                    out.usage = first.min;
                }
                ++depth;
            } else if (tag == 12) {  // end collection
                if (--depth < 0) return false;
            }
            // Other tags are reserved: skipped, as the kernel does (some
            // descriptors end in a zero byte, which reads as one).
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
            // A short usage takes the usage page in force here, not the one
            // in force at the main item.
            UsageEntry usage = declaredUsage(u, size, global.usagePage);
            switch (tag) {
            case 0:
                if (local.usages.size() < kMaxUsages) local.usages.push_back(usage);
                break;
            case 1: addRangeBound(local, usage, true); break;
            case 2: addRangeBound(local, usage, false); break;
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
