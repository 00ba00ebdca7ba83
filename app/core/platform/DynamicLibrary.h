#pragma once

#include <QString>

// A shared library loaded at run time (dlopen), unloaded when freed or
// destroyed. A plain file name is found by the dynamic loader's search order.
class TDynamicLibrary {
public:
    TDynamicLibrary() = default;
    ~TDynamicLibrary() { Free(); }
    TDynamicLibrary(const TDynamicLibrary &) = delete;
    TDynamicLibrary &operator=(const TDynamicLibrary &) = delete;

    bool Load(const QString &path);
    void Free();
    bool IsLoaded() const { return FHandle != nullptr; }
    // Address of an exported symbol, or null.
    void *Symbol(const char *name) const;

    template <typename Fn>
    bool Bind(const char *name, Fn &fn) const
    {
        fn = reinterpret_cast<Fn>(Symbol(name));
        return fn != nullptr;
    }

private:
    void *FHandle = nullptr;
};
