#include "platform/forms.h"

#include "platform/accessibility.h"
#include "platform/binding.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>

namespace platform {

namespace {

// The Motif window manager hints (_MOTIF_WM_HINTS): the window functions the
// frame offers and the decorations it draws. Qt derives them from the window
// flags, but always offers resizing and never both lists at once for a frame
// without buttons, so the forms set them themselves.
struct MotifHints
{
    std::uint32_t flags;
    std::uint32_t functions;
    std::uint32_t decorations;
    std::int32_t inputMode;
    std::uint32_t status;
};

enum : std::uint32_t {
    HasFunctions = 1u << 0,
    HasDecorations = 1u << 1,
    FunctionMove = 1u << 2,
    FunctionClose = 1u << 5,
    DecorationBorder = 1u << 1,
    DecorationTitle = 1u << 3,
    DecorationMenu = 1u << 4,
};

MotifHints motifHints(Form::Border border)
{
    // A fixed frame: moved, never resized, minimised or maximised.
    MotifHints hints{HasFunctions | HasDecorations, FunctionMove, DecorationBorder | DecorationTitle, 0, 0};
    switch (border) {
    case Form::Border::Single:
        hints.functions |= FunctionClose;
        hints.decorations |= DecorationMenu;
        break;
    case Form::Border::SingleNoIcons:
        break;
    case Form::Border::Dialog:
        hints.functions |= FunctionClose;
        break;
    }
    return hints;
}

void setMotifHints(const QWidget *window, Form::Border border)
{
    // Only on Qt's xcb platform: others (offscreen) may offer the interface
    // without a connection.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    const WId id = window->internalWinId();
    if (!connection || !id)
        return;
    static const char name[] = "_MOTIF_WM_HINTS";
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    if (!reply)
        return;
    const MotifHints hints = motifHints(border);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(id), reply->atom, reply->atom, 32, 5,
                        &hints);
    xcb_flush(connection);
    std::free(reply);
}

} // namespace

Form::Form(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    installAccessibility();
}

Form::~Form()
{
    // Deleted by a handler during its own modal loop: that loop ends, and
    // show-modal learns the result from it (the form is gone by then).
    if (m_loop)
        m_loop->exit(m_modalResult != mrNone ? m_modalResult : mrCancel);
}

void Form::setFixedFrame(Border border, QSize clientSize)
{
    const Qt::WindowFlags frame = Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint;
    switch (border) {
    case Border::Single:
        setWindowFlags(Qt::Window | frame | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
        break;
    case Border::SingleNoIcons:
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        break;
    case Border::Dialog:
        setWindowFlags(Qt::Dialog | frame | Qt::WindowCloseButtonHint);
        break;
    }
    setFixedSize(clientSize);
    setFont(formFont(11));
    m_screenCenter = true;
    m_border = border;
}

void Form::setModalResult(int result)
{
    m_modalResult = result;
    if (result != mrNone && m_loop)
        m_loop->quit();
}

void Form::formCreated()
{
    if (onCreate)
        guarded(onCreate);
}

void Form::showForm()
{
    if (isVisible())
        return;
    if (onShow)
        guarded(onShow);
    for (auto *button : findChildren<QPushButton *>())
        button->installEventFilter(this);
    if (m_screenCenter)
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - QRect(QPoint(), frameSize()).center());
    show();
    raise();
    activateWindow();
}

int Form::showModal()
{
    const QPointer<Form> self(this);
    QEventLoop loop;
    m_loop = &loop;
    m_modalResult = mrNone;
    setWindowModality(Qt::ApplicationModal);
    showForm();
    CloseAction action = CloseAction::Hide;
    int result = mrNone;
    for (;;) {
        // Once the application has ended no loop waits any more (exec()
        // returns at once, or nothing would ever end it): the form ends
        // with Cancel.
        while (self && m_modalResult == mrNone && !Application::terminated()) {
            const int code = loop.exec();
            if (!self)
                return code; // deleted by a handler, which must not be touched now
        }
        if (!self)
            return mrCancel;
        if (m_modalResult == mrNone)
            m_modalResult = mrCancel;
        result = m_modalResult;
        action = CloseAction::Hide;
        if (onClose)
            guarded([&] { onClose(action); });
        if (!self)
            return result;
        // A close refused by the handler keeps the form open, unless the
        // application has ended.
        if (action != CloseAction::None || Application::terminated())
            break;
        m_modalResult = mrNone;
    }
    m_loop = nullptr;
    hide();
    if (action == CloseAction::Free)
        deleteLater();
    return result;
}

void Form::closeForm()
{
    if (m_loop) {
        setModalResult(mrCancel);
        return;
    }
    CloseAction action = CloseAction::Hide;
    if (onClose)
        guarded([&] { onClose(action); });
    if (action == CloseAction::None)
        return;
    if (Application::mainForm() == this) {
        // The main form is destroyed with the application, not here.
        Application::terminate();
        return;
    }
    if (action == CloseAction::Free)
        deleteLater();
    else
        hide();
}

void Form::closeEvent(QCloseEvent *event)
{
    event->ignore();
    closeForm();
}

void Form::showEvent(QShowEvent *event)
{
    // Sent before the window is mapped, when the window manager reads the
    // hints; Qt wrote its own when it created the native window.
    if (m_border && isWindow() && !event->spontaneous())
        setMotifHints(this, *m_border);
    QWidget::showEvent(event);
}

bool Form::pressButton(QAbstractButton *button)
{
    if (!button || !button->isVisible() || !button->isEnabled())
        return false;
    button->click();
    return true;
}

QAbstractButton *Form::defaultButton() const
{
    for (auto *button : findChildren<QPushButton *>())
        if (button->isDefault())
            return button;
    return nullptr;
}

QAbstractButton *Form::cancelButton() const
{
    for (auto *button : findChildren<QAbstractButton *>())
        if (button->property("cancel").toBool())
            return button;
    return nullptr;
}

void Form::keyPressEvent(QKeyEvent *event)
{
    const bool plain = !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    if (plain) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            auto *focused = qobject_cast<QPushButton *>(focusWidget());
            if (pressButton(focused ? focused : defaultButton()))
                return;
            break;
        }
        case Qt::Key_Escape:
            if (pressButton(cancelButton()))
                return;
            break;
        default:
            break;
        }
    }
    QWidget::keyPressEvent(event);
}

bool Form::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *button = qobject_cast<QPushButton *>(watched);
        auto *key = static_cast<QKeyEvent *>(event);
        if (button && button->window() == this && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Form::connectClick(QAbstractButton *button, std::function<void(QObject *)> handler)
{
    connect(button, &QAbstractButton::clicked, this, [this, button, handler] {
        setModalResult(button->property("modalResult").toInt());
        guarded([&] { handler(button); });
    });
}

} // namespace platform
