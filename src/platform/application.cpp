#include "platform/application.h"

#include "platform/dialogs.h"
#include "platform/forms.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

namespace platform {

namespace {
QString g_title;
Form *g_mainForm = nullptr;
bool g_terminated = false;
bool g_running = false; // the message loop of run() is running
} // namespace

Exception::Exception(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
{
}

Abort::Abort()
    : Exception(QStringLiteral("Operation aborted"))
{
}

void abort()
{
    throw Abort();
}

QString messageForDisplay(const QString &message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

QFont formFont(int pixelHeight, bool bold)
{
    // The forms are laid out for "MS Sans Serif"; where it is missing, a face
    // with the metrics of the Windows sans-serif faces keeps the texts in place.
    static const QString family = [] {
        for (const QString &candidate : {QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                                        QStringLiteral("Arial")})
            if (QFontDatabase::hasFamily(candidate))
                return candidate;
        return QString();
    }();
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

void Application::initialize()
{
    // Only the main form's close ends the program, never the last hidden window.
    QApplication::setQuitOnLastWindowClosed(false);
    g_terminated = false;
}

QString Application::title()
{
    return g_title;
}

void Application::setTitle(const QString &title)
{
    g_title = title;
}

void Application::handleException(std::exception_ptr error) noexcept
{
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const Abort &) {
        return;
    } catch (const Exception &e) {
        text = e.message();
    } catch (const std::exception &e) {
        text = QString::fromLocal8Bit(e.what());
    } catch (...) {
        text = QStringLiteral("Unknown error");
    }
    try {
        showMessage({g_title, messageForDisplay(text), MessageKind::Error});
    } catch (...) {
        // Nothing sensible is left to do when the message box itself fails.
    }
}

Form *Application::mainForm()
{
    return g_mainForm;
}

void Application::setMainForm(Form *form)
{
    g_mainForm = form;
}

void Application::run()
{
    if (g_mainForm)
        g_mainForm->showForm();
    if (g_terminated)
        return;
    g_running = true;
    QApplication::exec();
    g_running = false;
}

void Application::closeMainForm()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *form = qobject_cast<Form *>(window); form && form->isModal())
            form->closeForm();
    if (g_mainForm)
        g_mainForm->closeForm();
    else
        terminate();
}

void Application::terminate()
{
    g_terminated = true;
    // Every event loop ends, nested ones included. Not quit(): QApplication
    // would then close every window once more, running the main form's close
    // handler a second time, and would refuse to end while a modal form is
    // still on the screen. Outside run() there is no loop to end (and exit()
    // would make every later nested loop return at once).
    if (g_running)
        QCoreApplication::exit(0);
}

bool Application::terminated()
{
    return g_terminated;
}

} // namespace platform
