#include "platform/forms.h"

#include "platform/binding.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>

namespace platform {

Form::Form(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
}

Form::~Form() = default;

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
    QPointer<Form> self(this);
    QEventLoop loop;
    m_loop = &loop;
    m_modalResult = mrNone;
    setWindowModality(Qt::ApplicationModal);
    showForm();
    CloseAction action = CloseAction::Hide;
    for (;;) {
        while (m_modalResult == mrNone)
            loop.exec();
        action = CloseAction::Hide;
        if (onClose)
            guarded([&] { onClose(action); });
        if (action != CloseAction::None)
            break;
        m_modalResult = mrNone;
    }
    m_loop = nullptr;
    hide();
    const int result = m_modalResult;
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
    else if (action == CloseAction::Minimize)
        showMinimized();
    else
        hide();
}

void Form::closeEvent(QCloseEvent *event)
{
    event->ignore();
    closeForm();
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
