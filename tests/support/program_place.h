// The surroundings of an in-process start of the program: an application
// directory and a session runtime directory of the test's own, each put back
// when it ends.
#pragma once

#include "frm_Data.h"

#include "platform/guard.h"
#include "platform/system.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

// The executable is taken to lie in this directory, so the settings files
// beside it (Register.ini, Setup.ini) are the test's.
class AppDirectory
{
public:
    AppDirectory()
        : m_previousExe(platform::setExeNameOverride(m_dir.path() + QStringLiteral("/varnel-pos-data")))
    {
    }
    ~AppDirectory() { platform::setExeNameOverride(m_previousExe); }
    AppDirectory(const AppDirectory &) = delete;
    AppDirectory &operator=(const AppDirectory &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_previousExe;
};

// A runtime directory as a session has it (mode 700), for the
// single-instance lock.
class RuntimeDir
{
public:
    RuntimeDir()
    {
        if (m_dir.isValid())
            chmod(QFile::encodeName(m_dir.path()).constData(), 0700);
    }
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }

    // Whether another instance started with this runtime directory would be
    // refused right now.
    bool nameHeld() const
    {
        const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path()));
        const bool held = platform::InstanceLock::acquire(programMutexName, programLockDirectoryPrefix).status()
                          == platform::InstanceLock::Status::HeldElsewhere;
        previous.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", previous);
        return held;
    }

private:
    QTemporaryDir m_dir;
};

// A runtime directory that is the process's own XDG_RUNTIME_DIR while it lives.
class SessionRuntime : public RuntimeDir
{
public:
    SessionRuntime()
        : m_previous(qgetenv("XDG_RUNTIME_DIR"))
    {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path()));
    }
    ~SessionRuntime() { m_previous.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", m_previous); }
    SessionRuntime(const SessionRuntime &) = delete;
    SessionRuntime &operator=(const SessionRuntime &) = delete;

private:
    QByteArray m_previous;
};
