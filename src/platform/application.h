// The application object: title, exceptions and the default exception handling.
#pragma once

#include <QByteArray>
#include <QFont>
#include <QString>

#include <exception>

namespace platform {

class Form;

// Base of every error the program raises on purpose. The message is what
// the default exception handling shows.
class Exception : public std::exception
{
public:
    explicit Exception(QString message);
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// The silent abort: leaves an event handler without any message.
class Abort : public Exception
{
public:
    Abort();
};

// An error reported by a database driver or by the alias configuration.
class DatabaseError : public Exception
{
public:
    using Exception::Exception;
};

[[noreturn]] void abort();

// The message the default handling shows for an error: a full stop is added
// when the last character sorts after ".".
QString messageForDisplay(const QString &message);

// The forms' font at a pixel height ("MS Sans Serif", or the nearest face).
QFont formFont(int pixelHeight, bool bold = false);

class Application
{
public:
    static void initialize();
    static QString title();
    static void setTitle(const QString &title);

    // Shows what an error that left an event handler says, in a modal box
    // captioned with the title. Shows nothing for Abort.
    static void handleException(std::exception_ptr error) noexcept;

    // The first form created through createForm becomes the main form.
    static Form *mainForm();
    static void setMainForm(Form *form);

    // Shows the main form and processes messages until terminate().
    static void run();
    // Ends the program as closing the main form does, also from a nested
    // event loop: an open modal form first gets the result Cancel, so that
    // its loop ends together with the application's.
    static void closeMainForm();
    static void terminate();
    static bool terminated();
};

} // namespace platform
