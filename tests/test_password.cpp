// The clearing password: the test of an entry against the configured hash,
// the "Data Clear Control" dialog driven by keys from the main form, and the
// tool that makes the hash.

#include "dlg_Password.h"
#include "dm_Data.h"
#include "frm_Data.h"

#include "installation.h"
#include "modal_visit.h"
#include "recorder.h"
#include "uni_ClearingPassword.h"
#include "uni_Settings.h"

#include "platform/application.h"
#include "platform/forms.h"
#include "platform/password.h"
#include "platform/system.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMap>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <QElapsedTimer>
#include <QThread>

#include <chrono>
#include <csignal>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Hashes cost about a tenth of a second each: make every one once.
const QByteArray &hashOf(const QString &upperText)
{
    // The map lives until the process ends, so the reference returned stays usable after the call
    // and tests share the hashes made. The text is hashed as it comes, with no upper-casing here;
    // that lets a case configure "Secret1", a stored text that no upper-cased entry can equal.
    static QMap<QString, QByteArray> made;
    auto it = made.find(upperText);
    if (it == made.end())
        it = made.insert(upperText, platform::hashPassword(upperText.toUtf8()));
    return *it;
}

QString loginsWithHash(const QByteArray &hash)
{
    return QStringLiteral("[VaDataSys]\nPASSWORD = unused\n\n[CLEARING]\nPASSWORD HASH = %1\n")
        .arg(QString::fromLatin1(hash));
}

// The result the OK button leaves in a dialog holding entry.
int okResultFor(const QString &entry, QString *textAfter = nullptr)
{
    // The dialog is never shown or executed. click() runs the button's handlers before it returns,
    // so the modal result and the text can be read straight away without an event loop.
    TdlgPassword dialog;
    dialog.Edit1->setText(entry);
    dialog.OKBtn->click();
    if (textAfter)
        *textAfter = dialog.Edit1->text();
    return dialog.modalResult();
}

// The match, on a thread of its own: a hash that is computed after all must
// not hold up the suite for the hours its costs ask for.
struct MatchOutcome
{
    // Stays false when the match threw, so a test has to look at error to tell a refused hash from
    // a wrong entry.
    bool matched = false;
    QString error; // of a configured hash that cannot be used
};

std::optional<MatchOutcome> matchWithin(const QString &entry, std::chrono::milliseconds limit)
{
    // The promise is shared with a detached thread that may outlive this call. After a timeout the
    // thread still holds its own reference, so a late set_value writes to living memory. Unlike a
    // future from std::async, this one does not wait for the thread when it is destroyed.
    auto result = std::make_shared<std::promise<MatchOutcome>>();
    std::future<MatchOutcome> done = result->get_future();
    // The thread takes its own copy of the entry, as the caller's string may be gone before a slow
    // match ends.
    std::thread([result, text = QString(entry)]() mutable {
        try {
            result->set_value({clearingPasswordMatches(text), {}});
        } catch (const platform::Exception &e) {
            // An exception cannot travel from a detached thread to the caller by itself, so its
            // message goes through the promise as an ordinary result.
            result->set_value({false, e.message()});
        }
    }).detach();
    if (done.wait_for(limit) != std::future_status::ready)
        return std::nullopt;
    // get() takes the value out of the future and may be called only once; the wait above makes
    // sure that it does not block.
    return done.get();
}

// The state of logins.conf for one case: a hash in place, the section absent, the setting without
// a value, or no file at all.
enum class Logins { Hash, NoClearingSection, EmptyHash, NoFile };

struct EntryCase
{
    const char *name;
    QString stored; // the text whose hash is configured
    QString entry;
    // True expects mrOk from the OK button, false expects mrCancel.
    bool unlocks;
    // The last two fields have defaults, so a row that wants a usable hash in a file with mode
    // 0600 can stop after unlocks.
    Logins logins = Logins::Hash;
    // Octal permission bits given to the file. The rows pin the border: 0640 is accepted, while
    // 0660 and 0644 are refused even with the right entry.
    int mode = 0600;
};

