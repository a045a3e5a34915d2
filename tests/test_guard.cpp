// The single-instance guard: separate processes (the guard probe) taking the
// named lock as the program does, and the lock directory used when the
// session has no usable runtime directory.

#include "frm_Data.h"

#include "platform/guard.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString refusedLine = QStringLiteral("MESSAGE Error|Program Already Running !");
const QString runningLine = QStringLiteral("RUNNING");
constexpr int timeoutMs = 20000;

// A directory only this test uses, mode 700, like a session's runtime directory.
class PrivateDir
{
public:
    PrivateDir()
    {
        EXPECT_TRUE(dir.isValid());
        chmod(QFile::encodeName(dir.path()).constData(), 0700);
    }
    QString path() const { return dir.path(); }

private:
    QTemporaryDir dir;
};

// One instance of the program, as far as the guard is concerned. Its first
// line says whether it runs or shows the refusal; a line on its stdin closes
// the box or ends the running instance.
class Instance
{
public:
    // asNobody: as the unprivileged user, for cases that would not bind root.
    explicit Instance(const QProcessEnvironment &env, bool asNobody = false)
    {
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        if (asNobody)
            process.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                                      QStringLiteral("--clear-groups"), QStringLiteral(GUARD_PROBE)});
        else
            process.start(QStringLiteral(GUARD_PROBE), {});
    }
    ~Instance()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(timeoutMs);
        }
    }

    // The next line of output ("" on timeout or end of output).
    QString nextLine()
    {
        while (!process.canReadLine()) {
            if (process.state() == QProcess::NotRunning || !process.waitForReadyRead(timeoutMs))
                break;
        }
        if (!process.canReadLine()) {
            // The last line may lack its newline when the process has ended.
            const QString rest = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
            output += rest;
            return rest;
        }
        const QString line = QString::fromUtf8(process.readLine()).trimmed();
        output += line + QLatin1Char('\n');
        return line;
    }

    // Closes the message box, or ends the running instance.
    void answer()
    {
        process.write("\n");
        process.waitForBytesWritten(timeoutMs);
    }

    // Waits for the end; true when it ended by itself with exit code 0.
    bool endsWithZero()
    {
        if (!process.waitForFinished(timeoutMs))
            return false;
        output += QString::fromUtf8(process.readAllStandardOutput());
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    bool stillRunningAfter(int ms) { return !process.waitForFinished(ms); }

    void killHard()
    {
        ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
        process.waitForFinished(timeoutMs);
    }

    QString output; // everything read so far
    QString errors() { return QString::fromUtf8(process.readAllStandardError()); }

private:
    QProcess process;
};

class GuardProcesses : public ::testing::Test
{
protected:
    QProcessEnvironment env() const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        return e;
    }
    std::unique_ptr<Instance> start() { return std::make_unique<Instance>(env()); }

    // Starts an instance and expects it to run.
    std::unique_ptr<Instance> startRunning()
    {
        auto instance = start();
        EXPECT_EQ(instance->nextLine(), runningLine) << qPrintable(instance->errors());
        return instance;
    }

    // Starts an instance and expects the refusal, its box left open.
    std::unique_ptr<Instance> startRefused()
    {
        auto instance = start();
        EXPECT_EQ(instance->nextLine(), refusedLine) << qPrintable(instance->errors());
        return instance;
    }

    PrivateDir runtime;
};

TEST_F(GuardProcesses, SecondStartIsRefusedAndEndsWithZeroAfterItsBox)
{
    auto first = startRunning();
    auto second = startRefused();

    // The box is modal: the refused instance waits for the operator.
    EXPECT_TRUE(second->stillRunningAfter(300));
    second->answer();
    EXPECT_TRUE(second->endsWithZero());
    EXPECT_FALSE(second->output.contains(runningLine)) << qPrintable(second->output);

    // The running instance is unaffected and ends normally; then the name is free.
    EXPECT_TRUE(first->stillRunningAfter(100));
    first->answer();
    EXPECT_TRUE(first->endsWithZero());
    auto third = startRunning();
    third->answer();
    EXPECT_TRUE(third->endsWithZero());
}

TEST_F(GuardProcesses, RefusedInstanceHoldsTheNameWhileItsBoxIsOpen)
{
    auto a = startRunning();
    auto b = startRefused();
    a->answer();
    ASSERT_TRUE(a->endsWithZero());

    // Nothing runs now, yet b's open box keeps the name taken.
    auto c = startRefused();
    c->answer();
    EXPECT_TRUE(c->endsWithZero());

    b->answer();
    ASSERT_TRUE(b->endsWithZero());
    auto d = startRunning();
    d->answer();
    EXPECT_TRUE(d->endsWithZero());
}

TEST_F(GuardProcesses, KilledInstancesLeaveNoStaleLock)
{
    auto running = startRunning();
    auto refused = startRefused();
    running->killHard();
    refused->killHard();

    auto next = startRunning();
    next->answer();
    EXPECT_TRUE(next->endsWithZero());
}

