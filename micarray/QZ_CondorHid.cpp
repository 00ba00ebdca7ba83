/*
 * Talks to the Condor array by request and reply. exchange writes an 8-byte request after a zero
 * report-id byte, reads one reply and finds in it the 6-byte echo of the request; the queries read
 * the byte that follows. One lock covers the pause, the write and the read, so concurrent callers
 * cannot interleave requests or take each other's replies. enumerateCondorArrays lists the
 * interface-4 paths that the path constructor opens.
 */
#include "QZ_CondorHid.h"

#include "platform/Utf16.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {
const uint8_t kSectorRequest[8] = {0xF0, 0x0F, 0x00, 0x05, 0x00, 0x02, 0x00, 0x00};
const uint8_t kSectorEcho[6] = {0x0F, 0x00, 0x05, 0x00, 0x02, 0x00};
const uint8_t kFlagRequest[8] = {0xF0, 0x0D, 0x00, 0x05, 0x02, 0x00, 0x00, 0x00};
const uint8_t kFlagEcho[6] = {0x0D, 0x00, 0x05, 0x02, 0x00, 0x00};
constexpr size_t kMinRequestLength = 9;
constexpr size_t kMinReplyLength = 7;
// The array needs this pause before it takes the next request.
constexpr auto kRequestPause = std::chrono::milliseconds(40);
}  // namespace

void enumerateCondorArrays(CondorArrayMap &arrays) {
    arrays.clear();
    if (!HidLibraryInit::instance()) return;
    hid_device_info *list = hidaccess::enumerate(kCondorVendorId, kCondorProductId);
    for (hid_device_info *e = list; e; e = e->next) {
        if (e->interface_number != kCondorInterface || !e->path) continue;
        arrays[e->path] = e->product_string ? utf16FromWide(e->product_string) : std::u16string();
    }
    hid_free_enumeration(list);
}

QZ_CondorHid::QZ_CondorHid(const std::string &devicePath) : HidDevice(devicePath.c_str()) {}

int QZ_CondorHid::exchange(const uint8_t (&request)[8], const uint8_t (&echo)[6], std::vector<uint8_t> &reply,
                           std::chrono::milliseconds before) {
    reply.clear();
    if (!isOpen()) return -1;
    // The buffer holds at least the id byte and the 8 request bytes, and the whole input report
    // when that is longer. An input length of 64 gives 64 bytes, and 0 gives 9. The same size
    // serves both the write and the read.
    size_t n = std::max<size_t>(kMinRequestLength, inputReportLength);
    std::vector<uint8_t> buffer(n, 0);
    // Byte 0 stays 0 as the report id, so the request starts at byte 1.
    std::copy(std::begin(request), std::end(request), buffer.begin() + 1);
    int count = 0;
    {
        std::lock_guard<std::mutex> lk(requestLock);
        // Sleeping under the lock keeps the pause between any two requests, including requests
        // from different threads.
        std::this_thread::sleep_for(before + kRequestPause);
        if (!writeReport(buffer.data(), int(n))) return -1;
        std::fill(buffer.begin(), buffer.end(), 0);
        // The array's replies are parsed as hidapi delivers them (the echo
        // is searched wherever it lies; the reply keeps the bytes the array sent).
        count = readReportAsDelivered(buffer.data(), int(n));
    }
    int found = -1;
    if (count >= int(kMinReplyLength)) {
        // The echo must lie within the first count-1 bytes so its next byte was read.
        auto last = buffer.begin() + (count - 1);
        auto it = std::search(buffer.begin(), last, std::begin(echo), std::end(echo));
        if (it != last) found = int(it - buffer.begin()) + 6;
    }
    // A failed or empty read leaves reply empty.
    reply.assign(buffer.begin(), buffer.begin() + std::max(count, 0));
    return found;
}

bool QZ_CondorHid::queryTalkerSector(int &sectorNumber, std::vector<uint8_t> &reply,
                                     std::chrono::milliseconds before) {
    sectorNumber = 0;
    int at = exchange(kSectorRequest, kSectorEcho, reply, before);
    if (at < 0) return false;
    // A byte of 2 after the echo gives sector 3.
    sectorNumber = reply[size_t(at)] + 1;
    return true;
}

int QZ_CondorHid::queryFlag0D(std::vector<uint8_t> &reply) {
    int at = exchange(kFlagRequest, kFlagEcho, reply);
    if (at < 0) return -1;
    // at always lies inside reply, because exchange only returns positions below count.
    return reply[size_t(at)] == 1 ? 1 : 0;
}

bool QZ_CondorHid::queryTalkerAngle(int &angle) {
    angle = 0;
    int sector = 0;
    std::vector<uint8_t> reply;
    if (queryTalkerSector(sector, reply)) angle = sectorToAngle(unsigned(sector));
    // A failed query or a sector outside 1 to 7 gives angle 0 and false.
    return angle != 0;
}

int QZ_CondorHid::sectorToAngle(unsigned sectorNumber) {
    static const int angles[] = {20, 50, 70, 90, 110, 130, 160};
    // Sector 3 maps to 70 degrees.
    return sectorNumber >= 1 && sectorNumber <= 7 ? angles[sectorNumber - 1] : 0;
}
