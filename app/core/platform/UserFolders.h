#pragma once

#include <QString>

// The user's application-data folder: $XDG_CONFIG_HOME when it is an
// absolute path, else ~/.config; empty when the user has no home folder.
QString AppDataFolder();
