// COM names to serial devices: a folder of links, with the system's own list
// as the default for names the folder does not hold.
#include "ComPortMap.h"
#include "serial_port.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <map>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorkel {
namespace {

// Returns the variable's value, or fallback when it is unset or empty.
std::string envOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

// Uses HOME first, then the home folder in the password entry; returns empty when neither gives
// one.
std::string homeFolder() {
    std::string home = envOr("HOME", "");
    if (home.empty()) {
        if (const passwd* pw = ::getpwuid(::getuid())) home = pw->pw_dir ? pw->pw_dir : "";
    }
    return home;
}

// The "COM" prefix is matched without regard to case.
bool startsWithCom(const std::string& name) {
    return name.size() >= 3 && std::toupper(static_cast<unsigned char>(name[0])) == 'C' &&
           std::toupper(static_cast<unsigned char>(name[1])) == 'O' &&
           std::toupper(static_cast<unsigned char>(name[2])) == 'M';
}

std::string linkPath(int n) { return comPortMapFolder() + "/com" + std::to_string(n); }

// Returns the absolute path with every link resolved, or empty when realpath fails, for example
// because the target is gone.
std::string canonical(const std::string& path) {
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// Links com<n> in the map folder whose device exists: number to device path.
std::map<int, std::string> mappedPorts() {
    std::map<int, std::string> mapped;
    DIR* dir = ::opendir(comPortMapFolder().c_str());
    if (!dir) return mapped;
    while (dirent* e = ::readdir(dir)) {
        // Entries that are not COM<n> give 0 and are skipped; this includes "." and "..". Since
        // the match ignores case, "com3" counts.
        int n = comPortNumber(e->d_name);
        if (n <= 0) continue;
        // A link whose target no longer exists resolves to empty and is left out.
        std::string device = canonical(comPortMapFolder() + "/" + e->d_name);
        if (!device.empty()) mapped[n] = device;
    }
    ::closedir(dir);
    return mapped;
}

}  // namespace

// The folder named by kComPortMapEnv wins; otherwise it is Tandrel/comports under XDG_CONFIG_HOME,
// or under ~/.config when that is unset.
std::string comPortMapFolder() {
    std::string config = envOr("XDG_CONFIG_HOME", homeFolder() + "/.config");
    return envOr(kComPortMapEnv, config + "/Tandrel/comports");
}

int comPortNumber(const std::string& name) {
    // Valid names are "COM" followed by one to six digits: "com12" gives 12. "COM" alone, longer
    // names, and any non-digit after the prefix give 0, and so does "COM0", so 0 always means no
    // number.
    if (!startsWithCom(name) || name.size() == 3 || name.size() > 9) return 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
    }
    return std::atoi(name.c_str() + 3);
}

bool systemSerialPorts(std::vector<std::string>& devices, std::string& error) {
    return listSerialDevices(envOr(kSerialSysfsEnv, "/sys/class/tty"), devices, error);
}

std::string resolveComPort(const std::string& name) {
    int n = comPortNumber(name);
    // For a name that is not COM<n>: a COM-prefixed name without a slash, such as "COMX", resolves
    // to empty; any other name is treated as a device path and returned unchanged.
    if (n == 0) return startsWithCom(name) && name.find('/') == std::string::npos ? std::string() : name;
    std::string link = linkPath(n);
    struct stat st {};
    // lstat finds the link even when its target is gone, and the link path itself is what is
    // returned.
    if (::lstat(link.c_str(), &st) == 0) return link;
    std::vector<std::string> devices;
    std::string error;
    // Without a link, COM<n> is the n-th system serial device: COM1 is devices[0]. A number beyond
    // the list resolves to empty.
    if (!systemSerialPorts(devices, error) || static_cast<std::size_t>(n) > devices.size()) return {};
    return devices[n - 1];
}

bool listComPorts(std::vector<ComPortEntry>& ports, std::string& error) {
    ports.clear();
    std::vector<std::string> devices;
    bool ok = systemSerialPorts(devices, error);
    // Mapped links come first. Each system device then takes number i+1 unless that number is
    // mapped or its resolved device already has a number. For example, with com1 linked to
    // /dev/ttyUSB1 and system devices ttyUSB0 and ttyUSB1, ttyUSB0 loses number 1 and ttyUSB1 is
    // already taken, so only COM1 (ttyUSB1) results.
    std::map<int, std::string> byNumber = mappedPorts();
    std::vector<std::string> taken;
    for (const auto& [n, device] : byNumber) taken.push_back(device);
    for (std::size_t i = 0; i < devices.size(); ++i) {
        int n = static_cast<int>(i) + 1;
        std::string device = canonical(devices[i]);
        if (device.empty()) device = devices[i];
        if (byNumber.count(n) || std::find(taken.begin(), taken.end(), device) != taken.end()) continue;
        byNumber[n] = device;
        taken.push_back(device);
    }
    for (const auto& [n, device] : byNumber) ports.push_back({"COM" + std::to_string(n), device});
    // The result reflects only the system listing; mapped entries are returned even when that
    // listing fails.
    return ok;
}

bool mapComPort(int n, const std::string& device, std::string* error) {
    if (n <= 0) {
        if (error) *error = "COM numbers start at 1";
        return false;
    }
    std::string folder = comPortMapFolder();
    // Each ancestor folder is created in turn, searching from the second character so a leading
    // slash does not yield an empty name. For "/h/a/x" this makes "/h", then "/h/a", then
    // "/h/a/x". mkdir errors such as an existing folder are ignored, and symlink reports the
    // outcome.
    for (std::size_t pos = 1; pos != std::string::npos;) {
        pos = folder.find('/', pos + 1);
        ::mkdir(folder.substr(0, pos).c_str(), 0755);
    }
    std::string link = linkPath(n);
    ::unlink(link.c_str());
    if (::symlink(device.c_str(), link.c_str()) != 0) {
        if (error) *error = "Can't create " + link;
        return false;
    }
    return true;
}

// True only when a link existed and was removed.
bool unmapComPort(int n) { return n > 0 && ::unlink(linkPath(n).c_str()) == 0; }

}  // namespace vorkel