TEST(PasswordEntry, MatchesOnlyTheStoredTextAfterUpperCasingAToZ)
{
    const QString secret = QStringLiteral("SECRET1");
    const EntryCase cases[] = {
        {"typed as stored", secret, QStringLiteral("SECRET1"), true},
        {"all small letters", secret, QStringLiteral("secret1"), true},
        {"mixed case", secret, QStringLiteral("SeCrEt1"), true},
        {"leading blank", secret, QStringLiteral(" secret1"), false},
        {"trailing blank", secret, QStringLiteral("secret1 "), false},
        {"one character short", secret, QStringLiteral("secret"), false},
        {"one character long", secret, QStringLiteral("secret12"), false},
        {"empty entry", secret, QString(), false},
        // Only a to z are upper-cased: an accented letter stays as typed.
        {"accented capital typed as stored", QStringLiteral("ÉCOLE"), QStringLiteral("École"), true},
        {"accented small letter is not upper-cased", QStringLiteral("ÉCOLE"), QStringLiteral("école"), false},
        {"accented small letter matches itself", QStringLiteral("éCOLE"), QStringLiteral("école"), true},
        {"sharp s is not expanded", QStringLiteral("STRASSE"), QStringLiteral("straße"), false},
        {"stored text with small letters never matches", QStringLiteral("Secret1"), QStringLiteral("Secret1"), false},
        {"group-readable logins.conf is accepted", secret, QStringLiteral("secret1"), true, Logins::Hash, 0640},
        {"group-writable logins.conf is refused", secret, QStringLiteral("secret1"), false, Logins::Hash, 0660},
        {"world-readable logins.conf is refused", secret, QStringLiteral("secret1"), false, Logins::Hash, 0644},
        {"no CLEARING section, empty entry", {}, QString(), false, Logins::NoClearingSection},
        {"no CLEARING section, some entry", {}, QStringLiteral("secret1"), false, Logins::NoClearingSection},
        {"empty PASSWORD HASH, empty entry", {}, QString(), false, Logins::EmptyHash},
        {"no logins.conf", {}, QStringLiteral("secret1"), false, Logins::NoFile},
    };
    // One installation serves all rows, so each row must put logins.conf into its own state and
    // inherits what the row before it left.
    Installation installation;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        switch (c.logins) {
        case Logins::Hash:
            installation.writeLogins(loginsWithHash(hashOf(c.stored)), c.mode);
            break;
        case Logins::NoClearingSection:
            installation.writeLogins(QStringLiteral("[VaDataSys]\nPASSWORD = unused\n"), c.mode);
            break;
        case Logins::EmptyHash:
            installation.writeLogins(QStringLiteral("[CLEARING]\nPASSWORD HASH =\n"), c.mode);
            break;
        case Logins::NoFile:
            // QFile::remove returns false when there is nothing to remove, so this also checks
            // that a file was there until now.
            ASSERT_TRUE(QFile::remove(installation.configDir() + QStringLiteral("/logins.conf")));
            break;
        }
        // Starts with a text that is not empty, so that the check for a wiped entry cannot pass
        // just because the text was never read back.
        QString textAfter = QStringLiteral("not read");
        // The wipe is expected for refused entries too: " secret1" gives mrCancel and still leaves
        // the edit empty.
        EXPECT_EQ(okResultFor(c.entry, &textAfter), c.unlocks ? platform::mrOk : platform::mrCancel);
        EXPECT_EQ(textAfter, QString()) << "the entry is wiped after OK";
    }
}