TEST_F(GuardProcesses, OfManySimultaneousStartsExactlyOneRuns)
{
    constexpr int count = 12;
    std::vector<std::unique_ptr<Instance>> instances;
    for (int i = 0; i < count; ++i)
        instances.push_back(start());

    int running = 0, refused = 0;
    QStringList firstLines;
    for (auto &instance : instances) {
        const QString line = instance->nextLine();
        firstLines << line;
        running += line == runningLine;
        refused += line == refusedLine;
    }
    EXPECT_EQ(running, 1) << qPrintable(firstLines.join(QLatin1Char('\n')));
    EXPECT_EQ(refused, count - 1) << qPrintable(firstLines.join(QLatin1Char('\n')));

    for (auto &instance : instances) {
        instance->answer();
        EXPECT_TRUE(instance->endsWithZero());
    }
}

TEST_F(GuardProcesses, TheNameAloneDecides)
{
    // Another program holding the lock of that name in the same directory.
    const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    platform::InstanceLock other = platform::InstanceLock::acquire(programMutexName, programLockDirectoryPrefix);
    const platform::InstanceLock unrelated = platform::InstanceLock::acquire(QStringLiteral("VARNEL_POS_DATA_INITIATION_2"), programLockDirectoryPrefix);
    previous.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", previous);
    ASSERT_EQ(other.status(), platform::InstanceLock::Status::Owned);
    EXPECT_TRUE(QFileInfo(runtime.path() + QStringLiteral("/VARNEL_POS_DATA_INITIATION.lock")).isFile());

    auto refused = startRefused();
    refused->answer();
    EXPECT_TRUE(refused->endsWithZero());

    // Only that exact name: the lock of another name is no obstacle.
    other.release();
    auto running = startRunning();
    running->answer();
    EXPECT_TRUE(running->endsWithZero());
    EXPECT_EQ(unrelated.status(), platform::InstanceLock::Status::Owned);
}

TEST_F(GuardProcesses, UnusableLockDirectoryStartsWithoutGuardOrMessage)
{
    // No runtime directory, and a fallback directory that others may enter.
    PrivateDir tmp;
    const QString lockDir = tmp.path() + QStringLiteral("/varnel-pos-%1").arg(geteuid());
    ASSERT_EQ(mkdir(QFile::encodeName(lockDir).constData(), 0755), 0);
    chmod(QFile::encodeName(lockDir).constData(), 0755);
    QProcessEnvironment e = env();
    e.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    e.insert(QStringLiteral("TMPDIR"), tmp.path());

    Instance first(e), second(e);
    EXPECT_EQ(first.nextLine(), runningLine) << qPrintable(first.errors());
    EXPECT_EQ(second.nextLine(), runningLine) << qPrintable(second.errors());
    first.answer();
    second.answer();
    EXPECT_TRUE(first.endsWithZero());
    EXPECT_TRUE(second.endsWithZero());
    EXPECT_TRUE(QDir(lockDir).isEmpty()) << "a lock file was made in a directory others can enter";
}

