// Ending the program by SIGTERM, SIGINT or SIGHUP: as a process of its own,
// idle, on SQLite and on the Firebird server (whose client library installs
// signal handlers of its own when it attaches); in-process, during a run, over
// its completion box and over a modal dialog. And the command line, which the
// program ignores, Qt's own options included.

#include "dlg_GDBFiles.h"
#include "dlg_Password.h"
#include "dm_Data.h"
#include "frm_Data.h"
#include "installation.h"
#include "program_place.h"
#include "program.h"
#include "recorder.h"

#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/guard.h"
#include "platform/process.h"
#include "platform/system.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>

#include <sys/stat.h>

namespace {

using Page = DatabasePageId;

enum class Engine { SQLite, Firebird };

void PrintTo(Engine engine, std::ostream *os)
{
    *os << (engine == Engine::SQLite ? "SQLite" : "Firebird");
}

std::string engineName(const ::testing::TestParamInfo<Engine> &info)
{
    return info.param == Engine::SQLite ? "SQLite" : "Firebird";
}

struct SignalCase
{
    int number;
    const char *name;
};
const SignalCase allSignals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};

// Lays the installation on the engine; false (with the test skipped or
// failed) when the Firebird server is not there.
bool prepare(Installation &inst, Engine engine)
{
    if (engine == Engine::SQLite)
        return true;
    QString why;
    const auto server = FirebirdServer::find(&why);
    [&] { REQUIRE_OR_SKIP(server.has_value(), why); }();
    if (!server)
        return false;
    inst.useFirebird(*server);
    return true;
}

void expectNothingCleared(const Installation &inst)
{
    for (const auto &page : databasePages())
        EXPECT_EQ(inst.emptyTables(page.id), QStringList()) << qPrintable(page.databaseName);
}

// The program as a process of its own, on the offscreen platform.
class ProgramRun
{
public:
    ProgramRun(const RuntimeDir &runtime, const QStringList &arguments = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(PROGRAM_EXE), arguments);
    }
    ~ProgramRun()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    // Waits until the program has its termination handlers in place, which
    // it installs once its connections are open: it then catches SIGHUP, a
    // signal nothing else in it catches.
    bool waitUntilCatching()
    {
        QElapsedTimer clock;
        clock.start();
        if (!process.waitForStarted())
            return false;
        while (clock.elapsed() < 60000) {
            if (caught(SIGTERM) && caught(SIGINT) && caught(SIGHUP))
                return true;
            if (process.waitForFinished(20))
                return false;
        }
        return false;
    }

    void send(int signal) { ::kill(static_cast<pid_t>(process.processId()), signal); }

    // Waits for the end; true when the program ended by itself with code 0.
    bool endsWithZero()
    {
        return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
               && process.exitCode() == 0;
    }

    QString report()
    {
        return QStringLiteral("state %1, exit status %2, code %3, stderr:\n%4")
            .arg(process.state())
            .arg(process.exitStatus())
            .arg(process.exitCode())
            .arg(QString::fromLocal8Bit(process.readAllStandardError()));
    }

private:
    // From the process's SigCgt mask in /proc.
    bool caught(int signal)
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(process.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("SigCgt:"))
                return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
        return false;
    }

    QProcess process;
};

class Termination : public ::testing::TestWithParam<Engine>
{
};

INSTANTIATE_TEST_SUITE_P(Engines, Termination, ::testing::Values(Engine::SQLite, Engine::Firebird), engineName);

TEST_P(Termination, EachSignalEndsAnIdleProgramWithZeroAndFreesTheLock)
{
    Installation inst;
    if (!prepare(inst, GetParam()))
        return;
    RuntimeDir runtime;
    for (const auto &s : allSignals) {
        SCOPED_TRACE(s.name);
        ProgramRun program(runtime);
        ASSERT_TRUE(program.waitUntilCatching()) << qPrintable(program.report());
        EXPECT_TRUE(runtime.nameHeld());
        program.send(s.number);
        EXPECT_TRUE(program.endsWithZero()) << qPrintable(program.report());
        EXPECT_FALSE(runtime.nameHeld());
    }
    expectNothingCleared(inst);
}

TEST(CommandLine, QtIsGivenTheProgramNameAlone)
{
    char name[] = "/usr/bin/varnel-pos-data";
    char reverse[] = "-reverse";
    char platformOption[] = "-platform";
    char xcb[] = "xcb";
    char *argv[] = {name, reverse, platformOption, xcb, nullptr};
    platform::QtCommandLine commandLine(4, argv);
    ASSERT_EQ(commandLine.argc(), 1);
    EXPECT_STREQ(commandLine.argv()[0], name);
    EXPECT_EQ(commandLine.argv()[1], nullptr);

    // Started without even a name, Qt still gets one.
    char *empty[] = {nullptr};
    platform::QtCommandLine nameless(0, empty);
    ASSERT_EQ(nameless.argc(), 1);
    EXPECT_GT(std::strlen(nameless.argv()[0]), 0U);
}

TEST(CommandLine, QtOptionsOnTheCommandLinePlayNoPart)
{
    // Handed to Qt, an unknown platform would end the program at once.
    Installation inst;
    RuntimeDir runtime;
    ProgramRun program(runtime, {QStringLiteral("-platform"), QStringLiteral("nonexistent"), QStringLiteral("-reverse")});
    ASSERT_TRUE(program.waitUntilCatching()) << qPrintable(program.report());
    EXPECT_TRUE(runtime.nameHeld());
    program.send(SIGTERM);
    EXPECT_TRUE(program.endsWithZero()) << qPrintable(program.report());
}