TEST(PasswordEntry, HashWithTamperedCostsIsRefusedWithoutComputingIt)
{
    const QByteArray good = hashOf(QStringLiteral("SECRET1"));
    // The untouched hash has to be within the limits first; otherwise the refusals below would say
    // nothing about the changed costs.
    ASSERT_TRUE(platform::hashCostsAcceptable(good)) << good.constData();
    const struct
    {
        const char *name;
        // Each pattern finds one cost in the parameter part of the hash, such as
        // "m=65536,t=2,p=1". The salt and hash parts are base64 without padding and hold no "=",
        // so they cannot match. Argon2 counts m in KiB: 4194304 / 1024 / 1024 = 4 GiB.
        const char *pattern;
        const char *replacement;
    } cases[] = {
        {"4 GiB of memory", "m=\\d+", "m=4194304"},
        {"100000 passes", "t=\\d+", "t=100000"},
    };
    Installation installation;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray tampered =
            QString::fromLatin1(good).replace(QRegularExpression(QString::fromLatin1(c.pattern)), QString::fromLatin1(c.replacement)).toLatin1();
        // Fails if the pattern found nothing, in which case the good hash would be tested under
        // the wrong name.
        ASSERT_NE(tampered, good);
        EXPECT_FALSE(platform::hashCostsAcceptable(tampered)) << tampered.constData();
        installation.writeLogins(loginsWithHash(tampered));
        // Even a hash of normal cost takes about 100 ms, so an answer within 50 ms means that the
        // costs were judged before any computing began.
        const std::optional<MatchOutcome> outcome = matchWithin(QStringLiteral("secret1"), std::chrono::milliseconds(50));
        // A timeout leaves the optional empty, so this must stop the test before outcome is
        // dereferenced.
        ASSERT_TRUE(outcome.has_value()) << "the tampered hash is being computed";
        EXPECT_FALSE(outcome->matched);
        EXPECT_TRUE(outcome->error.contains(QStringLiteral("over the limits"))) << qPrintable(outcome->error);
    }
}

// The main form on a fresh installation whose clearing password is SECRET1.
class PasswordDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(QFile::exists(applicationDirectoryOf(platform::exeName()) + QStringLiteral("/Setup.ini")))
            << "a Setup.ini beside the test binary decides whether the main form starts locked";
        // The hash is in place before the form is made, so nothing the form does on starting can
        // meet an installation without one.
        installation.writeLogins(loginsWithHash(hashOf(QStringLiteral("SECRET1"))));
        form = std::make_unique<TfrmData>();
        ASSERT_NE(dmData, nullptr);
        form->showForm();
        // isHidden() tells that the page control itself was hidden. !isVisible() would also hold
        // if merely a parent were not shown.
        ASSERT_TRUE(form->PageControl1->isHidden()) << "the main form starts locked";
    }

    void TearDown() override
    {
        // A failed ASSERT in SetUp skips the test body but not TearDown, so the form may not exist
        // yet.
        if (form) {
            platform::CloseAction action = platform::CloseAction::Hide;
            // The close handler is called directly, without a close event, and the form is then
            // destroyed while the installation's files are still there.
            form->FormClose(action);
            form.reset();
        }
    }

    bool unlocked() const
    {
        // isVisible() is true only if the parents are visible as well, so this needs the main form
        // to be on screen, not just the locks to be lifted.
        return form->PageControl1->isVisible() && form->Panel3->isVisible() && form->BitBtn1->isVisible()
               && form->BitBtn3->isVisible() && form->BitBtn4->isVisible();
    }

    // Clicks the Password button and runs act on the dialog inside its modal
    // loop. Checks what every fresh dialog shows, and that it is gone after.
    void pressPassword(const std::function<void(TdlgPassword &)> &act)
    {
        visitModal<TdlgPassword>(
            dlgPassword, [this] { QTest::mouseClick(form->BitBtn6, Qt::LeftButton); },
            [&](TdlgPassword &dialog) {
                EXPECT_EQ(dialog.Edit1->echoMode(), QLineEdit::Password);
                EXPECT_EQ(dialog.Edit1->text(), QString()) << "a fresh dialog has an empty entry";
                // Activation comes through events after the window is shown. Keys sent by type()
                // go to whatever has the focus, so act must not run before the dialog is active; a
                // failed ASSERT leaves this lambda without calling it.
                ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
                ASSERT_EQ(QApplication::focusWidget(), dialog.Edit1) << "the entry has the focus";
                act(dialog);
            });
        EXPECT_TRUE(form->BitBtn6->isVisible() && form->BitBtn6->isEnabled());
    }

    // Static, so that the lambdas in the step tables can call it without capturing the fixture.
    static void type(const QString &text, int key)
    {
        // The widget is looked up once, and the closing key goes to the same one. Enter and Esc
        // therefore start at the entry, as they do for a user, and have to reach the dialog from
        // there.
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClicks(focused, text);
        QTest::keyClick(focused, Qt::Key(key));
    }

    // Declared before form, so that it is destroyed after it: the form never outlives the
    // installation it was started on.
    Installation installation;
    std::unique_ptr<TfrmData> form;
};

