// The configuration directory outside the program and the two files in it:
// aliases.conf (the alias configuration) and logins.conf (the secrets).
#pragma once

#include "platform/profile.h"

#include <QString>

namespace platform {

// $VARNEL_POS_CONFIG when set, else $XDG_CONFIG_HOME/varnel-pos (default
// ~/.config/varnel-pos) when it exists, else /etc/varnel-pos.
QString configDirectory();
QString aliasesPath();
QString loginsPath();

// Reads logins.conf. The file must be a regular file (not a symbolic link)
// with no group-write and no world bits; a missing file gives an empty
// profile. Anything else raises Exception naming the file and the fix.
Profile readLogins();

} // namespace platform
