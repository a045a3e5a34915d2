/*
 * Checks, verifies and makes argon2id password hashes with libsodium, and clears secrets from
 * memory. hashProblem reads the costs out of the stored string, and verifyPasswordHash consults it
 * before libsodium allocates or computes anything. When the library cannot be initialised,
 * verifying returns false but hashing throws.
 */
#include "platform/password.h"

#include "platform/application.h"

#include <QRegularExpression>

#include <sodium.h>

namespace platform {

namespace {
// Verification never spends more than this; the stored string sets the cost.
constexpr qulonglong maxMemoryKiB = 256 * 1024;
constexpr qulonglong maxPasses = 16;

bool sodiumReady()
{
    // Initialised on the first call and remembered. sodium_init returns 1 when the library was
    // already set up, so only a negative value is a failure.
    static const bool ready = sodium_init() >= 0;
    return ready;
}
} // namespace

QString upperCaseAscii(const QString &text)
{
    QString result = text;
    for (QChar &c : result)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return result;
}

QString hashProblem(const QByteArray &hash)
{
    static const QRegularExpression form(
        QStringLiteral("^\\$argon2id\\$v=19\\$m=(\\d{1,10}),t=(\\d{1,10}),p=(\\d{1,3})\\$[A-Za-z0-9+/]+\\$[A-Za-z0-9+/]+$"));
    static const QRegularExpression otherScheme(QStringLiteral("^\\$[A-Za-z0-9-]+\\$"));
    const QString text = QString::fromLatin1(hash);
    const auto match = form.match(text);
    // crypto_pwhash_STRBYTES counts the terminating zero, so the text itself must be shorter.
    if (!match.hasMatch() || hash.size() >= int(crypto_pwhash_STRBYTES)) {
        if (!hash.startsWith("$argon2id$") && otherScheme.match(text).hasMatch())
            return QStringLiteral("is not an argon2id hash");
        return QStringLiteral("is malformed");
    }
    // The pattern admits at most ten digits, which always fit in 64 bits, so these conversions
    // cannot overflow.
    const qulonglong m = match.captured(1).toULongLong();
    const qulonglong t = match.captured(2).toULongLong();
    const qulonglong p = match.captured(3).toULongLong();
    if (m < 8 || t < 1 || p < 1)
        return QStringLiteral("is malformed");
    // For example, m=65536,t=2,p=1 passes, while m=262145 is one over 256 * 1024 and is refused.
    if (m > maxMemoryKiB || t > maxPasses || p != 1)
        return QStringLiteral("asks for costs over the limits (memory at most %1 KiB, at most %2 passes, one lane)")
            .arg(maxMemoryKiB)
            .arg(maxPasses);
    return {};
}

bool hashCostsAcceptable(const QByteArray &hash)
{
    return hashProblem(hash).isEmpty();
}

bool verifyPasswordHash(const QByteArray &hash, const QByteArray &password)
{
    if (!sodiumReady() || !hashCostsAcceptable(hash))
        return false;
    return crypto_pwhash_str_verify(hash.constData(), password.constData(),
                                    static_cast<unsigned long long>(password.size()))
           == 0;
}

QByteArray hashPassword(const QByteArray &password)
{
    if (!sodiumReady())
        throw Exception(QStringLiteral("libsodium cannot be initialised"));
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.constData(), static_cast<unsigned long long>(password.size()),
                              crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                              crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        throw Exception(QStringLiteral("Not enough memory to hash the password"));
    // The result is zero-terminated text, so the copy stops at its end and leaves out the rest of
    // the buffer.
    return QByteArray(out);
}

void wipe(QString &text)
{
    // The size is in bytes: 8 characters clear 16. This comes before clear(), which lets go of the
    // buffer.
    if (!text.isEmpty())
        sodium_memzero(text.data(), size_t(text.size()) * sizeof(QChar));
    text.clear();
}

void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        sodium_memzero(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

} // namespace platform
