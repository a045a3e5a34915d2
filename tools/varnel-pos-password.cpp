// Asks for a clearing password twice without echo and prints the line to put
// into section [CLEARING] of logins.conf. The password is upper-cased first,
// since the program upper-cases what the operator types. The terminal's
// settings are restored however the tool ends, a signal at a prompt included.

#include "platform/password.h"
#include "platform/process.h"

#include <QString>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// The terminal's settings while echo is off, for the signal handler.
termios g_saved;
volatile sig_atomic_t g_echoOff = 0;

const int g_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void restoreAndDie(int sig)
{
    if (g_echoOff) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
        const ssize_t ignored = write(STDERR_FILENO, "\n", 1);
        (void)ignored;
    }
    // Ends the process as the signal would have, once the handler returns.
    signal(sig, SIG_DFL);
    raise(sig);
}

// Echo off for as long as it lives.
class EchoOff
{
public:
    EchoOff()
    {
        if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &g_saved) != 0)
            return;
        termios quiet = g_saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        g_echoOff = 1;
        if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0)
            g_echoOff = 0;
    }
    ~EchoOff()
    {
        if (!g_echoOff)
            return;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved);
        g_echoOff = 0;
        std::fputs("\n", stderr);
    }
    EchoOff(const EchoOff &) = delete;
    EchoOff &operator=(const EchoOff &) = delete;
};

bool readHidden(const char *prompt, std::string &out)
{
    // Echo goes off before the prompt shows, so nothing typed after the
    // prompt is ever echoed.
    const EchoOff quiet;
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    if (!std::getline(std::cin, out))
        return false;
    // Input piped from a file with CRLF line ends.
    if (!out.empty() && out.back() == '\r')
        out.pop_back();
    return true;
}

void wipe(std::string &s)
{
    volatile char *p = s.data();
    for (size_t i = 0; i < s.size(); ++i)
        p[i] = 0;
    s.clear();
}

} // namespace

int main()
{
    // The password is held in memory: no core file may keep it.
    platform::disableCoreDumps();
    struct sigaction action = {};
    action.sa_handler = restoreAndDie;
    sigemptyset(&action.sa_mask);
    for (const int sig : g_signals)
        sigaddset(&action.sa_mask, sig);
    for (const int sig : g_signals)
        sigaction(sig, &action, nullptr);

    std::string first, second;
    if (!readHidden("Clearing password: ", first) || !readHidden("Repeat it: ", second)) {
        std::fputs("varnel-pos-password: no password given\n", stderr);
        return 1;
    }
    const bool same = first == second;
    wipe(second);
    if (!same || first.empty()) {
        wipe(first);
        std::fputs(same ? "varnel-pos-password: the password is empty\n"
                        : "varnel-pos-password: the two entries differ\n",
                   stderr);
        return 1;
    }
    QString text = QString::fromUtf8(first.data(), qsizetype(first.size()));
    wipe(first);
    QString upper = platform::upperCaseAscii(text);
    QByteArray bytes = upper.toUtf8();
    platform::wipe(text);
    platform::wipe(upper);
    try {
        const QByteArray hash = platform::hashPassword(bytes);
        platform::wipe(bytes);
        std::printf("[CLEARING]\nPASSWORD HASH = %s\n", hash.constData());
    } catch (const std::exception &e) {
        platform::wipe(bytes);
        std::fprintf(stderr, "varnel-pos-password: %s\n", e.what());
        return 1;
    }
    return 0;
}
