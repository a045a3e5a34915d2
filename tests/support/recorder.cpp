/*
 * Takes the place of the program's message boxes and pauses and turns each into a line of one
 * list, which is read back by prefix. A callback runs before its line is appended, so lines it
 * adds come first. The destructor puts the replaced handlers back, so nested recorders must end in
 * reverse order.
 */
#include "recorder.h"

#include <gtest/gtest.h>

QString messageLine(const platform::Message &m)
{
    return QStringLiteral("message %1|%2|%3")
        .arg(m.kind == platform::MessageKind::Error ? QStringLiteral("Error") : QStringLiteral("Information"),
             m.caption, m.text);
}

Recorder::Recorder()
{
    // The handlers capture this, so the recorder must stay at its address.
    m_previousSink = platform::setMessageSink([this](const platform::Message &m) {
        if (onMessage)
            onMessage(m);
        events.append(messageLine(m));
    });
    m_previousPause = platform::setPauseHandler([this](int ms) {
        if (onPause)
            onPause(ms);
        events.append(QStringLiteral("pause %1").arg(ms));
    });
}

Recorder::~Recorder()
{
    platform::setMessageSink(m_previousSink);
    platform::setPauseHandler(m_previousPause);
}

QStringList Recorder::messages() const
{
    QStringList result;
    for (const auto &e : events)
        if (e.startsWith(QLatin1String("message ")))
            result.append(e);
    return result;
}

int Recorder::pauses() const
{
    int n = 0;
    for (const auto &e : events)
        n += e.startsWith(QLatin1String("pause ")) ? 1 : 0;
    return n;
}

void Recorder::installDefault()
{
    platform::setMessageSink([](const platform::Message &m) {
        ADD_FAILURE() << "unexpected message box: " << qPrintable(messageLine(m));
    });
    platform::setPauseHandler([](int) {});
}
