#include "DynamicLibrary.h"

#include <QFile>

#include <dlfcn.h>

bool TDynamicLibrary::Load(const QString &path)
{
    Free();
    if (path.isEmpty())
        return false;
    // RTLD_NOW: a library whose own dependencies cannot be resolved fails
    // here, not later in the middle of a call.
    FHandle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    return FHandle != nullptr;
}

void TDynamicLibrary::Free()
{
    if (FHandle) {
        dlclose(FHandle);
        FHandle = nullptr;
    }
}

void *TDynamicLibrary::Symbol(const char *name) const
{
    return FHandle ? dlsym(FHandle, name) : nullptr;
}
