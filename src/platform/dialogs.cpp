/*
 * Delivers messages to an installed sink or, without one, to a modal Qt box. messageDlg derives
 * the caption from the kind and passes the message to showMessage, which makes that choice.
 */
#include "platform/dialogs.h"

#include "platform/application.h"

#include <QMessageBox>

namespace platform {

namespace {
MessageSink g_sink;
} // namespace

std::unique_ptr<QMessageBox> makeMessageBox(const Message &m)
{
    auto box = std::make_unique<QMessageBox>(m.kind == MessageKind::Error ? QMessageBox::Critical
                                                                          : QMessageBox::Information,
                                             m.caption, m.text, QMessageBox::Ok);
    // Without this Qt guesses the format, and text such as "<b>" could be taken as markup.
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::ApplicationModal);
    box->setFont(formFont(11));
    return box;
}

MessageSink setMessageSink(MessageSink sink)
{
    // After the swap the parameter holds the previous sink.
    std::swap(g_sink, sink);
    return sink;
}

void showMessage(const Message &message)
{
    if (g_sink)
        g_sink(message);
    else
        makeMessageBox(message)->exec();
}

void messageDlg(const QString &text, MessageKind kind)
{
    showMessage({kind == MessageKind::Error ? QStringLiteral("Error") : QStringLiteral("Information"),
                 text, kind});
}

} // namespace platform