// In-process: the main routine itself, driven from its message loop.
class StopInProcess : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(runtime.isValid() && appDir.isValid()); }

    // Runs the main routine; inLoop runs once its message loop runs, with
    // the main form on the screen. Expects the program to end as closing
    // the main form does: code 0, form and data module gone, lock free.
    void runProgram(Recorder &rec, const std::function<void()> &inLoop)
    {
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!platform::Application::mainForm() || !frmData || !frmData->isVisible())
                return;
            poll.stop();
            QObject::connect(frmData, &QObject::destroyed, [&] { rec.add(QStringLiteral("main form destroyed")); });
            inLoop();
        });
        poll.start(5);
        // A program that failed to end is ended here, so that the test fails
        // instead of hanging.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            rec.add(QStringLiteral("still running after 20 s"));
            QCoreApplication::exit(1);
        });
        watchdog.start(20000);
        const int code = RunProgram();
        rec.add(QStringLiteral("ended %1").arg(code));
        EXPECT_EQ(frmData, nullptr);
        EXPECT_EQ(dmData, nullptr);
        EXPECT_EQ(platform::Application::mainForm(), nullptr);
        EXPECT_FALSE(runtime.nameHeld());
    }

    SessionRuntime runtime;
    AppDirectory appDir;
};

class StopDuringRun : public StopInProcess, public ::testing::WithParamInterface<Engine>
{
};

INSTANTIATE_TEST_SUITE_P(Engines, StopDuringRun, ::testing::Values(Engine::SQLite, Engine::Firebird), engineName);

// The signal arrives during the first pause: no further statement starts, no
// completion message, and the program ends through the main form's close.
TEST_P(StopDuringRun, NoFurtherStatementStartsAndTheProgramEnds)
{
    Installation inst;
    if (!prepare(inst, GetParam()))
        return;
    Recorder rec;
    rec.onPause = [&](int) {
        if (rec.pauses() == 0)
            std::raise(SIGTERM);
    };
    runProgram(rec, [&] {
        frmData->ShowClearingControls();
        frmData->clbSys->setChecked(5, true);  // three statements
        frmData->clbApp->setChecked(2, true);  // two more
        frmData->BitBtn1->click();
        rec.add(QStringLiteral("run left, stop requested: %1").arg(platform::StopSignals::requested()));
    });
    EXPECT_EQ(rec.events, (QStringList{QStringLiteral("pause 500"), QStringLiteral("run left, stop requested: 1"),
                                       QStringLiteral("main form destroyed"), QStringLiteral("ended 0")}));

    const QStringList sys = databasePage(Page::System).groups[5].tables;
    EXPECT_EQ(inst.rowCount(Page::System, sys[0]), 0);
    EXPECT_EQ(inst.rowCount(Page::System, sys[1]), Installation::rowsPerTable);
    EXPECT_EQ(inst.rowCount(Page::System, sys[2]), Installation::rowsPerTable);
    EXPECT_EQ(inst.emptyTables(Page::Application), QStringList());
}

// The real pause ends early once a stop is requested.
TEST_F(StopInProcess, PendingStopCutsThePauseShort)
{
    const platform::PauseHandler recorded = platform::setPauseHandler({});
    {
        const platform::StopSignals stop([] {});
        QElapsedTimer clock;
        clock.start();
        platform::pause(50);
        EXPECT_GE(clock.elapsed(), 45);
        std::raise(SIGINT);
        clock.restart();
        platform::pause(10000);
        EXPECT_LT(clock.elapsed(), 1000);
    }
    EXPECT_FALSE(platform::StopSignals::requested());
    platform::setPauseHandler(recorded);
}

// A signal while a nested event loop runs (a message box, a modal form) ends
// the program as well: the loop ends, the box or dialog is gone, and nothing
// crashes or keeps the program waiting.
TEST_F(StopInProcess, SignalOverANestedLoopEndsTheProgram)
{
    struct Case
    {
        const char *name;
        int signal;
        std::function<void()> open;              // opens it, returns when its loop has ended
        std::function<QWidget *()> openWindow;   // the box or dialog once it is up
    };
    const auto completionBox = []() -> QWidget * {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        return box && box->text() == QLatin1String("Data Clear Completed.") ? box : nullptr;
    };
    const Case cases[] = {
        {"completion message box", SIGHUP,
         [] {
             frmData->ShowClearingControls();
             frmData->clbHis->setChecked(0, true);
             frmData->BitBtn1->click();
         },
         completionBox},
        {"password dialog", SIGTERM, [] { frmData->BitBtn6->click(); }, [] { return static_cast<QWidget *>(dlgPassword); }},
        {"database files dialog", SIGINT, [] { frmData->BitBtn5->click(); },
         [] { return static_cast<QWidget *>(dlgGDBFiles); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Installation inst;
        Recorder rec;
        platform::setMessageSink({}); // real boxes, with their own loops
        QPointer<QWidget> window;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QWidget *up = c.openWindow();
            if (!up || !up->isVisible())
                return;
            watch.stop();
            window = up;
            rec.add(QStringLiteral("up"));
            std::raise(c.signal);
        });
        runProgram(rec, [&] {
            watch.start(5);
            c.open();
            rec.add(QStringLiteral("closed"));
        });
        EXPECT_EQ(rec.events.filter(QRegularExpression(QStringLiteral("^(?!pause )"))),
                  (QStringList{QStringLiteral("up"), QStringLiteral("closed"),
                                           QStringLiteral("main form destroyed"), QStringLiteral("ended 0")}));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window.isNull() || !window->isVisible());
        EXPECT_EQ(dlgPassword, nullptr);
        EXPECT_EQ(dlgGDBFiles, nullptr);
    }
}

} // namespace
