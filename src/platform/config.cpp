/*
 * Picks the configuration directory from the environment and loads the login profile from it. The
 * directory is worked out again on each call, so a changed environment takes effect at the next
 * one. readLogins opens its file once and does both the checks and the reading on that descriptor.
 */
#include "platform/config.h"

#include "platform/application.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

QString configDirectory()
{
    // Returned as given, without a check that the directory exists; a variable that is set but
    // empty counts as unset.
    const QString explicitDir = qEnvironmentVariable("VARNEL_POS_CONFIG");
    if (!explicitDir.isEmpty())
        return explicitDir;
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    const QString user = base + QStringLiteral("/varnel-pos");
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

Profile readLogins()
{
    const QString path = loginsPath();
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW makes open fail with ELOOP when the last path component is a symbolic link.
    const int fd = open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT)
            return {};
        if (errno == ELOOP)
            throw Exception(QStringLiteral("%1 is a symbolic link; the logins file must be a regular file").arg(path));
        throw Exception(QStringLiteral("Cannot read %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno))));
    }
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    // Asks the descriptor, not the path, so the file checked is the file read even if the name is
    // replaced meanwhile.
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw Exception(QStringLiteral("%1 is not a regular file").arg(path));
    // Mode 0640 passes; 0660 fails on the group-write bit and 0604 on a world bit.
    if (st.st_mode & (S_IWGRP | S_IRWXO))
        throw Exception(QStringLiteral("%1 has permissions %2, which let others read or change it; "
                                       "run: chmod 600 %1 (or chmod 640 %1 for a file an operators' group may read)")
                            .arg(path)
                            .arg(st.st_mode & 0777, 4, 8, QLatin1Char('0')));
    QByteArray text;
    char buffer[4096];
    for (;;) {
        // A read may return less than a full buffer, so only 0 ends the loop.
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw Exception(QStringLiteral("Cannot read %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno))));
        if (n == 0)
            break;
        text.append(buffer, n);
    }
    Profile logins = Profile::parse(text, path, true);
    text.fill('\0');
    return logins;
}

} // namespace platform
