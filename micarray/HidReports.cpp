/*
 * Provides byte-mask arithmetic and report objects that map a usage page and usage to bits of a
 * report payload. Each report keeps its ReportItems with payload-sized masks, and a payload length
 * equal to the device's report length less one id byte. InputReport tests a received report
 * against an item's mask. OutputReport keeps the payload last accepted by the device, which it
 * holds weakly. It applies item masks to a copy and adopts the copy only after a successful write.
 */
#include "HidReports.h"

#include "HidDevice.h"

#include <algorithm>
#include <climits>

namespace {

template <class Op>
ByteVector combine(const ByteVector &a, const ByteVector &b, Op op) {
    // A 3-byte and a 2-byte input give 2 bytes, and an empty input gives an empty result.
    ByteVector out(std::min(a.size(), b.size()));
    for (size_t i = 0; i < out.size(); ++i) out[i] = uint8_t(op(a[i], b[i]));
    return out;
}

// A report length of 0 or 1 leaves no room after the id byte, so both give 0; a length of 9 gives
// 8.
uint32_t payloadLengthOf(unsigned reportLength) { return reportLength > 1 ? reportLength - 1 : 0; }

template <class Items>
bool carries(const Items &items, uint16_t usagePage, uint16_t usage) {
    return std::any_of(items.begin(), items.end(), [&](const ReportItem &item) {
        return item.usagePage == usagePage && item.usage == usage;
    });
}

}  // namespace

ByteVector maskAnd(const ByteVector &a, const ByteVector &b) {
    return combine(a, b, [](uint8_t x, uint8_t y) { return x & y; });
}

ByteVector maskOr(const ByteVector &a, const ByteVector &b) {
    return combine(a, b, [](uint8_t x, uint8_t y) { return x | y; });
}

ByteVector maskNot(const ByteVector &a) {
    ByteVector out(a.size());
    for (size_t i = 0; i < a.size(); ++i) out[i] = uint8_t(~a[i]);
    return out;
}

InputReport::InputReport(const std::shared_ptr<HidDevice> &device, uint8_t reportId)
    : reportId(reportId),
      hidLibrary(HidLibraryInit::instance()),
      length(device ? payloadLengthOf(device->inputLength()) : 0) {}

// other.items is cleared so the moved-from report surely holds no items; a moved-from vector is
// otherwise only valid.
InputReport::InputReport(InputReport &&other) noexcept
    : items(std::move(other.items)), reportId(other.reportId), hidLibrary(other.hidLibrary), length(other.length) {
    other.items.clear();
}

bool InputReport::hasUsage(uint16_t usagePage, uint16_t usage) const { return carries(items, usagePage, usage); }

bool InputReport::testUsage(const ByteVector &received, uint16_t usagePage, uint16_t usage, bool &isSet) const {
    isSet = false;
    // The id byte must match and the payload must be exactly `length` bytes long. Any other report
    // returns false with isSet false.
    if (received.empty() || received[0] != reportId) return false;
    if (received.size() - 1 != length) return false;
    // Only the first item carrying the usage is tested, whereas applyUsage applies every one.
    auto item = std::find_if(items.begin(), items.end(), [&](const ReportItem &i) {
        return i.usagePage == usagePage && i.usage == usage;
    });
    if (item == items.end()) return false;
    ByteVector payload(received.begin() + 1, received.end());
    ByteVector common = maskAnd(item->mask, payload);
    // A mask without a bit (a usage the layout gave no bit to set) would
    // otherwise read as pressed in every report.
    bool anyBit = std::any_of(item->mask.begin(), item->mask.end(), [](uint8_t b) { return b != 0; });
    // Every mask bit must be set. With mask 0x05, payload 0x07 gives common 0x05 and isSet true,
    // while payload 0x04 gives 0x04 and false. A mask longer than the payload yields a shorter
    // common, which also gives false.
    isSet = anyBit && common.size() == item->mask.size() && common == item->mask;
    return true;
}

OutputReport::OutputReport(const std::shared_ptr<HidDevice> &device, uint8_t reportId)
    : device(device),
      reportId(reportId),
      length(device ? payloadLengthOf(device->outputLength()) : 0),
      hidLibrary(HidLibraryInit::instance()) {
    payload.assign(length, 0);
}

OutputReport::OutputReport(OutputReport &&other) noexcept
    : device(other.device),
      items(std::move(other.items)),
      payload(std::move(other.payload)),
      reportId(other.reportId),
      length(other.length),
      hidLibrary(other.hidLibrary) {
    other.items.clear();
    other.payload.clear();
}

bool OutputReport::hasUsage(uint16_t usagePage, uint16_t usage) const { return carries(items, usagePage, usage); }

bool OutputReport::applyUsage(uint16_t usagePage, uint16_t usage, bool on, ByteVector &result) {
    // Brings the payload back to `length` bytes, for example after a move emptied it, so that
    // masks are compared against the device's size.
    if (payload.size() != length) payload.resize(length, 0);
    result = payload;
    bool matched = false;
    for (const ReportItem &item : items) {
        // Items whose mask is not payload-sized are skipped. Matching items are applied in order,
        // so several items for one usage combine. Turning a usage off clears each mask's bits:
        // payload 0x07 with mask 0x02 off gives 0x05.
        if (item.usagePage != usagePage || item.usage != usage || item.mask.size() != payload.size()) continue;
        result = on ? maskOr(result, item.mask) : maskAnd(result, maskNot(item.mask));
        matched = true;
    }
    return matched;
}

bool OutputReport::setUsage(uint16_t usagePage, uint16_t usage, bool on) {
    ByteVector next;
    // A usage no item carries counts as success, and nothing is written.
    if (!applyUsage(usagePage, usage, on, next)) return true;
    if (!sendPayload(next)) return false;
    // The payload changes only after the device took the write.
    payload = std::move(next);
    return true;
}

void OutputReport::stageUsage(uint16_t usagePage, uint16_t usage, bool on) {
    ByteVector next;
    // With no matching item, next is a plain copy and the payload stays the same.
    applyUsage(usagePage, usage, on, next);
    payload = std::move(next);
}

void OutputReport::clearReport() {
    if (length == 0) return;
    ByteVector zeros(length, 0);
    // A failed write leaves the old payload in place.
    if (sendPayload(zeros)) payload = std::move(zeros);
}

bool OutputReport::sendPayload(const ByteVector &bytes) {
    // The bound keeps bytes.size() + 1, the id byte included, within int for writeReport.
    if (bytes.empty() || bytes.size() >= size_t(INT_MAX)) return false;
    // Because the device is held weakly, sends fail once its owner has dropped it, rather than
    // keeping it alive.
    std::shared_ptr<HidDevice> target = device.lock();
    if (!target) return false;
    ByteVector report;
    report.reserve(bytes.size() + 1);
    report.push_back(reportId);
    report.insert(report.end(), bytes.begin(), bytes.end());
    return target->writeReport(report.data(), int(report.size()));
}
