// The clearing password: PASSWORD HASH in section [CLEARING] of logins.conf,
// an argon2id hash of the password's upper-case text.
#pragma once

#include <QByteArray>
#include <QString>

// The configured hash with its line; empty when none is configured or
// logins.conf cannot be read (its refusal is reported when the connections
// open).
struct ConfiguredHash
{
    QByteArray hash;
    int line = 0;
};
ConfiguredHash clearingPasswordHash();

// True when entry, upper-cased, is the configured clearing password. The
// entry's text is wiped afterwards; no configured password matches nothing.
// A configured hash that cannot be used raises Exception naming logins.conf,
// the line and what is wrong, without quoting the value.
bool clearingPasswordMatches(QString &entry);
