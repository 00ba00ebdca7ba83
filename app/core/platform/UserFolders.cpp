/*
 * Finds the user's configuration folder. An absolute $XDG_CONFIG_HOME comes first; otherwise it
 * uses the home folder plus /.config. The home folder is an absolute $HOME, or else the
 * password-database entry for the real user ID.
 */
#include "UserFolders.h"

#include <QFile>

#include <cstdlib>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace {

QString HomeFolder()
{
    const char *home = std::getenv("HOME");
    if (home && home[0] == '/')
        return QFile::decodeName(home);
    struct passwd entry {};
    struct passwd *result = nullptr;
    // The buffer holds the entry's strings and has a fixed size. When the entry needs more,
    // getpwuid_r fails and the result is an empty string, with no retry.
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir
        && result->pw_dir[0] == '/')
        return QFile::decodeName(result->pw_dir);
    return QString();
}

} // namespace

QString AppDataFolder()
{
    // Relative values are ignored, as the XDG base-directory rules say.
    const char *config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return QFile::decodeName(config);
    const QString home = HomeFolder();
    return home.isEmpty() ? QString() : home + QStringLiteral("/.config");
}
