/*
 * Each operation is one request and one answer through a single buffer. request zeroes the buffer,
 * puts the command in byte 1 and, when three bytes are needed, the argument in byte 2, writes it,
 * and reads the answer back into the same buffer. The getters query before they return a kept
 * field. The setters change one kept field and send flag and value together.
 */
#include "QZ_PhnxHid.h"

#include <algorithm>

namespace {
constexpr uint8_t kQuery = 0x63;
constexpr uint8_t kSet = 0x53;
constexpr uint8_t kFlagBit = 0x80;
constexpr uint8_t kValueBits = 0x3F;
}  // namespace

QZ_PhnxHid::QZ_PhnxHid(int32_t productId)
    : HidDevice(kPhnxVendorId, uint16_t(productId), int32_t(kPhnxInterface)), buffer(outputReportLength, 0) {
    queryState();
}

bool QZ_PhnxHid::request(uint8_t command, uint8_t argument, size_t needed) {
    if (!isOpen() || buffer.size() < needed) return false;
    std::fill(buffer.begin(), buffer.end(), 0);
    buffer[1] = command;  // byte 0: the device numbers no reports
    if (needed > 2) buffer[2] = argument;
    if (!writeReport(buffer.data(), int(buffer.size()))) return false;
    return readReport(buffer.data(), int(buffer.size())) > 0;
}

bool QZ_PhnxHid::queryState() {
    if (!request(kQuery, 0, 2)) return false;
    // The state is taken from byte 1 of the answer. Example: 0x85 gives a value of 5 and a flag of
    // 0x80.
    value = buffer[1] & kValueBits;
    flag = buffer[1] & kFlagBit;
    return true;
}

bool QZ_PhnxHid::sendState() { return request(kSet, uint8_t(flag | value), 3); }

int32_t QZ_PhnxHid::getValue() {
    queryState();
    return value;
}

bool QZ_PhnxHid::getFlag() {
    queryState();
    return flag != 0;
}

bool QZ_PhnxHid::setValue(int32_t newValue) {
    value = newValue;
    return sendState();
}

bool QZ_PhnxHid::setFlag(bool set) {
    flag = set ? kFlagBit : 0;
    return sendState();
}
