// libVorkel.so as a program sees it: loaded by file name, its eleven
// functions bound by name.
#pragma once

#include "Vorkel.h"

#include <dlfcn.h>
#include <string>

namespace vorkel::testing {

struct VorkelLibrary {
    void* handle = nullptr;
    decltype(&::GetCameras) GetCameras = nullptr;
    decltype(&::GetCamera) GetCamera = nullptr;
    decltype(&::SetCamera) SetCamera = nullptr;
    decltype(&::SetCamera2) SetCamera2 = nullptr;
    decltype(&::GetPan) GetPan = nullptr;
    decltype(&::GetTilt) GetTilt = nullptr;
    decltype(&::GetZoom) GetZoom = nullptr;
    decltype(&::SetPan) SetPan = nullptr;
    decltype(&::SetTilt) SetTilt = nullptr;
    decltype(&::SetZoom) SetZoom = nullptr;
    decltype(&::TestCameraConnection) TestCameraConnection = nullptr;

    bool load()
    {
        handle = ::dlopen("libVorkel.so", RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return false;
        return bind(GetCameras, "GetCameras") && bind(GetCamera, "GetCamera") && bind(SetCamera, "SetCamera") &&
               bind(SetCamera2, "SetCamera2") && bind(GetPan, "GetPan") && bind(GetTilt, "GetTilt") &&
               bind(GetZoom, "GetZoom") && bind(SetPan, "SetPan") && bind(SetTilt, "SetTilt") &&
               bind(SetZoom, "SetZoom") && bind(TestCameraConnection, "TestCameraConnection");
    }

    // Unloads; true when the library has really left the process.
    bool unload()
    {
        if (handle && ::dlclose(handle) != 0)
            return false;
        handle = nullptr;
        void* still = ::dlopen("libVorkel.so", RTLD_NOW | RTLD_NOLOAD);
        if (still) {
            ::dlclose(still);
            return false;
        }
        return true;
    }

    ~VorkelLibrary()
    {
        if (handle)
            ::dlclose(handle);
    }

private:
    template <class F>
    bool bind(F& function, const char* name)
    {
        function = reinterpret_cast<F>(::dlsym(handle, name));
        return function != nullptr;
    }
};

// A UTF-16 list of NUL-terminated names, up to the empty name that ends it.
inline std::u16string listText(const char16_t* list, size_t limit = 65536)
{
    size_t n = 0;
    while (n + 1 < limit && !(list[n] == 0 && (n == 0 || list[n - 1] == 0)))
        ++n;
    return std::u16string(list, n);
}

} // namespace vorkel::testing
