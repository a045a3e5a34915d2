// Records what a test run shows and waits for, in order, as one list.
#pragma once

#include "qt_printers.h"

#include "platform/dialogs.h"
#include "platform/system.h"

#include <QString>
#include <QStringList>

#include <functional>

class Recorder
{
public:
    Recorder();
    ~Recorder();

    // Every message box and pause while this recorder lives, as lines
    // "message Error|Caption|Text" and "pause 500"; tests add their own lines.
    QStringList events;
    void add(const QString &line) { events.append(line); }

    // Run while a message box would be up (e.g. to look at the form) and at
    // a pause, before the box's or the pause's line is recorded.
    std::function<void(const platform::Message &)> onMessage;
    std::function<void(int)> onPause;

    QStringList messages() const;
    int pauses() const;

    // Between tests: messages fail the test that did not expect them.
    static void installDefault();

private:
    platform::MessageSink m_previousSink;
    platform::PauseHandler m_previousPause;
};

QString messageLine(const platform::Message &m);