TEST_F(PasswordDialog, EnterIsOkAndEscCloseBoxAndCancelLeaveTheFormLocked)
{
    // Covers all the steps together: neither a wrong password nor a cancelled dialog may raise a
    // message.
    Recorder recorder;
    const struct
    {
        const char *name;
        std::function<void(TdlgPassword &)> act;
        bool unlocks;
    } steps[] = {
        {"wrong password, Enter", [](TdlgPassword &) { type(QStringLiteral("secret2"), Qt::Key_Return); }, false},
        {"right password, Esc", [](TdlgPassword &) { type(QStringLiteral("secret1"), Qt::Key_Escape); }, false},
        {"right password, close box",
         [](TdlgPassword &d) {
             QTest::keyClicks(d.Edit1, QStringLiteral("secret1"));
             d.close();
         },
         false},
        {"right password, Cancel button",
         [](TdlgPassword &d) {
             QTest::keyClicks(d.Edit1, QStringLiteral("secret1"));
             QTest::mouseClick(d.CancelBtn, Qt::LeftButton);
         },
         false},
        {"right password, Enter",
         [](TdlgPassword &d) {
             // Qt::Key_Enter is the key on the keypad, while the first step uses Qt::Key_Return,
             // the main one; both must act as OK. The dialog can still be read here because act
             // runs inside its modal loop.
             type(QStringLiteral("SeCrEt1"), Qt::Key_Enter);
             EXPECT_EQ(d.Edit1->text(), QString()) << "the entry is wiped after OK";
         },
         true},
    };
    // The steps share one form and nothing locks it again, so the step that unlocks has to stay
    // last. Placed earlier, it would make the steps after it fail.
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        pressPassword(step.act);
        EXPECT_EQ(unlocked(), step.unlocks);
    }
    EXPECT_EQ(recorder.messages(), QStringList());
}

TEST_F(PasswordDialog, OkButtonWithTheRightPasswordUnlocks)
{
    pressPassword([](TdlgPassword &d) {
        QTest::keyClicks(d.Edit1, QStringLiteral("secret1"));
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    });
    EXPECT_TRUE(unlocked());
    EXPECT_EQ(form->PageControl1->activePage(), form->TabSheet1);
}

TEST_F(PasswordDialog, AfterAnUnlockOnlyTheRightPasswordActsAndItKeepsEveryTick)
{
    pressPassword([](TdlgPassword &) { type(QStringLiteral("secret1"), Qt::Key_Return); });
    ASSERT_TRUE(unlocked());

    // One tick in each of the four lists, at differing positions, so that a list being reset or
    // refilled shows up in the comparison.
    const std::pair<platform::CheckListBox *, int> ticks[] = {
        {form->clbSys, 0}, {form->clbApp, 2}, {form->clbStk, 1}, {form->clbHis, 0}};
    for (const auto &[list, index] : ticks)
        list->setChecked(index, true);
    form->CheckBox1->setChecked(true);
    // Gives one text for each tick, made of the list's object name and the position, so a tick
    // that moved differs as clearly as one that was lost.
    const auto tickState = [&] {
        QStringList state;
        for (auto *list : {form->clbSys, form->clbApp, form->clbStk, form->clbHis})
            for (int i = 0; i < list->count(); ++i)
                if (list->checked(i))
                    state << QStringLiteral("%1:%2").arg(list->objectName()).arg(i);
        if (form->CheckBox1->isChecked())
            state << QStringLiteral("CheckBox1");
        return state;
    };
    const QStringList before = tickState();
    // Four list ticks and CheckBox1. Exactly five also shows that nothing else was ticked
    // beforehand.
    ASSERT_EQ(before.size(), 5);

    // An accepted password brings TabSheet1 to the front. Starting from another page makes it
    // visible whether an attempt acted or was ignored.
    form->PageControl1->setActivePage(form->TabSheet3);
    pressPassword([](TdlgPassword &) { type(QStringLiteral("secret"), Qt::Key_Return); });
    EXPECT_TRUE(unlocked()) << "a wrong entry locks nothing";
    EXPECT_EQ(form->PageControl1->activePage(), form->TabSheet3) << "a wrong entry changes nothing";
    pressPassword([](TdlgPassword &) { type(QStringLiteral("secret1"), Qt::Key_Escape); });
    EXPECT_EQ(form->PageControl1->activePage(), form->TabSheet3) << "Cancel changes nothing";
    EXPECT_EQ(tickState(), before);

    pressPassword([](TdlgPassword &) { type(QStringLiteral("secret1"), Qt::Key_Return); });
    EXPECT_TRUE(unlocked());
    EXPECT_EQ(form->PageControl1->activePage(), form->TabSheet1) << "the system page comes to the front";
    EXPECT_EQ(tickState(), before);
}

