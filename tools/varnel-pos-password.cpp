// Asks for a clearing password twice without echo and prints the line to put
// into section [CLEARING] of logins.conf. The password is upper-cased first,
// since the program upper-cases what the operator types.

#include "platform/password.h"

#include <QString>

#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

bool readHidden(const char *prompt, std::string &out)
{
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    termios saved{};
    const bool tty = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (tty) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    const bool ok = static_cast<bool>(std::getline(std::cin, out));
    if (tty) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputs("\n", stderr);
    }
    return ok;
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
