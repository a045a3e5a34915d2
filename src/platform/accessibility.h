// What assistive technology (a screen reader, over AT-SPI) learns about the
// controls that paint their own text and about the forms: a label's name and
// text are the text as the operator reads it, a form is a window (a dialog
// frame is a dialog) named by its caption.
#pragma once

#include <QString>

class QWidget;

namespace platform {

// Registers the interfaces of the platform's controls and forms with Qt's
// accessibility. Every such widget calls it in its constructor, before any
// interface of it can be asked for (Qt keeps the first one it makes).
void installAccessibility();

// Tells assistive technology that a label's text, as read, has changed.
void announceTextChange(QWidget *label, const QString &before, const QString &after);

} // namespace platform
