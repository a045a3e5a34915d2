/*
 * Handles process-wide matters: core dumps, a one-entry argument vector and stop signals. The
 * signal handler only sets a flag and writes a byte to a pipe; a socket notifier then runs onStop
 * from the event loop, where ordinary code is allowed, while wait() polls the same pipe without a
 * loop. The pipe and the former handlers are file-wide state, so only one active StopSignals may
 * exist at a time.
 */
#include "platform/process.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <memory>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform {

namespace {

// Started without a name, the program is named after its executable.
QByteArray executableName()
{
    const QByteArray name = QFile::encodeName(QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).fileName());
    return name.isEmpty() ? QByteArrayLiteral("program") : name;
}

} // namespace

void disableCoreDumps()
{
    const rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
    // The size limit does not apply to dumps that the kernel pipes to a program; clearing the
    // dumpable flag stops those too.
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

QtCommandLine::QtCommandLine(int argc, char **argv)
    : m_name(argc > 0 && argv && argv[0] && *argv[0] ? QByteArray(argv[0]) : executableName())
{
    // Points into m_name's own buffer, so m_name must not change while the vector is in use.
    m_argv[0] = m_name.data();
    m_argv[1] = nullptr;
}

namespace {

constexpr std::array<int, 3> stopSignals{SIGTERM, SIGINT, SIGHUP};

// Shared with the signal handler, which may run on any thread.
std::atomic<bool> g_requested{false};
std::atomic<int> g_writeEnd{-1};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

int g_readEnd = -1;
std::array<struct sigaction, stopSignals.size()> g_previous;
std::unique_ptr<QSocketNotifier> g_notifier;

extern "C" void onStopSignal(int signal)
{
    // write() may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    g_requested.store(true);
    const unsigned char byte = static_cast<unsigned char>(signal);
    // A full pipe already holds a wake-up; nothing is lost.
    [[maybe_unused]] const ssize_t written = write(g_writeEnd.load(), &byte, 1);
    errno = savedErrno;
}

} // namespace

StopSignals::StopSignals(std::function<void()> onStop)
{
    Q_ASSERT(g_readEnd < 0);
    int ends[2];
    if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0)
        return; // out of descriptors: the signals keep their former handling
    g_readEnd = ends[0];
    // The write end is published before the handlers are installed below, so the handler finds a
    // valid descriptor.
    g_writeEnd.store(ends[1]);
    g_requested.store(false);

    g_notifier = std::make_unique<QSocketNotifier>(g_readEnd, QSocketNotifier::Read);
    QObject::connect(g_notifier.get(), &QSocketNotifier::activated, g_notifier.get(), [onStop = std::move(onStop)] {
        unsigned char buffer[64];
        // Empties the pipe, so signals that arrived close together lead to one call of onStop. The
        // read end is non-blocking, which ends the loop.
        while (read(g_readEnd, buffer, sizeof buffer) > 0) {
        }
        onStop();
    });

    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    // Keeps one stop signal from interrupting the handler of another on the same thread.
    for (const int signal : stopSignals)
        sigaddset(&action.sa_mask, signal);
    for (size_t i = 0; i < stopSignals.size(); ++i)
        sigaction(stopSignals[i], &action, &g_previous[i]);
}

StopSignals::~StopSignals()
{
    if (g_readEnd < 0)
        return;
    // The former handlers go back before the pipe is closed, so later signals do not write to a
    // closed descriptor.
    for (size_t i = 0; i < stopSignals.size(); ++i)
        sigaction(stopSignals[i], &g_previous[i], nullptr);
    g_notifier.reset();
    close(g_writeEnd.exchange(-1));
    close(g_readEnd);
    g_readEnd = -1;
    g_requested.store(false);
}

bool StopSignals::requested()
{
    return g_requested.load();
}

void StopSignals::wait(int milliseconds)
{
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (!requested()) {
        // Recomputed each round, because poll may return early. Rounding up turns 0.3 ms left into
        // 1, so the wait does not end too soon.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0)
            return;
        // The pipe wakes the wait whichever thread the signal interrupted;
        // without StopSignals the descriptor is -1 and poll only waits.
        struct pollfd wake = {g_readEnd, POLLIN, 0};
        poll(&wake, 1, static_cast<int>(left));
    }
}

} // namespace platform
