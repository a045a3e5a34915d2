// The process around the program: the command line handed to Qt, and the
// termination signals (SIGTERM, SIGINT, SIGHUP) as a request to end.
#pragma once

#include <QByteArray>

#include <functional>

namespace platform {

// Keeps secrets held in memory out of core files: no core file, and a
// process that is not dumpable (no core, no ptrace attach by the same user,
// /proc/PID/mem, environ and fd readable by root only).
void disableCoreDumps();

// The command line for QApplication: the program's name alone. The program
// takes no arguments, and Qt would otherwise read its own options from them
// (-platform, -reverse, -style ...). QApplication keeps references to argc
// and argv, so this object must outlive it.
class QtCommandLine
{
public:
    QtCommandLine(int argc, char **argv);
    QtCommandLine(const QtCommandLine &) = delete;
    QtCommandLine &operator=(const QtCommandLine &) = delete;

    int &argc() { return m_argc; }
    char **argv() { return m_argv; }

private:
    QByteArray m_name;
    int m_argc = 1;
    char *m_argv[2] = {};
};

// While an object of this class lives, SIGTERM, SIGINT and SIGHUP do not end
// the process by themselves: the handler only marks a stop as requested and
// writes a byte into a non-blocking pipe, and onStop runs on the GUI thread
// once its event loop sees that byte. Code that runs long without the event
// loop checks requested() between its steps. Installing takes the place of
// any handlers installed before (the Firebird client library installs its own
// when it first attaches); the destructor puts them back. One at a time.
class StopSignals
{
public:
    explicit StopSignals(std::function<void()> onStop);
    ~StopSignals();
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    // A termination signal has arrived since the object was made.
    static bool requested();

    // Waits up to the given time, processing no events; returns as soon as
    // a stop is requested.
    static void wait(int milliseconds);
};

} // namespace platform
