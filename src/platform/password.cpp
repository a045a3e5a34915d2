#include "platform/password.h"

#include "platform/application.h"
#include "platform/config.h"

#include <QRegularExpression>

#include <sodium.h>

namespace platform {

namespace {
// Verification never spends more than this; the stored string sets the cost.
constexpr qulonglong maxMemoryKiB = 256 * 1024;
constexpr qulonglong maxPasses = 16;

bool sodiumReady()
{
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

bool hashCostsAcceptable(const QByteArray &hash)
{
    static const QRegularExpression form(
        QStringLiteral("^\\$argon2id\\$v=19\\$m=(\\d{1,10}),t=(\\d{1,10}),p=(\\d{1,3})\\$[A-Za-z0-9+/]+\\$[A-Za-z0-9+/]+$"));
    const auto match = form.match(QString::fromLatin1(hash));
    if (!match.hasMatch())
        return false;
    const qulonglong m = match.captured(1).toULongLong();
    const qulonglong t = match.captured(2).toULongLong();
    const qulonglong p = match.captured(3).toULongLong();
    return m >= 8 && m <= maxMemoryKiB && t >= 1 && t <= maxPasses && p == 1;
}

bool verifyPasswordHash(const QByteArray &hash, const QByteArray &password)
{
    if (!sodiumReady() || !hashCostsAcceptable(hash) || hash.size() >= int(crypto_pwhash_STRBYTES))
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
    return QByteArray(out);
}

QByteArray clearingPasswordHash()
{
    try {
        return readLogins().value(QStringLiteral("CLEARING"), QStringLiteral("PASSWORD HASH")).toLatin1();
    } catch (const Exception &) {
        return {};
    }
}

bool clearingPasswordMatches(QString &entry)
{
    const QByteArray hash = clearingPasswordHash();
    QString upper = upperCaseAscii(entry);
    QByteArray bytes = upper.toUtf8();
    const bool match = !hash.isEmpty() && verifyPasswordHash(hash, bytes);
    wipe(bytes);
    wipe(upper);
    wipe(entry);
    return match;
}

void wipe(QString &text)
{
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
