// The clearing password, held as an argon2id hash of its upper-case text.
#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Upper-cases the letters a to z and nothing else.
QString upperCaseAscii(const QString &text);

// Why a stored hash cannot be used (it is malformed, of another algorithm,
// or asks for costs over the limits that verification may spend); empty
// when it can. Never quotes the hash.
QString hashProblem(const QByteArray &hash);

// True when the hash is a well-formed argon2id string whose memory and time
// costs are within the limits that verification may spend.
bool hashCostsAcceptable(const QByteArray &hash);

// Verifies password against hash in constant time; refuses, without
// computing, a hash whose costs are out of bounds. The caller wipes password.
bool verifyPasswordHash(const QByteArray &hash, const QByteArray &password);

// Makes the hash of password, at the interactive costs.
QByteArray hashPassword(const QByteArray &password);

// The configured hash: PASSWORD HASH in section CLEARING of logins.conf,
// with its line; empty when none is configured or logins.conf cannot be read
// (its refusal is reported when the connections open).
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

// Keeps secrets held in memory out of core files: no core file, and a
// process that is not dumpable (no core, no ptrace attach by the same user,
// /proc/PID/mem, environ and fd readable by root only).
void disableCoreDumps();

void wipe(QString &text);
void wipe(QByteArray &bytes);

} // namespace platform
