// The clearing password, held as an argon2id hash of its upper-case text.
#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Upper-cases the letters a to z and nothing else.
QString upperCaseAscii(const QString &text);

// True when the hash is a well-formed argon2id string whose memory and time
// costs are within the limits that verification may spend.
bool hashCostsAcceptable(const QByteArray &hash);

// Verifies password against hash in constant time; refuses, without
// computing, a hash whose costs are out of bounds. The caller wipes password.
bool verifyPasswordHash(const QByteArray &hash, const QByteArray &password);

// Makes the hash of password, at the interactive costs.
QByteArray hashPassword(const QByteArray &password);

// The configured hash: PASSWORD HASH in section CLEARING of logins.conf;
// empty when none is configured or logins.conf cannot be read.
QByteArray clearingPasswordHash();

// True when entry, upper-cased, is the configured clearing password. The
// entry's text is wiped afterwards; no configured password matches nothing.
bool clearingPasswordMatches(QString &entry);

void wipe(QString &text);
void wipe(QByteArray &bytes);

} // namespace platform
