// A system-wide named lock with the semantics of a named mutex: taking it and
// learning that it is held are one atomic operation, it is never stale after a
// crash, and an instance that found it held keeps a hold on the name for as
// long as its lock object lives.
#pragma once

#include <QString>

namespace platform {

class InstanceLock
{
public:
    enum class Status {
        Owned,         // this process holds the name
        HeldElsewhere, // another process holds it; this one keeps a hold too
        Unavailable,   // no lock could be made: nothing is held
    };

    // Takes the named lock, or learns that another process holds it. Without
    // a usable runtime directory the lock lives in the private directory
    // "<prefix>-<uid>" under the temporary directory.
    [[nodiscard]] static InstanceLock acquire(const QString &name, const QString &privateDirectoryPrefix);

    // Holds nothing.
    constexpr InstanceLock() = default;
    InstanceLock(InstanceLock &&other) noexcept;
    InstanceLock &operator=(InstanceLock &&other) noexcept;
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;
    ~InstanceLock();

    // What acquire() found; a lock that holds nothing is Unavailable.
    Status status() const { return m_status; }
    // Gives up the hold on the name (at once, not only when destroyed).
    void release();

private:
    InstanceLock(int fd, Status status);
    // The lock of that name in that directory.
    static InstanceLock lockIn(const QString &dir, const QString &name);

    int m_fd = -1;
    Status m_status = Status::Unavailable;
};

// Where the lock files live: $XDG_RUNTIME_DIR when it is a directory of the
// user's that nobody else may write into, else a private directory (which
// also takes the lock when it cannot be made in the runtime directory).
QString lockDirectory(const QString &privateDirectoryPrefix);

} // namespace platform
