// Passwords kept as argon2id hashes (libsodium), and wiping secrets held in
// memory.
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

void wipe(QString &text);
void wipe(QByteArray &bytes);

} // namespace platform
