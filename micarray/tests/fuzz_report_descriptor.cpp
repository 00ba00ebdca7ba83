// Fuzz target for report descriptors, which come from the device.
#include "HidDevice.h"
#include "HidReports.h"
#include "platform/HidButtonData.h"
#include "platform/HidReportDescriptor.h"

#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<uint8_t> copy(data, data + size);  // exact size, so overreads are caught
    HidDescriptorInfo info;
    if (!parseReportDescriptor(copy.data(), copy.size(), info)) return 0;
    // Every field lies within its report's byte length, and the lookup by
    // usage finds every capability.
    for (int type = 0; type < 3; ++type) {
        for (const HidCapability &cap : info.caps[type]) {
            uint64_t end = uint64_t(cap.bitOffset()) + uint64_t(cap.bitSize) * cap.reportCount;
            if (cap.bytePosition == 0 || end > uint64_t(info.reportByteLength[type]) * 8) std::abort();
            if (cap.usageMax < cap.usage) std::abort();
            HidDevice::checkReportLayout(info, {{cap.reportId, HIDP_REPORT_TYPE(type)}});
            HidCapKind kind = cap.isButton ? HidCapKind::Button : HidCapKind::Value;
            bool found = false;
            for (const HidCapability &f : info.find(HIDP_REPORT_TYPE(type), cap.usagePage, cap.usageMax, kind)) {
                // Page 0 and usage 0 ask for any page and any usage.
                if ((cap.usagePage != 0 && f.usagePage != cap.usagePage) ||
                    (cap.usageMax != 0 && !f.covers(cap.usageMax)) || f.isButton != cap.isButton)
                    std::abort();
                found = found || (f.bitOffset() == cap.bitOffset() && f.reportId == cap.reportId &&
                                  f.dataIndex == cap.dataIndex);
            }
            if (!found) std::abort();
        }
        // A button's mask spans its report's payload and sets bits of its own
        // field only; the report objects then combine masks of any length.
        size_t payload = info.reportByteLength[type] ? info.reportByteLength[type] - 1u : 0u;
        ByteVector all;
        for (const HidCapability &cap : info.caps[type]) {
            if (!cap.isButton) continue;
            ByteVector mask = buttonMask(info, cap);
            if (mask.size() != payload) std::abort();
            uint64_t first = cap.bitOffset() - 8;  // the mask leaves the id byte out
            uint64_t end = first + (cap.isArray ? cap.bitSize : 1);
            for (size_t bit = 0; bit < mask.size() * 8; ++bit)
                if (((mask[bit / 8] >> (bit % 8)) & 1) && (bit < first || bit >= end)) std::abort();
            all = all.empty() ? mask : maskOr(all, maskNot(mask));
            maskAnd(all, mask);
        }
    }
    return 0;
}

// Real descriptors: the array's vendor page with 64-byte reports, a boot
// keyboard, a telephony headset with report ids, a headset's telephony
// collection with several usages in one item, and a system-control array over
// a list of usages (the last two from hidapi's Windows test data, BSD licence).
std::vector<std::string> FuzzSeeds() {
    return {
        std::string("\x06\x00\xff\x09\x01\xa1\x01\x15\x00\x26\xff\x00\x75\x08\x95\x40\x09\x01"
                    "\x81\x02\x95\x40\x09\x01\x91\x02\xc0", 27),
        std::string("\x05\x01\x09\x06\xa1\x01\x05\x07\x19\xe0\x29\xe7\x15\x00\x25\x01\x75\x01"
                    "\x95\x08\x81\x02\x95\x01\x75\x08\x81\x01\x95\x05\x75\x01\x05\x08\x19\x01"
                    "\x29\x05\x91\x02\x95\x01\x75\x03\x91\x01\x95\x06\x75\x08\x15\x00\x25\x65"
                    "\x05\x07\x19\x00\x29\x65\x81\x00\xc0", 63),
        std::string("\x05\x0b\x09\x05\xa1\x01\x85\x01\x15\x00\x25\x01\x09\x20\x09\x2f\x75\x01"
                    "\x95\x02\x81\x06\x95\x06\x81\x03\x85\x02\x05\x08\x09\x17\x09\x09\x95\x02"
                    "\x91\x02\x95\x06\x91\x03\xa4\x85\x03\x06\x00\xff\x09\x01\x26\xff\x00\x75\x08"
                    "\x95\x3f\xb1\x02\xb4\xc0", 60),
        std::string("\x05\x0b\x09\x05\xa1\x01\x85\x08\x15\x00\x25\x01\x09\x2f\x75\x01\x95\x01"
                    "\x81\x06\x09\x20\x09\x21\x75\x01\x95\x02\x81\x22\x95\x05\x81\x01\x05\x08"
                    "\x85\x09\x09\x09\x95\x01\x91\x22\x95\x07\x91\x01\x85\x17\x09\x17\x95\x01"
                    "\x91\x22\x95\x07\x91\x01\x85\x18\x09\x18\x95\x01\x91\x22\x95\x07\x91\x01"
                    "\x85\x1e\x09\x1e\x95\x01\x91\x22\x95\x07\x91\x01\x85\x20\x09\x20\x95\x01"
                    "\x91\x22\x95\x07\x91\x01\x85\x2a\x09\x2a\x95\x01\x91\x22\x95\x07\x91\x01"
                    "\xc0", 109),
        std::string("\x05\x01\x09\x80\xa1\x01\x85\x04\x75\x02\x95\x01\x15\x01\x25\x03\x09\x82"
                    "\x09\x81\x09\x83\x81\x60\x75\x06\x81\x03\xc0", 29),
    };
}
