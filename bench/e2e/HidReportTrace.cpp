// Preloaded into Zelmic ahead of the simulated hidapi by the end-to-end
// bench: every reply the device library reads from the array is written, with
// the monotonic time it arrived, to the file named by E2E_HID_TRACE, as
// "<nanoseconds> <sector>" (-1 when the reply holds no sector).
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>

struct hid_device_;

namespace {

using ReadTimeout = int (*)(hid_device_*, unsigned char*, size_t, int);

int TraceFile() {
    static const int fd = [] {
        const char* name = std::getenv("E2E_HID_TRACE");
        return name ? ::open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
    }();
    return fd;
}

int SectorOf(const unsigned char* data, int length) {
    static const unsigned char echo[] = {0x0F, 0x00, 0x05, 0x00, 0x02, 0x00};
    for (int at = 0; at + 7 <= length; ++at) {
        bool match = true;
        for (int i = 0; i < 6 && match; ++i) match = data[at + i] == echo[i];
        if (match) return data[at + 6];
    }
    return -1;
}

}  // namespace

extern "C" int hid_read_timeout(hid_device_* device, unsigned char* data, size_t length, int milliseconds) {
    static const auto next = reinterpret_cast<ReadTimeout>(::dlsym(RTLD_NEXT, "hid_read_timeout"));
    if (next == nullptr) return -1;
    const int n = next(device, data, length, milliseconds);
    const int fd = TraceFile();
    if (n > 0 && fd >= 0) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        char line[64];
        const int size = std::snprintf(line, sizeof line, "%lld %d\n",
                                       static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, SectorOf(data, n));
        if (size > 0) (void)!::write(fd, line, static_cast<size_t>(size));
    }
    return n;
}
