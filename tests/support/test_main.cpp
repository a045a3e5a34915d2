// Test main: one QApplication on the offscreen platform for every test, and
// message boxes and pauses recorded instead of shown or waited for.

#include "recorder.h"

#include "platform/application.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // Test discovery runs this binary without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::Application::initialize();
    platform::Application::setTitle(QStringLiteral("Varnel POS Data Initiation"));
    ::testing::InitGoogleTest(&argc, argv);
    Recorder::installDefault();
    return RUN_ALL_TESTS();
}