TEST_F(PasswordDialog, UnusableClearingHashIsReportedAndUnlocksNothing)
{
    // The marker stands for what the setting holds: no message may quote it.
    const QString marker = QStringLiteral("Mk7secretQ");
    const QString good = QString::fromLatin1(hashOf(QStringLiteral("SECRET1")));
    QString overCost = good;
    overCost.replace(QRegularExpression(QStringLiteral("m=\\d+")), QStringLiteral("m=4194304"));
    const struct
    {
        const char *name;
        QString value;
        const char *fault; // empty: the setting is usable
    } cases[] = {
        {"a password in place of its hash", marker, "is malformed"},
        {"argon2id without its hash part", QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$%1").arg(marker),
         "is malformed"},
        {"argon2id of another version", QStringLiteral("$argon2id$v=16$m=65536,t=2,p=1$%1$aGFzaA").arg(marker),
         "is malformed"},
        {"argon2i", QStringLiteral("$argon2i$v=19$m=65536,t=2,p=1$%1$aGFzaA").arg(marker), "is not an argon2id hash"},
        {"scrypt", QStringLiteral("$scrypt$ln=16,r=8,p=1$%1$aGFzaA").arg(marker), "is not an argon2id hash"},
        {"bcrypt", QStringLiteral("$2b$12$%1abcdefghijklmnopqrstuvwxyz012345678").arg(marker), "is not an argon2id hash"},
        {"4 GiB of memory", overCost, "over the limits"},
        {"a good hash", good, ""},
    };
    // The good hash is the last row because it unlocks the form for good, and every row before it
    // expects the form to be locked.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The file changes while the form stays open, so the rows can pass only if the setting is
        // read again for each attempt.
        installation.writeLogins(loginsWithHash(c.value.toLatin1()));
        // A new recorder for each row, so that the count of one message covers this attempt alone.
        Recorder recorder;
        pressPassword([](TdlgPassword &) { type(QStringLiteral("secret1"), Qt::Key_Return); });
        const QStringList messages = recorder.messages();
        if (!*c.fault) {
            EXPECT_EQ(messages, QStringList());
            EXPECT_TRUE(unlocked()) << "the right password with a good hash unlocks";
            continue;
        }
        EXPECT_FALSE(unlocked());
        // Stops before messages[0] is read from an empty list, and also rejects a fault that is
        // reported twice.
        ASSERT_EQ(messages.size(), 1);
        const QString &m = messages[0];
        EXPECT_TRUE(m.startsWith(QStringLiteral("message Error|Varnel POS Data Initiation|"))) << qPrintable(m);
        EXPECT_TRUE(m.contains(loginsPath() + QStringLiteral(", line 5: "))) << qPrintable(m);
        EXPECT_TRUE(m.contains(QLatin1String(c.fault))) << qPrintable(m);
        // Neither the marker nor a salt or hash of the value.
        EXPECT_FALSE(m.contains(marker)) << qPrintable(m);
        // Splitting at "$" gives the scheme, version, costs, salt and hash. Short pieces are
        // skipped because a message may rightly contain them: "is not an argon2id hash" holds the
        // 8 characters of "argon2id". The costs, 15 characters in "m=65536,t=2,p=1", are long
        // enough to be checked as well.
        for (const QString &piece : c.value.split(QLatin1Char('$'), Qt::SkipEmptyParts)) {
            if (piece.size() >= 10) {
                EXPECT_FALSE(m.contains(piece)) << qPrintable(piece) << " quoted in: " << qPrintable(m);
            }
        }
    }
}

