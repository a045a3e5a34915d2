/*
 * Keeps three pieces of process-wide state behind functions, the replacement path, the replacement
 * pause and the date and time formats; an empty replacement means the real behaviour, and each
 * setter hands the old one back so that a caller can restore it.
 */
#include "platform/system.h"

#include "platform/process.h"

#include <QCoreApplication>
#include <QFile>

namespace platform {

namespace {
PauseHandler g_pause;
QString g_exeNameOverride;
} // namespace

QString exeName()
{
    if (!g_exeNameOverride.isEmpty())
        return g_exeNameOverride;
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return self.isEmpty() ? QCoreApplication::applicationFilePath() : self;
}

QString setExeNameOverride(QString path)
{
    std::swap(g_exeNameOverride, path);
    return path;
}

PauseHandler setPauseHandler(PauseHandler handler)
{
    std::swap(g_pause, handler);
    return handler;
}

void pause(int milliseconds)
{
    if (g_pause) {
        g_pause(milliseconds);
        return;
    }
    // A termination signal cuts it short: the program is about to end.
    StopSignals::wait(milliseconds);
}

} // namespace platform

#include <QLocale>

namespace platform {

FormatSettings &formatSettings()
{
    // The lambda runs at the first call only; later calls return the same object, so what a caller
    // sets in it stays.
    static FormatSettings settings = [] {
        const QLocale locale = QLocale::system();
        FormatSettings s;
        s.shortDateFormat = locale.dateFormat(QLocale::ShortFormat);
        s.shortTimeFormat = locale.timeFormat(QLocale::ShortFormat);
        // Takes the first character that is no letter, digit, blank or single quote: dd.MM.yyyy
        // gives a full stop, and a format without such a character gives the fallback.
        const auto firstSeparator = [](const QString &format, const QString &fallback) {
            for (const QChar c : format)
                if (!c.isLetterOrNumber() && c != QLatin1Char(' ') && c != QLatin1Char('\''))
                    return QString(c);
            return fallback;
        };
        s.dateSeparator = firstSeparator(s.shortDateFormat, QStringLiteral("/"));
        s.timeSeparator = firstSeparator(s.shortTimeFormat, QStringLiteral(":"));
        return s;
    }();
    return settings;
}

} // namespace platform
