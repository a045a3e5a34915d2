// The base form's modal loop where it can go wrong: a handler that deletes
// its own form while the loop runs, and a form shown modally once the
// application has ended.

#include "platform/application.h"
#include "platform/forms.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>

namespace {

// A form with two buttons, one with the modal result OK, one without; the
// handler of either may delete the form.
class TestForm : public platform::Form
{
public:
    explicit TestForm(QStringList &events)
        : events(events)
    {
        okButton->setProperty("modalResult", platform::mrOk);
        bindClick(okButton, this, &TestForm::ButtonClick);
        bindClick(plainButton, this, &TestForm::ButtonClick);
        onClose = [this](platform::CloseAction &action) {
            this->events << QStringLiteral("close handler");
            action = closeAction;
        };
    }

    void ButtonClick(QObject *)
    {
        events << QStringLiteral("click, result %1").arg(modalResult());
        if (deleteOnClick)
            delete this;
    }

    QStringList &events;
    QPushButton *okButton = new QPushButton(QStringLiteral("OK"), this);
    QPushButton *plainButton = new QPushButton(QStringLiteral("Other"), this);
    bool deleteOnClick = false;
    platform::CloseAction closeAction = platform::CloseAction::Hide;
};

// A modal loop that never ends would hang the test run: end the process
// with a message instead.
class Watchdog
{
public:
    Watchdog()
    {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [] {
            std::fprintf(stderr, "the modal loop did not end\n");
            std::abort();
        });
        timer.start(10000);
    }

private:
    QTimer timer;
};

struct DeleteCase
{
    const char *name;
    bool okButton; // the clicked button has the modal result OK
    int result;
};

void PrintTo(const DeleteCase &c, std::ostream *os)
{
    *os << c.name;
}

class FormDeletedDuringItsModalLoop : public ::testing::TestWithParam<DeleteCase>
{
};

TEST_P(FormDeletedDuringItsModalLoop, EndsTheLoopWithTheResultItHad)
{
    QStringList events;
    auto *form = new TestForm(events);
    form->deleteOnClick = true;
    const QPointer<TestForm> alive(form);
    QPushButton *button = GetParam().okButton ? form->okButton : form->plainButton;
    QTimer::singleShot(0, button, &QPushButton::click);
    const Watchdog watchdog;

    const int result = form->showModal();
    events << QStringLiteral("returned %1, form %2").arg(result).arg(alive ? "alive" : "deleted");

    const QString click = QStringLiteral("click, result %1").arg(GetParam().okButton ? platform::mrOk : 0);
    EXPECT_EQ(events, QStringList({click, QStringLiteral("returned %1, form deleted").arg(GetParam().result)}));
}

INSTANTIATE_TEST_SUITE_P(, FormDeletedDuringItsModalLoop,
                         ::testing::Values(DeleteCase{"ByAButtonWithAModalResult", true, platform::mrOk},
                                           DeleteCase{"ByAButtonWithout", false, platform::mrCancel}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(FormShownModallyOnceTheApplicationHasEnded, EndsAtOnceWithCancelAndItsCloseActionApplies)
{
    QStringList events;
    const auto form = std::make_unique<TestForm>(events);
    // A close handler that refuses the close does not keep the form either.
    form->closeAction = platform::CloseAction::None;
    platform::Application::terminate();
    // Were the loop entered, only this would end it, with another result.
    QTimer::singleShot(2000, form.get(), [&] { form->setModalResult(platform::mrOk); });
    const Watchdog watchdog;

    const int result = form->showModal();
    events << QStringLiteral("returned %1, visible %2").arg(result).arg(form->isVisible());
    platform::Application::initialize(); // not terminated for the next test

    EXPECT_EQ(events, QStringList({QStringLiteral("close handler"), QStringLiteral("returned 2, visible 0")}));
}

} // namespace