// The tool that makes the PASSWORD HASH line, fed on stdin.
struct ToolRun
{
    // The tool's own exit code, or -1 when it crashed, since QProcess gives no valid code in that
    // case.
    int exitCode;
    QString out;
    QString err;
};

ToolRun runPasswordTool(const QByteArray &input)
{
    QProcess tool;
    tool.start(QStringLiteral(PASSWORD_TOOL), {});
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that has to return one.
    EXPECT_TRUE(tool.waitForStarted()) << PASSWORD_TOOL;
    tool.write(input);
    // Sends end of input. Without it a tool asking for a second entry that never comes would wait
    // until the 30 seconds are over.
    tool.closeWriteChannel();
    EXPECT_TRUE(tool.waitForFinished(30000));
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            QString::fromUtf8(tool.readAllStandardOutput()), QString::fromUtf8(tool.readAllStandardError())};
}

TEST(PasswordTool, PrintsTheLoginsLinesForTheUpperCasedPassword)
{
    // Piped from a file written on Windows, the line ends are CRLF.
    for (const QByteArray &end : {QByteArray("\n"), QByteArray("\r\n")}) {
        SCOPED_TRACE(end == "\n" ? "LF line ends" : "CRLF line ends");
        // The blank cannot occur in a hash, so the password cannot appear by chance.
        const ToolRun run = runPasswordTool("open sesame" + end + "open sesame" + end);
        ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
        const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The split drops the empty part after the last line feed, so these are exactly the two
        // lines that carry text.
        ASSERT_EQ(lines.size(), 2) << qPrintable(run.out);
        EXPECT_EQ(lines[0], QStringLiteral("[CLEARING]"));
        const QString prefix = QStringLiteral("PASSWORD HASH = ");
        ASSERT_TRUE(lines[1].startsWith(prefix + QStringLiteral("$argon2id$"))) << qPrintable(lines[1]);
        const QByteArray hash = lines[1].mid(prefix.size()).toLatin1();
        EXPECT_TRUE(platform::hashCostsAcceptable(hash));
        EXPECT_TRUE(platform::verifyPasswordHash(hash, "OPEN SESAME"));
        EXPECT_FALSE(platform::verifyPasswordHash(hash, "open sesame"));
        // With CRLF input, a carriage return kept at the end of the line would become part of the
        // password, and this hash would then match.
        EXPECT_FALSE(platform::verifyPasswordHash(hash, "OPEN SESAME\r"));
        // The comparison ignores case, so it catches the password both as typed and in the
        // upper-cased form that is hashed.
        for (const QString &shown : {run.out, run.err})
            EXPECT_FALSE(shown.contains(QStringLiteral("sesame"), Qt::CaseInsensitive)) << qPrintable(shown);

        // What it prints is what logins.conf takes.
        Installation installation;
        installation.writeLogins(run.out);
        QString entry = QStringLiteral("Open Sesame");
        EXPECT_TRUE(clearingPasswordMatches(entry));
    }
}