// A runtime directory the lock must not or cannot live in: the private
// directory takes the lock instead, so a second start is still refused.
TEST_F(GuardProcesses, UnusableRuntimeDirectoryStillKeepsOneInstance)
{
    constexpr uid_t nobody = 65534;
    const bool root = geteuid() == 0;
    struct Case
    {
        const char *name;
        bool asNobody; // the instances run as nobody (only when the tests run as root)
        // Makes the runtime directory inside scratch; returns its path.
        std::function<QString(const QString &scratch)> make;
    };
    const auto dir = [](const QString &path, mode_t mode, uid_t owner) {
        const QByteArray native = QFile::encodeName(path);
        EXPECT_EQ(mkdir(native.constData(), 0700), 0) << qPrintable(path);
        EXPECT_EQ(chown(native.constData(), owner, owner), 0) << qPrintable(path);
        EXPECT_EQ(chmod(native.constData(), mode), 0) << qPrintable(path);
        return path;
    };
    const std::vector<Case> cases = {
        {"missing", false, [](const QString &s) { return s + QStringLiteral("/gone"); }},
        {"a regular file", false,
         [](const QString &s) {
             QFile file(s + QStringLiteral("/file"));
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             return file.fileName();
         }},
        {"owned by another user", false,
         [&](const QString &s) { return root ? dir(s + QStringLiteral("/theirs"), 0700, nobody) : QStringLiteral("/"); }},
        {"writable by everyone, like /tmp", false,
         [&](const QString &s) { return dir(s + QStringLiteral("/shared"), 01777, geteuid()); }},
        {"not writable", root,
         [&](const QString &s) { return dir(s + QStringLiteral("/readonly"), 0500, root ? nobody : geteuid()); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PrivateDir scratch;
        if (c.asNobody) {
            ASSERT_EQ(chown(QFile::encodeName(scratch.path()).constData(), nobody, nobody), 0);
        }
        const QString runtimeDir = c.make(scratch.path());
        const QString tmp = dir(scratch.path() + QStringLiteral("/tmp"), 0700, c.asNobody ? nobody : geteuid());
        QProcessEnvironment e = env();
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
        e.insert(QStringLiteral("TMPDIR"), tmp);

        Instance first(e, c.asNobody);
        ASSERT_EQ(first.nextLine(), runningLine) << qPrintable(first.errors());
        Instance second(e, c.asNobody);
        EXPECT_EQ(second.nextLine(), refusedLine) << qPrintable(second.errors());
        second.answer();
        EXPECT_TRUE(second.endsWithZero());
        first.answer();
        EXPECT_TRUE(first.endsWithZero());

        const QString lockName = QStringLiteral("/VARNEL_POS_DATA_INITIATION.lock");
        const uid_t user = c.asNobody ? nobody : geteuid();
        EXPECT_TRUE(QFileInfo(tmp + QStringLiteral("/varnel-pos-%1").arg(user) + lockName).isFile());
        if (QFileInfo(runtimeDir).isDir()) {
            EXPECT_FALSE(QFileInfo::exists(runtimeDir + lockName)) << "the lock was made in the runtime directory";
        }
    }
}

// In-process: the fallback lock directory, with XDG_RUNTIME_DIR unset and the
// temporary directory pointed at a private one. Two locks in one process
// are separate open file descriptions, so they conflict like two processes.
class LockDirectoryFallback : public ::testing::Test
{
protected:
    using Status = platform::InstanceLock::Status;

    void SetUp() override
    {
        savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        savedTmp = qgetenv("TMPDIR");
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
        lockDir = tmp.path() + QStringLiteral("/varnel-pos-%1").arg(geteuid());
    }
    void TearDown() override
    {
        locks.clear();
        savedRuntime.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", savedRuntime);
        savedTmp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", savedTmp);
    }
    // Takes the lock and keeps it; returns what it found.
    Status take()
    {
        platform::InstanceLock lock = platform::InstanceLock::acquire(programMutexName, programLockDirectoryPrefix);
        const Status status = lock.status();
        if (status != Status::Unavailable)
            locks.push_back(std::move(lock));
        return status;
    }
    QByteArray native() const { return QFile::encodeName(lockDir); }
    int mode() const
    {
        struct stat st = {};
        lstat(native().constData(), &st);
        return st.st_mode & 07777;
    }

    PrivateDir tmp;
    QString lockDir;
    QByteArray savedRuntime, savedTmp;
    std::vector<platform::InstanceLock> locks;
};

TEST_F(LockDirectoryFallback, CreatesAPrivateDirectoryAndLocksInIt)
{
    ASSERT_EQ(platform::lockDirectory(programLockDirectoryPrefix), lockDir);
    EXPECT_EQ(take(), Status::Owned);
    EXPECT_TRUE(QFileInfo(lockDir).isDir());
    EXPECT_EQ(mode(), 0700);
    EXPECT_TRUE(QFileInfo(lockDir + QStringLiteral("/VARNEL_POS_DATA_INITIATION.lock")).isFile());
    // The lock there is real: a second lock finds the name held.
    EXPECT_EQ(take(), Status::HeldElsewhere);
    // An existing private directory is used again.
    locks.clear();
    EXPECT_EQ(take(), Status::Owned);
}

TEST_F(LockDirectoryFallback, RefusesADirectoryThatIsNotPrivate)
{
    struct Case
    {
        const char *name;
        std::function<bool(const char *path, const QString &tmp)> make;
    };
    const std::vector<Case> cases = {
        {"mode 755", [](const char *p, const QString &) { return mkdir(p, 0700) == 0 && chmod(p, 0755) == 0; }},
        {"mode 770", [](const char *p, const QString &) { return mkdir(p, 0700) == 0 && chmod(p, 0770) == 0; }},
        {"symbolic link to a private directory",
         [](const char *p, const QString &tmp) {
             const QByteArray target = QFile::encodeName(tmp + QStringLiteral("/elsewhere"));
             return mkdir(target.constData(), 0700) == 0 && symlink(target.constData(), p) == 0;
         }},
        {"regular file", [](const char *p, const QString &) { return QFile(QFile::decodeName(p)).open(QIODevice::WriteOnly); }},
        {"owned by another user",
         [](const char *p, const QString &) {
             return geteuid() == 0 && mkdir(p, 0700) == 0 && chown(p, 65534, 65534) == 0;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PrivateDir scratch;
        qputenv("TMPDIR", QFile::encodeName(scratch.path()));
        lockDir = scratch.path() + QStringLiteral("/varnel-pos-%1").arg(geteuid());
        if (!c.make(native().constData(), scratch.path())) {
            ASSERT_STREQ(c.name, "owned by another user") << "could not prepare the case";
            continue; // needs root to give a directory away
        }
        const int modeBefore = mode();
        EXPECT_EQ(take(), Status::Unavailable);
        EXPECT_TRUE(locks.empty());
        EXPECT_EQ(mode(), modeBefore) << "the directory was changed";
        EXPECT_FALSE(QFileInfo::exists(lockDir + QStringLiteral("/VARNEL_POS_DATA_INITIATION.lock")));
        EXPECT_FALSE(QFileInfo::exists(scratch.path() + QStringLiteral("/elsewhere/VARNEL_POS_DATA_INITIATION.lock")));
    }
}

} // namespace
