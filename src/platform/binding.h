// Binding event handlers: a handler may throw; the error goes to the default
// exception handling and never crosses Qt's event loop.
#pragma once

#include "platform/application.h"

#include <QObject>

#include <utility>

namespace platform {

template<class F>
void guarded(F &&handler) noexcept
{
    try {
        std::forward<F>(handler)();
    } catch (...) {
        Application::handleException(std::current_exception());
    }
}

// Connects signal of sender to receiver->handler(sender), guarded.
template<class Sender, class Signal, class Receiver>
QMetaObject::Connection bindHandler(Sender *sender, Signal signal, Receiver *receiver,
                                    void (Receiver::*handler)(QObject *))
{
    return QObject::connect(sender, signal, receiver, [sender, receiver, handler] {
        guarded([&] { (receiver->*handler)(sender); });
    });
}

} // namespace platform