TEST(PasswordTool, RefusesWithoutAHashWhenTheEntriesDoNotGiveOnePassword)
{
    const struct
    {
        const char *name;
        // "sesam" is common to both of the differing entries, so the one search in the error text
        // below covers either of them.
        QByteArray input;
    } cases[] = {
        {"two different entries", "open sesame\nopen sesam\n"},
        {"empty entries", "\n\n"},
        {"no second entry", "open sesame\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = runPasswordTool(c.input);
        EXPECT_NE(run.exitCode, 0);
        // Standard output is where the lines for logins.conf go, so a refusal must leave it empty.
        EXPECT_EQ(run.out, QString());
        EXPECT_FALSE(run.err.contains(QStringLiteral("sesam"), Qt::CaseInsensitive)) << qPrintable(run.err);
    }
}

// The tool on a terminal of its own (a pseudo-terminal, as a shell gives
// it): echo is off at each prompt and on again however the tool ends.
class ToolTerminal
{
public:
    ToolTerminal()
    {
        // On failure m_pid stays -1 and started() tells the test; a failed fork has the same
        // effect.
        if (openpty(&m_master, &m_slave, nullptr, nullptr, nullptr) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            // A new session has no terminal yet, which TIOCSCTTY needs in order to make the slave
            // its controlling terminal. Only with a controlling terminal does a typed Ctrl+C reach
            // the tool as SIGINT.
            setsid();
            ioctl(m_slave, TIOCSCTTY, 0);
            for (int fd = 0; fd < 3; ++fd)
                dup2(m_slave, fd);
            close(m_master);
            close(m_slave);
            // An ignored signal stays ignored across exec. If the test runner was started with
            // SIGHUP ignored, for example, the tool would inherit that and the signal cases would
            // never end it.
            for (const int sig : {SIGINT, SIGTERM, SIGHUP})
                signal(sig, SIG_DFL);
            execl(PASSWORD_TOOL, PASSWORD_TOOL, static_cast<char *>(nullptr));
            // Reached only when execl failed. _exit leaves without running the exit handlers or
            // flushing the buffers copied from the test process.
            _exit(127);
        }
    }

    ~ToolTerminal()
    {
        // Once finish() has stored a status the process is reaped and its number may belong to
        // another one, so it is killed only while no status is known. waitpid then clears the
        // zombie.
        if (m_pid > 0 && m_status < 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        close(m_master);
        close(m_slave);
    }

    // Tells that the fork worked, not that the tool could be executed; that shows only when its
    // prompt arrives.
    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

    bool echo() const
    {
        // Echo is a setting of the terminal, not of the process. This side keeps the slave open,
        // so it can be read even after the tool has ended.
        termios t = {};
        tcgetattr(m_slave, &t);
        return t.c_lflag & ECHO;
    }

    void type(const QByteArray &keys) const
    {
        // Bytes written to the master arrive as if typed. Enter is "\r", which the terminal turns
        // into a line feed by default.
        EXPECT_EQ(write(m_master, keys.constData(), size_t(keys.size())), keys.size());
    }

    // Reads what the terminal shows until text appears (true) or 10 s pass.
    bool waitFor(const QByteArray &text)
    {
        QElapsedTimer timer;
        timer.start();
        // m_shown keeps everything since the start, so a text that has already gone by is found at
        // once. Waiting for a second prompt works only because its wording differs from the first.
        while (!m_shown.contains(text)) {
            pollfd p = {m_master, POLLIN, 0};
            // poll waits in slices of 100 ms, so the 10 s limit is noticed even when the tool
            // stays silent.
            if (timer.elapsed() > 10000 || poll(&p, 1, 100) < 0)
                return false;
            char buffer[256];
            // Input is looked at before a hang-up, so that output still waiting in the terminal is
            // read before the wait is given up.
            if (p.revents & POLLIN) {
                const ssize_t n = read(m_master, buffer, sizeof buffer);
                if (n > 0)
                    m_shown.append(buffer, n);
            } else if (p.revents & (POLLHUP | POLLERR)) {
                return false;
            }
        }
        return true;
    }

    // The wait status once the tool has ended (-1 when it did not in 10 s).
    int finish()
    {
        // 1000 rounds with a sleep of 10 ms each make the 10 s. The round that gets the status
        // still drains the terminal below before the loop ends, so the tool's last lines are in
        // m_shown.
        for (int i = 0; i < 1000 && m_status < 0; ++i) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid)
                m_status = status;
            else
                QThread::msleep(10);
            // Keep the terminal drained, so that the tool never waits to write.
            pollfd p = {m_master, POLLIN, 0};
            char buffer[256];
            // A timeout of 0 only asks what is there now; reading without asking would block on a
            // silent terminal.
            while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
                const ssize_t n = read(m_master, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                m_shown.append(buffer, n);
            }
        }
        return m_status;
    }

    const QByteArray &shown() const { return m_shown; }

private:
    int m_master = -1;
    int m_slave = -1;
    pid_t m_pid = -1;
    // -1 until finish() has reaped the tool. A wait status is not negative, and a normal exit with
    // code 0 gives 0, so the two cannot be confused.
    int m_status = -1;
    QByteArray m_shown;
};

