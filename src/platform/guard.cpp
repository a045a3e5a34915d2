#include "platform/guard.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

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

QString fallbackDirectory(const QString &prefix)
{
    return QDir::tempPath() + QStringLiteral("/%1-%2").arg(prefix, QString::number(geteuid()));
}

} // namespace

InstanceLock::InstanceLock(int fd, Status status)
    : m_fd(fd)
    , m_status(status)
{
}

InstanceLock::InstanceLock(InstanceLock &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_status(std::exchange(other.m_status, Status::Unavailable))
{
}

InstanceLock &InstanceLock::operator=(InstanceLock &&other) noexcept
{
    if (this != &other) {
        release();
        m_fd = std::exchange(other.m_fd, -1);
        m_status = std::exchange(other.m_status, Status::Unavailable);
    }
    return *this;
}

InstanceLock::~InstanceLock()
{
    release();
}

void InstanceLock::release()
{
    // Closing the only descriptor of the open file description drops its lock.
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    m_status = Status::Unavailable;
}

// Takes the named lock in dir, or learns that it is held elsewhere and keeps
// a hold on the name. Unavailable when no lock can be made there.
InstanceLock InstanceLock::lockIn(const QString &dir, const QString &name)
{
    const QByteArray path = QFile::encodeName(dir + QLatin1Char('/') + name + QStringLiteral(".lock"));
    const int fd = open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return {};
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        return {};
    }
    if (setLock(fd, F_WRLCK)) {
        // Owned. Downgrading is atomic: from now on another instance can
        // neither take the name nor lose sight of it.
        setLock(fd, F_RDLCK);
        return InstanceLock(fd, Status::Owned);
    }
    if (errno == EAGAIN || errno == EACCES) {
        // Held elsewhere: keep a hold on the name for as long as this lock
        // lives. An instance of ours downgrades its lock at once; a holder
        // that keeps its write lock must not keep this one from its message.
        for (int attempt = 0; attempt < 50 && !setLock(fd, F_RDLCK); ++attempt)
            usleep(2000);
        return InstanceLock(fd, Status::HeldElsewhere);
    }
    close(fd);
    return {};
}

QString lockDirectory(const QString &privateDirectoryPrefix)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (usableRuntimeDirectory(runtime))
        return QFile::decodeName(runtime);
    return fallbackDirectory(privateDirectoryPrefix);
}

InstanceLock InstanceLock::acquire(const QString &name, const QString &privateDirectoryPrefix)
{
    // The runtime directory first; when it is unusable, or the lock cannot be
    // made there, the private directory, as if the session had none.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (usableRuntimeDirectory(runtime))
        if (InstanceLock lock = lockIn(QFile::decodeName(runtime), name); lock.status() != Status::Unavailable)
            return lock;
    const QString fallback = fallbackDirectory(privateDirectoryPrefix);
    if (!privateDirectory(QFile::encodeName(fallback)))
        return {};
    return lockIn(fallback, name);
}

} // namespace platform
