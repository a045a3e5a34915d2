// The executable's path and the pause.
#pragma once

#include <QString>

#include <functional>

namespace platform {

// Full path of the running executable.
QString exeName();

// Makes exeName() report path instead (tests place the application directory
// elsewhere with it); an empty path restores the real one. Returns the
// previous replacement.
QString setExeNameOverride(QString path);

using PauseHandler = std::function<void(int milliseconds)>;

// Installs a replacement for the pause (tests record pauses with it); an
// empty function restores the real one. Returns the previous replacement.
PauseHandler setPauseHandler(PauseHandler handler);

// Blocks the calling thread; no events are processed meanwhile. Returns early
// when a termination signal has arrived (StopSignals).
void pause(int milliseconds);

} // namespace platform

namespace platform {

// The process-wide date and time formats of the run-time library; until the
// program sets them they hold what the system locale gives.
struct FormatSettings
{
    QString shortDateFormat;
    QString dateSeparator;
    QString shortTimeFormat;
    QString timeSeparator;
};

FormatSettings &formatSettings();

} // namespace platform