TEST(PasswordTool, TerminalEchoComesBackHoweverTheToolEnds)
{
    enum class End { Entered, Differ, CtrlC, Term, HangUp };
    const struct
    {
        const char *name;
        End end;
        // Must be true for Entered and Differ, as the text they type at the end is meant as the
        // repeated entry.
        bool atSecondPrompt;
    } cases[] = {
        {"the same entry twice", End::Entered, true},
        {"two different entries", End::Differ, true},
        {"Ctrl+C at the first prompt", End::CtrlC, false},
        {"Ctrl+C at the second prompt", End::CtrlC, true},
        {"SIGTERM at the first prompt", End::Term, false},
        {"SIGHUP at the second prompt", End::HangUp, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ToolTerminal terminal;
        ASSERT_TRUE(terminal.started());
        ASSERT_TRUE(terminal.echo()) << "a fresh terminal echoes";
        ASSERT_TRUE(terminal.waitFor("Clearing password: ")) << terminal.shown().constData();
        // The prompt is the signal to look: the tool has to switch echo off before it prints the
        // prompt, or a fast typist's first keys would show.
        EXPECT_FALSE(terminal.echo()) << "echo is off at the first prompt";
        if (c.atSecondPrompt) {
            terminal.type("demo\r");
            ASSERT_TRUE(terminal.waitFor("Repeat it: ")) << terminal.shown().constData();
            EXPECT_FALSE(terminal.echo()) << "echo is off at the second prompt";
        }
        int expectedSignal = 0;
        switch (c.end) {
        case End::Entered:
            terminal.type("demo\r");
            break;
        case End::Differ:
            // Same length and letters as "demo" in another order, so a comparison of length alone
            // would not be enough to refuse it.
            terminal.type("dome\r");
            break;
        case End::CtrlC:
            // Byte 3 is the terminal's interrupt character. The terminal itself turns it into
            // SIGINT, whereas the next two cases send their signal straight to the process.
            terminal.type("\x03");
            expectedSignal = SIGINT;
            break;
        case End::Term:
            kill(terminal.pid(), SIGTERM);
            expectedSignal = SIGTERM;
            break;
        case End::HangUp:
            kill(terminal.pid(), SIGHUP);
            expectedSignal = SIGHUP;
            break;
        }
        const int status = terminal.finish();
        ASSERT_NE(status, -1) << "the tool did not end";
        if (expectedSignal) {
            // A tool that caught the signal, restored echo and then called exit would fail here:
            // it must still die from the signal, so that a calling shell sees the interruption.
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == expectedSignal)
                << "it ends as the signal ends a program, status " << status;
        } else {
            EXPECT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), c.end == End::Entered ? 0 : 1);
        }
        // Checked after finish(), because the tool may restore echo as late as its very last step.
        EXPECT_TRUE(terminal.echo()) << "the terminal is left with echo off";
        // With echo on, the typed entry would have come back through the master and be part of
        // what was shown.
        EXPECT_FALSE(terminal.shown().contains("demo")) << terminal.shown().constData();
        if (c.end == End::Entered) {
            EXPECT_TRUE(terminal.shown().contains("PASSWORD HASH = $argon2id$")) << terminal.shown().constData();
        }
    }
}

} // namespace

