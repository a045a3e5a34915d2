// Modal message boxes. Every box of the program goes through showMessage, whose
// implementation tests replace with a recorder.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class QMessageBox;

namespace platform {

enum class MessageKind { Error, Information };

struct Message
{
    QString caption;
    QString text;
    MessageKind kind;
    bool operator==(const Message &) const = default;
};

using MessageSink = std::function<void(const Message &)>;

// Installs a replacement; an empty function restores the real boxes.
// Returns the previous replacement (empty for the real boxes).
MessageSink setMessageSink(MessageSink sink);

// Shows one modal box with one OK button and returns when it is closed.
void showMessage(const Message &message);

// The box that showMessage puts on the screen when nothing replaces it: in
// the forms' font, modal to the application, not yet shown.
std::unique_ptr<QMessageBox> makeMessageBox(const Message &message);

// The message dialog: captioned "Error" or "Information" after its kind.
void messageDlg(const QString &text, MessageKind kind);

} // namespace platform
