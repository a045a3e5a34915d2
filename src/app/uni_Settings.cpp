/*
 * Locates the configuration directory and reads the alias and login files from it, refusing a file
 * whose type, owner, permissions or size is not acceptable. Both go through readTrusted, but a
 * missing alias file is an error while a missing logins file counts as empty. The database session
 * receives readAliases through aliasConfiguration, and connectionLogin supplies the credentials as
 * a connection opens. Nothing is cached here, so each call reads its file again.
 */
#include "uni_Settings.h"

#include "platform/application.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::Exception;
using platform::Profile;
using platform::SettingsFile;

QString configDirectory()
{
    // Returned without testing that it exists: a mistyped directory does not fall back to the ones
    // below.
    const QString explicitDir = qEnvironmentVariable("VARNEL_POS_CONFIG");
    if (!explicitDir.isEmpty())
        return explicitDir;
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    const QString user = base + QStringLiteral("/varnel-pos");
    // The directory is chosen as a whole. Once the user's own exists, a file missing from it is
    // not looked for in /etc.
    if (QFileInfo(user).isDir())
        return user;
    return QStringLiteral("/etc/varnel-pos");
}

QString aliasesPath()
{
    return configDirectory() + QStringLiteral("/aliases.conf");
}

QString loginsPath()
{
    return configDirectory() + QStringLiteral("/logins.conf");
}

namespace {

constexpr qint64 maxConfigSize = 1024 * 1024;

QString userName(uid_t uid)
{
    if (const passwd *pw = getpwuid(uid))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(uid);
}

QString octal(mode_t mode, int width)
{
    // The mask drops the file type bits: mode 0100644 gives "0644" at width 4 and "644" at width
    // 3.
    return QStringLiteral("%1").arg(mode & 07777, width, 8, QLatin1Char('0'));
}

enum class Holds { Settings, Secrets };

// The one reader of the two trusted files; nullopt when the file is missing.
std::optional<Profile> readTrusted(const QString &path, Holds holds)
{
    SettingsFile file(path, true);
    if (file.state() == SettingsFile::State::Missing)
        return std::nullopt;
    if (file.state() == SettingsFile::State::Failed) {
        if (file.error() == ELOOP)
            throw Exception(QStringLiteral("%1 is a symbolic link; it must be a regular file: put the file itself "
                                           "in its place")
                                .arg(path));
        throw Exception(QStringLiteral("Cannot read %1: %2").arg(path, QString::fromLocal8Bit(strerror(file.error()))));
    }
    if (!file.isRegular())
        throw Exception(QStringLiteral("%1 is %2; it must be a regular file").arg(path, file.kind()));

    const struct stat &st = file.info();
    const uid_t me = geteuid();
    // Faults are collected rather than thrown one by one, so a single message names both a wrong
    // owner and wrong permissions, with the commands in the order to run them.
    QStringList faults;
    QStringList fixes;
    if (st.st_uid != me && st.st_uid != 0) {
        faults << QStringLiteral("is owned by %1, who could change it; it must belong to %2")
                      .arg(userName(st.st_uid), me == 0 ? QStringLiteral("root") : userName(me) + QStringLiteral(" or root"));
        fixes << QStringLiteral("chown %1 %2 (as root)").arg(userName(me), path);
    }
    // Secrets may be read by the group but not written, and others get nothing: 0640 passes, 0660
    // and 0604 do not. Settings may be read by everyone: 0644 passes, 0664 does not.
    const mode_t others = holds == Holds::Secrets ? (S_IWGRP | S_IRWXO) : (S_IWGRP | S_IWOTH);
    if (st.st_mode & others) {
        if (holds == Holds::Secrets) {
            faults << QStringLiteral("has permissions %1, which let others read or change it").arg(octal(st.st_mode, 4));
            fixes << QStringLiteral("chmod 600 %1 (or chmod 640 %1 for a file an operators' group may read)").arg(path);
        } else {
            faults << QStringLiteral("has permissions %1, which let others change it").arg(octal(st.st_mode, 4));
            // Removes only the offending bits, so 0664 leads to "chmod 644".
            fixes << QStringLiteral("chmod %1 %2").arg(octal(st.st_mode & ~others, 3), path);
        }
    }
    if (!faults.isEmpty())
        throw Exception(QStringLiteral("%1 %2; run: %3").arg(path, faults.join(QStringLiteral(" and ")),
                                                              fixes.join(QStringLiteral(", then "))));

    QByteArray text;
    switch (file.readAll(text, maxConfigSize)) {
    case SettingsFile::Read::Ok:
        break;
    case SettingsFile::Read::TooLarge:
        throw Exception(QStringLiteral("%1 is larger than 1 MiB, which no settings file of the program is").arg(path));
    case SettingsFile::Read::Failed:
        throw Exception(QStringLiteral("Cannot read %1: %2").arg(path, QString::fromLocal8Bit(strerror(file.error()))));
    }
    // Clears the buffer when the function is left, after parse has returned or thrown, so a syntax
    // error in the file does not leave its text behind.
    struct Wiper {
        QByteArray &text;
        ~Wiper() { explicit_bzero(text.data(), size_t(text.size())); }
    } wiper{text};
    return Profile::parse(text, path, true);
}

} // namespace

Profile readAliases()
{
    const QString path = aliasesPath();
    std::optional<Profile> aliases = readTrusted(path, Holds::Settings);
    if (!aliases)
        throw Exception(QStringLiteral("Cannot read %1: %2").arg(path, QString::fromLocal8Bit(strerror(ENOENT))));
    return std::move(*aliases);
}

Profile readLogins()
{
    // Only a missing file becomes an empty profile; a refused or unreadable one still throws.
    return readTrusted(loginsPath(), Holds::Secrets).value_or(Profile());
}

platform::AliasConfiguration aliasConfiguration()
{
    return {aliasesPath(), readAliases};
}

platform::Login connectionLogin(const platform::Database &db, bool passwordNeeded)
{
    const Profile logins = readLogins();
    const QString &section = db.databaseName();
    // The section is named after the database. A missing password is an error only when one is
    // needed, so a connection without one works with no logins file.
    if (passwordNeeded && !logins.contains(section, QStringLiteral("PASSWORD")))
        throw Exception(QStringLiteral("no PASSWORD for [%1] in %2").arg(section, loginsPath()));
    // USER NAME is optional and falls back to the name the database object already carries.
    return {logins.value(section, QStringLiteral("USER NAME"), db.userName()),
            logins.value(section, QStringLiteral("PASSWORD"))};
}
