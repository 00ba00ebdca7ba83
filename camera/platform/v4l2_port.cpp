/*
 * Connects the V4l2Port interface to the real system and chooses which port the library uses.
 * SystemV4l2Port lists the /dev/videoN nodes and reads the USB product string from sysfs. It
 * passes open, close and ioctl straight to the kernel. v4l2Port prefers a port installed with
 * setV4l2Port, then one returned by a vorkel_v4l2_test_port function visible in the process, and
 * only then the system port. v4l2Ioctl sends each request through whichever port that returns.
 */
#include "v4l2_port.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <sys/ioctl.h>
#include <unistd.h>

namespace vorkel {
namespace {

class SystemV4l2Port final : public V4l2Port {
public:
    std::vector<std::string> nodes() override
    {
        // Each path is kept with its number so the sort puts /dev/video2 before /dev/video10,
        // which a string sort would not.
        std::vector<std::pair<long, std::string>> found;
        DIR* dir = ::opendir("/dev");
        if (!dir)
            return {};
        while (dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            if (std::strncmp(name, "video", 5) != 0 || name[5] == '\0')
                continue;
            char* end = nullptr;
            long number = std::strtol(name + 5, &end, 10);
            if (*end != '\0')
                continue;
            found.emplace_back(number, std::string("/dev/") + name);
        }
        ::closedir(dir);
        std::sort(found.begin(), found.end());
        std::vector<std::string> paths;
        for (auto& f : found)
            paths.push_back(std::move(f.second));
        return paths;
    }

    bool usbProduct(const std::string& node, std::string& product) override
    {
        // /sys/class/video4linux/videoN/device is the USB interface; the
        // product string belongs to the USB device above it.
        std::string base = node.substr(node.rfind('/') + 1);
        std::ifstream in("/sys/class/video4linux/" + base + "/device/../product");
        if (!in)
            return false;
        // An empty file sets failbit, not badbit, so it still counts as found, with an empty
        // product.
        std::getline(in, product);
        return !in.bad();
    }

    int open(const std::string& node) override
    {
        return ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }

    int close(int fd) override { return ::close(fd); }

    int ioctl(int fd, unsigned long request, void* arg) override
    {
        return ::ioctl(fd, request, arg);
    }
};

std::atomic<V4l2Port*> installed{nullptr};

V4l2Port* testPort()
{
    using Hook = V4l2Port* (*)();
    // Looked up once per library copy; RTLD_DEFAULT searches the process's global symbols, such as
    // the test program's.
    static Hook hook = reinterpret_cast<Hook>(::dlsym(RTLD_DEFAULT, "vorkel_v4l2_test_port"));
    return hook ? hook() : nullptr;
}

} // namespace

V4l2Port& v4l2Port()
{
    if (V4l2Port* port = installed.load())
        return *port;
    if (V4l2Port* port = testPort())
        return *port;
    static SystemV4l2Port system;
    return system;
}

void setV4l2Port(V4l2Port* port) { installed.store(port); }

bool v4l2Ioctl(int fd, unsigned long request, void* arg)
{
    V4l2Port& port = v4l2Port();
    int result;
    do {
        result = port.ioctl(fd, request, arg);
    } while (result == -1 && errno == EINTR);
    return result == 0;
}

} // namespace vorkel
