#include "platform/guard.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

int g_lastError = 0;

bool setLock(int fd, short type)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// A directory of our own: owned by us, not a symbolic link, mode 700.
bool privateDirectory(const QByteArray &path)
{
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    if (lstat(path.constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 0777) == 0700;
}

// The session's runtime directory as a home for the lock: a directory of the
// user's that nobody else may write into.
bool usableRuntimeDirectory(const QByteArray &path)
{
    struct stat st;
    return !path.isEmpty() && stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid()
           && (st.st_mode & 022) == 0;
}

QString fallbackDirectory()
{
    return QDir::tempPath() + QStringLiteral("/varnel-pos-%1").arg(geteuid());
}

// Takes the named lock in dir, or opens it when it is held elsewhere
// (lastError() then tells ERROR_ALREADY_EXISTS). Returns 0 when no lock can
// be made there.
Handle lockIn(const QString &dir, const QString &name)
{
    g_lastError = 0;
    const QByteArray path = QFile::encodeName(dir + QLatin1Char('/') + name + QStringLiteral(".lock"));
    int fd = open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        g_lastError = errno;
        return 0;
    }
    if (fd == 0) { // keep 0 free to mean "no handle"
        const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
        close(fd);
        fd = moved;
        if (fd < 0) {
            g_lastError = errno;
            return 0;
        }
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        g_lastError = EACCES;
        close(fd);
        return 0;
    }
    if (setLock(fd, F_WRLCK)) {
        // Owned. Downgrading is atomic: from now on another instance can
        // neither take the name nor lose sight of it.
        setLock(fd, F_RDLCK);
        return fd;
    }
    if (errno == EAGAIN || errno == EACCES) {
        // Held elsewhere: keep a hold on the name for as long as this handle
        // is open. An instance of ours downgrades its lock at once; a holder
        // that keeps its write lock must not keep this one from its message.
        for (int attempt = 0; attempt < 50 && !setLock(fd, F_RDLCK); ++attempt)
            usleep(2000);
        g_lastError = ERROR_ALREADY_EXISTS;
        return fd;
    }
    g_lastError = errno;
    close(fd);
    return 0;
}

} // namespace

QString lockDirectory()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (usableRuntimeDirectory(runtime))
        return QFile::decodeName(runtime);
    return fallbackDirectory();
}

Handle createNamedMutex(const QString &name)
{
    // The runtime directory first; when it is unusable, or the lock cannot be
    // made there, the private directory, as if the session had none.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (usableRuntimeDirectory(runtime))
        if (const Handle handle = lockIn(QFile::decodeName(runtime), name))
            return handle;
    const QString fallback = fallbackDirectory();
    if (!privateDirectory(QFile::encodeName(fallback))) {
        g_lastError = EACCES;
        return 0;
    }
    return lockIn(fallback, name);
}

int lastError()
{
    return g_lastError;
}

void closeHandle(Handle handle)
{
    if (handle > 0)
        close(handle);
}

} // namespace platform
