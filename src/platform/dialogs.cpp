#include "platform/dialogs.h"

#include <QMessageBox>

namespace platform {

namespace {
MessageSink g_sink;

void showRealBox(const Message &m)
{
    QMessageBox box(m.kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::Information,
                    m.caption, m.text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}
} // namespace

MessageSink setMessageSink(MessageSink sink)
{
    std::swap(g_sink, sink);
    return sink;
}

void showMessage(const Message &message)
{
    if (g_sink)
        g_sink(message);
    else
        showRealBox(message);
}

void messageDlg(const QString &text, MessageKind kind)
{
    showMessage({kind == MessageKind::Error ? QStringLiteral("Error") : QStringLiteral("Information"),
                 text, kind});
}

} // namespace platform
