// The main routine in-process: the splash while the main form is created, the
// error box of a failed connection over the splash, the main form shown once
// the splash is gone, and the guard held until the main form is destroyed;
// no settings path that is not a file holds up the start; and the process
// keeps its secrets out of core files.

#include "dm_Data.h"
#include "fifo.h"
#include "frm_Data.h"
#include "frm_StartLoad.h"
#include "installation.h"
#include "program_place.h"
#include "program.h"
#include "recorder.h"
#include "uni_Settings.h"

#include "platform/application.h"
#include "platform/guard.h"
#include "platform/process.h"
#include "platform/system.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class Startup : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(runtime.isValid() && appDir.isValid()); }

    // Whether another instance would be refused right now.
    static bool nameHeld()
    {
        return platform::InstanceLock::acquire(programMutexName, programLockDirectoryPrefix).status()
               == platform::InstanceLock::Status::HeldElsewhere;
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

    SessionRuntime runtime;
    AppDirectory appDir;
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

// A FIFO or a directory at any of the four settings paths: the start goes
// on at once. Register.ini and Setup.ini then read as missing; aliases.conf
// and logins.conf are a configuration error that names the file.
enum class SettingsPath { RegisterIni, SetupIni, Aliases, Logins };
enum class NotAFile { Fifo, Directory };

struct NotAFileCase
{
    SettingsPath path;
    NotAFile kind;
};

void PrintTo(const NotAFileCase &c, std::ostream *os)
{
    *os << int(c.path) << "/" << int(c.kind);
}

std::string caseName(const NotAFileCase &c)
{
    static const char *const paths[] = {"RegisterIni", "SetupIni", "AliasesConf", "LoginsConf"};
    return std::string(paths[int(c.path)]) + (c.kind == NotAFile::Fifo ? "Fifo" : "Directory");
}

class SettingsNotAFile : public Startup, public ::testing::WithParamInterface<NotAFileCase>
{
};

TEST_P(SettingsNotAFile, StartGoesOnWithoutWaiting)
{
    const NotAFileCase c = GetParam();
    Installation inst;
    QString path;
    switch (c.path) {
    case SettingsPath::RegisterIni:
        path = appDir.filePath(QStringLiteral("Register.ini"));
        break;
    case SettingsPath::SetupIni:
        path = appDir.filePath(QStringLiteral("Setup.ini"));
        break;
    case SettingsPath::Aliases:
        path = aliasesPath();
        break;
    case SettingsPath::Logins:
        path = loginsPath();
        break;
    }
    QFile::remove(path);
    std::optional<Fifo> fifo;
    if (c.kind == NotAFile::Fifo) {
        fifo.emplace(path);
        ASSERT_TRUE(fifo->made());
    } else {
        ASSERT_TRUE(QDir().mkdir(path));
    }

    Recorder rec;
    const QStringList events = run(rec);
    if (fifo) {
        EXPECT_FALSE(fifo->stop()) << "the start blocked in opening the FIFO at " << qPrintable(path);
    }

    const QStringList normalEnd = {QStringLiteral("loop: splash gone, main form shown"),
                                   QStringLiteral("main form destroyed, name held: 1"),
                                   QStringLiteral("ended 0, name held: 0")};
    if (c.path == SettingsPath::RegisterIni || c.path == SettingsPath::SetupIni) {
        EXPECT_EQ(events, normalEnd) << "read as missing: the defaults, and no message";
        return;
    }
    ASSERT_EQ(events.size(), 4) << qPrintable(events.join('\n'));
    EXPECT_TRUE(events[0].startsWith(QStringLiteral("message Error|Varnel POS Data Initiation|")));
    EXPECT_TRUE(events[0].contains(path + QStringLiteral(" is ") +
                                   (c.kind == NotAFile::Fifo ? QStringLiteral("a named pipe") : QStringLiteral("a directory"))))
        << qPrintable(events[0]);
    EXPECT_EQ(events.mid(1), normalEnd);
}

INSTANTIATE_TEST_SUITE_P(Paths, SettingsNotAFile,
                         ::testing::Values(NotAFileCase{SettingsPath::RegisterIni, NotAFile::Fifo},
                                           NotAFileCase{SettingsPath::RegisterIni, NotAFile::Directory},
                                           NotAFileCase{SettingsPath::SetupIni, NotAFile::Fifo},
                                           NotAFileCase{SettingsPath::SetupIni, NotAFile::Directory},
                                           NotAFileCase{SettingsPath::Aliases, NotAFile::Fifo},
                                           NotAFileCase{SettingsPath::Aliases, NotAFile::Directory},
                                           NotAFileCase{SettingsPath::Logins, NotAFile::Fifo},
                                           NotAFileCase{SettingsPath::Logins, NotAFile::Directory}),
                         [](const auto &info) { return caseName(info.param); });

// The hardening in a child of the test, which must not lose its own dumps.
TEST(CoreDumps, HardeningLeavesNoCoreLimitAndAProcessThatIsNotDumpable)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Bits of the exit code: 1 dumpable before, 2 not dumpable after,
        // 4 core limit 0 0 after.
        int code = prctl(PR_GET_DUMPABLE) == 1 ? 1 : 0;
        platform::disableCoreDumps();
        rlimit core = {};
        getrlimit(RLIMIT_CORE, &core);
        code |= prctl(PR_GET_DUMPABLE) == 0 ? 2 : 0;
        code |= core.rlim_cur == 0 && core.rlim_max == 0 ? 4 : 0;
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_TRUE(WEXITSTATUS(status) & 1) << "the test process should be dumpable to start with";
    EXPECT_TRUE(WEXITSTATUS(status) & 2) << "still dumpable";
    EXPECT_TRUE(WEXITSTATUS(status) & 4) << "core files are still allowed";
}

// The core file limit of a started process, as the system shows it.
QString coreLimitOf(qint64 pid)
{
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!limits.open(QIODevice::ReadOnly))
        return QStringLiteral("unreadable");
    for (const QByteArray &line : limits.readAll().split('\n'))
        if (line.startsWith("Max core file size")) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            return QString::fromLatin1(fields.value(4) + ' ' + fields.value(5));
        }
    return QStringLiteral("missing");
}

TEST(CoreDumps, TheProgramAndThePasswordToolStartWithoutCoreFiles)
{
    Installation inst;
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    rlimit ours = {};
    getrlimit(RLIMIT_CORE, &ours);
    // Started with core files allowed, so that only the program itself can
    // have turned them off.
    const rlimit allowed = geteuid() == 0 ? rlimit{RLIM_INFINITY, RLIM_INFINITY} : rlimit{ours.rlim_max, ours.rlim_max};
    if (allowed.rlim_cur == 0)
        GTEST_SKIP() << "the hard core file limit is 0 here, so no process could write a core file";

    for (const char *exe : {PROGRAM_EXE, PASSWORD_TOOL}) {
        SCOPED_TRACE(exe);
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        process.setProcessEnvironment(env);
        process.setChildProcessModifier([allowed] { setrlimit(RLIMIT_CORE, &allowed); });
        process.start(QString::fromLatin1(exe), {});
        ASSERT_TRUE(process.waitForStarted());
        // The password tool waits at its prompt; the program with its window.
        QString limit;
        QElapsedTimer waited;
        waited.start();
        while ((limit = coreLimitOf(process.processId())) != QLatin1String("0 0") && waited.elapsed() < 10000)
            QThread::msleep(20);
        EXPECT_EQ(limit, QStringLiteral("0 0")) << "soft and hard core file limits";
        process.kill();
        process.waitForFinished();
    }
}

} // namespace

