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

// The two files are trusted only as ssh trusts its keys: each must be a
// regular file (not a symbolic link, FIFO or directory) of at most 1 MiB,
// owned by the effective user or root, that no one else may change:
// no group-write and no world-write bit. logins.conf holds the secrets, so it
// may have no world bits at all. Anything else raises Exception naming the
// file, what is wrong and the chown or chmod that fixes it; no message quotes
// anything of the file.

// aliases.conf; a missing file is an error too.
Profile readAliases();
// logins.conf; a missing file gives an empty profile.
Profile readLogins();

} // namespace platform
