/*
 * Compares a typed password with the hash configured in the logins file. The hash is read afresh
 * for each test and checked for usability first; only then is the entry upper-cased and verified.
 */
#include "uni_ClearingPassword.h"

#include "uni_Settings.h"

#include "platform/application.h"
#include "platform/password.h"

ConfiguredHash clearingPasswordHash()
{
    try {
        const platform::Profile logins = readLogins();
        if (const platform::ProfileEntry *e = logins.entry(QStringLiteral("CLEARING"), QStringLiteral("PASSWORD HASH")))
            return {e->value.toLatin1(), e->line};
    } catch (const platform::Exception &) {
    }
    return {};
}

bool clearingPasswordMatches(QString &entry)
{
    const ConfiguredHash configured = clearingPasswordHash();
    // An empty hash means none is configured: it is not reported as a problem and simply ends in
    // no match.
    const QString problem = configured.hash.isEmpty() ? QString() : platform::hashProblem(configured.hash);
    if (!problem.isEmpty()) {
        platform::wipe(entry);
        throw platform::Exception(QStringLiteral("%1, line %2: the PASSWORD HASH of [CLEARING] %3; no password unlocks "
                                                 "until it is replaced with the line that varnel-pos-password prints")
                                      .arg(loginsPath(), QString::number(configured.line), problem));
    }
    // Upper-casing makes "abc1" and "ABC1" equal. The upper-cased text and its bytes are further
    // copies of the password, so each is wiped along with the entry.
    QString upper = platform::upperCaseAscii(entry);
    QByteArray bytes = upper.toUtf8();
    const bool match = !configured.hash.isEmpty() && platform::verifyPasswordHash(configured.hash, bytes);
    platform::wipe(bytes);
    platform::wipe(upper);
    platform::wipe(entry);
    return match;
}
