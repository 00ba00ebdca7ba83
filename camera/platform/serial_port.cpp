/*
 * Finds, locks and drives serial devices for the camera link. Listing reads a tty class folder,
 * keeps ttyUSB, ttyACM and hardware-backed ttyS entries, and sorts them by group and then by
 * number. Locking takes a non-blocking exclusive flock. The timeouts set the termios byte count
 * and gap for reads. Writing retries write and waits in poll until everything is out or a deadline
 * passes.
 */
#include "serial_port.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <poll.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

namespace vorkel {
namespace {

// group is the index of the matching prefix and is sorted first, then number. Sorting by number
// puts ttyUSB2 before ttyUSB10, which string order would not.
struct Candidate {
    int group;
    long number;
    std::string name;
};

// "ttyUSB12" with prefix "ttyUSB" gives 12; -1 when the rest is not a number.
long numberAfter(const std::string& name, const std::string& prefix) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return -1;
    std::string rest = name.substr(prefix.size());
    // Allowing at most six digits keeps strtol far from overflow.
    if (rest.size() > 6 || !std::all_of(rest.begin(), rest.end(), ::isdigit)) return -1;
    return std::strtol(rest.c_str(), nullptr, 10);
}

std::string driverOf(const std::string& ttyDir) {
    char target[PATH_MAX];
    // The driver is the last path component of the device/driver link's target; a tty without that
    // link gives empty and is dropped as ttyS.
    ssize_t n = ::readlink((ttyDir + "/device/driver").c_str(), target, sizeof target - 1);
    if (n <= 0) return {};
    target[n] = 0;
    std::string t(target);
    auto slash = t.rfind('/');
    return slash == std::string::npos ? t : t.substr(slash + 1);
}

}  // namespace

bool listSerialDevices(const std::string& ttyClassDir, std::vector<std::string>& devices,
                       std::string& error) {
    devices.clear();
    DIR* dir = ::opendir(ttyClassDir.c_str());
    if (!dir) {
        error = "Can't open " + ttyClassDir + ".";
        return false;
    }
    static const char* const prefixes[] = {"ttyUSB", "ttyACM", "ttyS"};
    std::vector<Candidate> found;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        // Prefixes are tried in order, and the first match decides the group.
        for (int g = 0; g < 3; ++g) {
            long n = numberAfter(name, prefixes[g]);
            if (n < 0) continue;
            // The 8250 driver registers ttyS0..31 whether or not a UART is fitted;
            // only ports that another bus (PNP, PCI) reports are real.
            if (g == 2) {
                std::string driver = driverOf(ttyClassDir + "/" + name);
                if (driver.empty() || driver == "serial8250") break;
            }
            found.push_back({g, n, name});
            break;
        }
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        return a.group != b.group ? a.group < b.group : a.number < b.number;
    });
    for (const auto& c : found) devices.push_back("/dev/" + c.name);
    return true;
}

int lockSerialDevice(int fd) {
    // An exclusive lock already held elsewhere makes flock fail with EWOULDBLOCK, which is
    // reported as EBUSY; other errors pass through unchanged.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    return errno == EWOULDBLOCK ? EBUSY : errno;
}

bool setSerialTimeouts(int fd) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return false;
    // At least one byte per read, 100 ms between bytes: a read never ends empty,
    // so an empty read means the device hung up.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 1;
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

int boundedWrite(int fd, const unsigned char* data, int size, int msPerByte, int msConstant,
                 int& errorCode) {
    using Clock = std::chrono::steady_clock;
    errorCode = 0;
    // For example, 10 bytes at 2 ms per byte plus a 50 ms constant give a 70 ms deadline.
    const auto deadline = Clock::now() + std::chrono::milliseconds(msPerByte * size + msConstant);
    int done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n > 0) {
            done += static_cast<int>(n);
            continue;
        }
        // An interrupted write is retried at once.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            errorCode = errno;
            break;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // After EAGAIN or a zero-byte write, the loop waits for the port to accept more data until
        // the deadline. Once the deadline has passed, the loop ends with a short count and
        // errorCode 0.
        if (left.count() <= 0) break;
        pollfd p{fd, POLLOUT, 0};
        // An interrupted poll is not an error; the loop comes back and tries the write again.
        if (::poll(&p, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) {
            errorCode = errno;
            break;
        }
    }
    return done;
}

}  // namespace vorkel
