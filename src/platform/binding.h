// Calling event handlers: a handler may throw; the error goes to the default
// exception handling and never crosses Qt's event loop. Forms bind their
// buttons through Form::bindClick, which calls the handler this way.
#pragma once

#include "platform/application.h"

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

} // namespace platform
