// The main routine in-process: the splash while the main form is created, the
// error box of a failed connection over the splash, the main form shown once
// the splash is gone, and the guard held until the main form is destroyed.

#include "dm_Data.h"
#include "frm_Data.h"
#include "frm_StartLoad.h"
#include "installation.h"
#include "program.h"
#include "recorder.h"

#include "platform/application.h"
#include "platform/guard.h"
#include "platform/system.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class Startup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid() && appDir.isValid());
        chmod(QFile::encodeName(runtime.path()).constData(), 0700);
        previousRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        previousExe = platform::setExeNameOverride(appDir.path() + QStringLiteral("/varnel-pos-data"));
    }

    void TearDown() override
    {
        platform::setExeNameOverride(previousExe);
        qputenv("XDG_RUNTIME_DIR", previousRuntime);
    }

    // Whether another instance would be refused right now.
    static bool nameHeld()
    {
        const platform::Handle h = platform::createNamedMutex(programMutexName);
        const bool held = platform::lastError() == platform::ERROR_ALREADY_EXISTS;
        platform::closeHandle(h);
        return held;
    }

    // Runs the main routine; once its message loop runs, notes what is on
    // the screen and closes the main form as the operator would.
    QStringList run(Recorder &rec)
    {
        // The splash's paint may deliver timers before the main form exists;
        // wait for the main form.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!platform::Application::mainForm() || !frmData)
                return;
            poll.stop();
            rec.add(QStringLiteral("loop: splash %1, main form %2")
                        .arg(frmStartLoad ? QStringLiteral("exists") : QStringLiteral("gone"),
                             frmData && frmData->isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden")));
            QObject::connect(platform::Application::mainForm(), &QObject::destroyed,
                             [&] { rec.add(QStringLiteral("main form destroyed, name held: %1").arg(nameHeld())); });
            frmData->BitBtn2->click();
        });
        poll.start(5);
        const int code = RunProgram();
        rec.add(QStringLiteral("ended %1, name held: %2").arg(code).arg(nameHeld()));
        return rec.events;
    }

    QTemporaryDir runtime;
    QTemporaryDir appDir;
    QByteArray previousRuntime;
    QString previousExe;
};

TEST_F(Startup, SplashWhileTheMainFormIsCreatedThenTheMessageLoop)
{
    Installation inst;
    Recorder rec;
    const QStringList events = run(rec);
    EXPECT_EQ(events, (QStringList{QStringLiteral("loop: splash gone, main form shown"),
                                   QStringLiteral("main form destroyed, name held: 1"),
                                   QStringLiteral("ended 0, name held: 0")}));
    EXPECT_EQ(frmData, nullptr);
    EXPECT_EQ(dmData, nullptr);
    EXPECT_EQ(platform::Application::mainForm(), nullptr);
}

TEST_F(Startup, ConnectionErrorShowsOverTheSplashAndTheMainFormStillOpens)
{
    Installation inst;
    inst.writeAliases(QStringLiteral("[VarnSys]\nDRIVER=QSQLITE\nSERVER NAME=%1\n").arg(inst.databaseFile(DatabasePageId::System)));
    Recorder rec;
    rec.onMessage = [&](const platform::Message &) {
        rec.add(QStringLiteral("box: splash %1, main form %2")
                    .arg(frmStartLoad && frmStartLoad->isVisible() ? QStringLiteral("on screen") : QStringLiteral("not shown"),
                         frmData && !frmData->isVisible() ? QStringLiteral("being created") : QStringLiteral("?")));
    };
    const QStringList events = run(rec);
    ASSERT_EQ(events.size(), 5) << qPrintable(events.join('\n'));
    EXPECT_EQ(events[0], QStringLiteral("box: splash on screen, main form being created"));
    EXPECT_TRUE(events[1].startsWith(QStringLiteral("message Error|Varnel POS Data Initiation|")));
    EXPECT_TRUE(events[1].contains(QStringLiteral("VarnApp"))) << qPrintable(events[1]);
    EXPECT_EQ(events.mid(2), (QStringList{QStringLiteral("loop: splash gone, main form shown"),
                                          QStringLiteral("main form destroyed, name held: 1"),
                                          QStringLiteral("ended 0, name held: 0")}));
}

TEST(Splash, FixedFrameWithoutTitleBarButtons)
{
    TfrmStartLoad splash;
    EXPECT_EQ(splash.windowTitle(), QStringLiteral("Varnel POS Data Utility"));
    EXPECT_EQ(splash.Label2->text(), QStringLiteral("Please Wait..."));
    EXPECT_EQ(splash.size(), QSize(205, 46));
    EXPECT_FALSE(splash.Image1->pixmap().isNull());
    const Qt::WindowFlags flags = splash.windowFlags();
    EXPECT_FALSE(flags & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint));
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
}

} // namespace
