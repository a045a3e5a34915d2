// Driving a modal dialog from a test: trigger opens it (and returns when its
// modal loop has ended); inside runs within that loop on the open dialog, and
// must end it. Afterwards the dialog's global reference must be cleared and
// the dialog freed.
#pragma once

#include "platform/forms.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

template<class Dialog>
void visitModal(Dialog *const &current, const std::function<void()> &trigger,
                const std::function<void(Dialog &)> &inside)
{
    QPointer<Dialog> seen;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        [&] {
            ASSERT_NE(current, nullptr) << "no dialog is open";
            seen = current;
            EXPECT_TRUE(seen->isVisible());
            EXPECT_EQ(QApplication::activeModalWidget(), seen.data()) << "the main form must take no input";
            inside(*seen);
        }();
        if (auto *open = qobject_cast<platform::Form *>(QApplication::activeModalWidget());
            open && open->modalResult() == platform::mrNone) {
            ADD_FAILURE() << "the dialog is still open";
            open->closeForm();
        }
    });
    timer.start(0);
    trigger();
    EXPECT_FALSE(seen.isNull()) << "the dialog was not reached";
    EXPECT_EQ(current, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(seen.isNull()) << "the dialog was not freed";
}
