#include "DynamicLibrary.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace {

// The folder of the running program, where the program's libraries lie.
QString ProgramFolder()
{
    static const QString folder = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).path();
    return folder;
}

} // namespace

bool TDynamicLibrary::Load(const QString &path)
{
    Free();
    if (path.isEmpty())
        return false;
    // A plain file name is looked for in the program's own folder first. The
    // program's run path says the same, but the loader applies it only when
    // the program itself calls dlopen, not when a preloaded interposer (a
    // sanitizer runtime) does it on the program's behalf.
    QString file = path;
    if (!path.contains(QLatin1Char('/'))) {
        const QString beside = ProgramFolder() + QLatin1Char('/') + path;
        if (QFileInfo::exists(beside))
            file = beside;
    }
    // RTLD_NOW: a library whose own dependencies cannot be resolved fails
    // here, not later in the middle of a call.
    FHandle = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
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
