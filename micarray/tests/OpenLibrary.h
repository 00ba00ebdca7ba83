// Loads a library the way the program does: by plain name, found through the
// program's run path ($ORIGIN). Under ASan dlopen is called from the
// sanitizer's runtime, whose run path is not the program's: then the library
// beside the program is named in full.
#pragma once

#include <dlfcn.h>
#include <unistd.h>

#include <string>

inline void *openBesideProgram(const char *name, int flags) {
    if (void *lib = dlopen(name, flags)) return lib;
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return nullptr;
    std::string dir(exe, size_t(n));
    return dlopen((dir.substr(0, dir.rfind('/') + 1) + name).c_str(), flags);
}
