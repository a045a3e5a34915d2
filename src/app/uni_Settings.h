// The program's settings outside the application directory: the
// configuration directory and the two files in it, aliases.conf (the alias
// configuration) and logins.conf (the secrets).
#pragma once

#include "platform/database.h"
#include "platform/profile.h"

#include <QString>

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
platform::Profile readAliases();
// logins.conf; a missing file gives an empty profile.
platform::Profile readLogins();

// aliases.conf as the session's alias configuration.
platform::AliasConfiguration aliasConfiguration();

// A connection's login from its section of logins.conf (by database name):
// USER NAME, by default the connection's built-in one, and PASSWORD, which a
// server needs. Raises Exception when logins.conf is refused or has no
// PASSWORD that is needed.
platform::Login connectionLogin(const platform::Database &db, bool passwordNeeded);
