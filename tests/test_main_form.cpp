// The main form from creation to close: the settings files it reads, the
// locked and unlocked states, the list commands, the Enter, Esc and Tab keys,
// and what closing it leaves behind.

#include "dlg_Password.h"
#include "dm_Data.h"
#include "frm_Data.h"
#include "uni_TableGroups.h"

#include "installation.h"
#include "program_place.h"
#include "recorder.h"

#include "platform/application.h"
#include "platform/database.h"
#include "platform/system.h"

#include <QAccessible>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

// The whole recorded line that pressing OK gives while no group is ticked. The Enter tests compare
// it with the full list of events, so any second message or a change of wording fails them.
const QString noSelectionLine =
    QStringLiteral("message Error|Error|No Selection !\r\nPlease tick at least one from the list.");

// Replaces whatever the file held. A failed open ends only this function: the test is marked as
// failed but its caller carries on, unless the call is wrapped in ASSERT_NO_FATAL_FAILURE. The
// return type must stay void for the ASSERT macro to compile.
void writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    file.write(text);
}

// A file that cannot be opened and an empty file both give an empty array, so this tells them
// apart from expected content only when that content is not empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Descriptors of this process that refer to the file: what the database
// library still holds open, whatever the program's own bookkeeping says.
int openDescriptors(const QString &file)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // The links under /proc/self/fd name the real file, so the path is resolved the same way
    // first; otherwise a symbolic link in the temporary directory's path would make every
    // comparison fail. A file that does not exist counts as having no descriptors.
    const fs::path target = fs::canonical(file.toStdString(), ec);
    if (ec)
        return 0;
    int n = 0;
    // This relies on Linux's /proc. The overload with an error code does not throw: if the
    // directory cannot be read, the loop has nothing to visit and the result is 0. The descriptor
    // used for the listing itself appears too, but it points at the directory and never matches.
    for (const auto &entry : fs::directory_iterator("/proc/self/fd", ec)) {
        // Each link has its own error code, because a descriptor may be gone by the time its link
        // is read. Such an entry is skipped instead of ending the count.
        std::error_code linkError;
        const fs::path link = fs::read_symlink(entry.path(), linkError);
        if (!linkError && link == target)
            ++n;
    }
    return n;
}

// Captions from the first item to the last, so a comparison checks the order of the groups as well
// as their wording.
QStringList itemTexts(const platform::CheckListBox *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts.append(list->item(i)->text());
    return texts;
}

// A snapshot by position, one value per item. Tests take it before a command and compare it
// afterwards, so a single changed tick anywhere in the list shows.
QList<bool> ticks(const platform::CheckListBox *list)
{
    QList<bool> result;
    for (int i = 0; i < list->count(); ++i)
        result.append(list->checked(i));
    return result;
}

// The interface of target among root's descendants in the accessibility tree,
// as a screen reader walks it; nullptr when it is not reachable.
QAccessibleInterface *findAccessible(QAccessibleInterface *root, const QObject *target)
{
    // The recursion passes on whatever child() returns, and that may be null, so the check serves
    // every level and not just the first call.
    if (!root)
        return nullptr;
    if (root->object() == target)
        return root;
    // Depth first, stopping at the first match. The found interface is handed up unchanged through
    // all the levels.
    for (int i = 0; i < root->childCount(); ++i)
        if (QAccessibleInterface *found = findAccessible(root->child(i), target))
            return found;
    return nullptr;
}

// Sends a key to the widget that has the input focus, as the keyboard would.
void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Without a focused widget the key is not sent and only this function returns. Callers that do
    // not wrap the call go on, and their later checks then fail as well.
    QWidget *target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr) << "no widget has the focus";
    QTest::keyClick(target, key, modifiers);
}

} // namespace

// One application directory with its settings files, one installation with
// four SQLite databases, and the main form made the way the main routine
// makes it. Tear-down leaves no form, data module or terminated application.
class MainForm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without a usable directory the settings files could not be written, and tests of a
        // missing file would pass for the wrong reason.
        ASSERT_TRUE(appDir.isValid());
        // A form of an earlier test must not be taken for this one's.
        ASSERT_EQ(platform::Application::mainForm(), nullptr);
        platform::Application::initialize();
        // The module's state is empty when the program starts.
        AppDir.clear();
        DatabaseSet.clear();
        DatabaseServer.clear();
    }

    void TearDown() override
    {
        finish();
    }

    QString settingsPath(const QString &name) const { return appDir.path() + QLatin1Char('/') + name; }
    void writeRegister(const QByteArray &text) { writeText(settingsPath(QStringLiteral("Register.ini")), text); }
    void writeSetup(const QByteArray &text) { writeText(settingsPath(QStringLiteral("Setup.ini")), text); }

    // Creation: the constructor runs the creation handler.
    TfrmData *create()
    {
        // The constructor has run to its end before the form is registered as main form, so
        // nothing in the creation handler can count on mainForm() being set. Tests that need only
        // the effects of creation call this without show().
        form = new TfrmData();
        platform::Application::setMainForm(form);
        return form;
    }

    // The show handler, then the window on screen, active, as the message
    // loop's start leaves it.
    void show()
    {
        form->showForm();
        // Focus is given only in an active window: until then QApplication::focusWidget() does not
        // report the form's control, and key tests would have no target. Hence the wait, which
        // fails the test if activation does not come in time.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    }

    void start()
    {
        // A failure inside show() would end only show(), so it is passed on here. Tests wrap
        // start() in the same macro for the same reason.
        create();
        ASSERT_NO_FATAL_FAILURE(show());
    }

    // Closes the form if it is still open, destroys it as the application
    // does at the end, and checks that nothing is left over.
    void finish()
    {
        // frmData is cleared by a close, so this comparison tells whether the test has closed the
        // form already. A closed form still exists and needs only the delete below; when no form
        // was made, the pointer is null and both steps do nothing.
        if (form && frmData == form)
            form->closeForm();
        delete form;
        // Objects released with deleteLater go only when their event is delivered. Delivering it
        // here keeps them from surviving into the next test and lets the two checks below see the
        // final state.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::Application::setMainForm(nullptr);
        platform::Application::initialize(); // not terminated for the next form
        EXPECT_EQ(dmData, nullptr);
        EXPECT_EQ(frmData, nullptr);
    }

    // Every control must be hidden. A half revealed form is neither locked() nor unlocked(), so
    // tests assert the one they expect and never the negation of the other. isVisible() is also
    // false for a control whose parent is hidden.
    bool locked() const
    {
        return !form->PageControl1->isVisible() && !form->Panel3->isVisible() && !form->CheckBox1->isVisible()
            && !form->BitBtn1->isVisible() && !form->BitBtn3->isVisible() && !form->BitBtn4->isVisible();
    }

    bool unlocked() const
    {
        return form->PageControl1->isVisible() && form->Panel3->isVisible() && form->CheckBox1->isVisible()
            && form->BitBtn1->isVisible() && form->BitBtn3->isVisible() && form->BitBtn4->isVisible();
    }

    // The order is that of databasePages() and of sheets(). Tests use one index for all three, so
    // a change of order here must be made in the others too.
    std::array<platform::CheckListBox *, 4> lists() const
    {
        return {form->clbSys, form->clbApp, form->clbStk, form->clbHis};
    }

    std::array<QWidget *, 4> sheets() const
    {
        return {form->TabSheet1, form->TabSheet2, form->TabSheet3, form->TabSheet4};
    }

    // Qt gives no focus to a widget that is hidden or disabled. The check stops the test there,
    // before a key goes to some other control and gives a misleading result.
    void focusOn(QWidget *widget)
    {
        widget->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), widget);
    }

    // Asks two independent sources for every page: whether the session knows the database, and
    // whether the process holds its file open. True means that all pages agree with the argument,
    // so databasesOpen(false) is not the opposite of databasesOpen(true): with three databases
    // open and one closed, both are false.
    bool databasesOpen(bool open) const
    {
        for (const auto &page : databasePages()) {
            const bool known = platform::Session::defaultSession().findDatabase(page.databaseName) != nullptr;
            const bool held = openDescriptors(installation.databaseFile(page.id)) > 0;
            if (known != open || held != open)
                return false;
        }
        return true;
    }

    // What a close leaves: connections gone on the database side, both
    // references cleared, the application told to end, the form not freed.
    void expectClosed() const
    {
        for (const auto &page : databasePages()) {
            EXPECT_EQ(platform::Session::defaultSession().findDatabase(page.databaseName), nullptr)
                << qPrintable(page.databaseName);
            EXPECT_EQ(openDescriptors(installation.databaseFile(page.id)), 0)
                << qPrintable(installation.databaseFile(page.id)) << " is still open";
        }
        EXPECT_EQ(dmData, nullptr);
        EXPECT_EQ(frmData, nullptr);
        EXPECT_TRUE(platform::Application::terminated());
        // A close that had released the form with deleteLater would not show yet. Delivering those
        // events first makes the QPointer null in that case, so the check below can catch it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(form.isNull()) << "the main form is destroyed by the application, not by its close";
    }

    // Each test has a fixture of its own and so its own installation and directory. TearDown runs
    // before these members are destroyed, so the form and its connections are gone before the
    // things they use.
    Installation installation;
    AppDirectory appDir;
    // The fixture does not own the form through this pointer; finish() deletes it. It turns null
    // by itself when the form is destroyed, which is what expectClosed() tests.
    QPointer<TfrmData> form;
};

// ---- Register.ini and the server label ------------------------------------

struct ServerLabelCase
{
    // Becomes the last part of the test's name, so it must be unique within the suite and made of
    // letters, digits and underscores only.
    const char *name;
    const char *registerIni; // nullptr: no file
    // Compared exactly, including the blank at each end and the two blanks after the bracket.
    const char *label;
};

// The test framework finds this overload by the argument's type and uses it to print the
// parameter. Without it, the struct would be printed as raw bytes.
void PrintTo(const ServerLabelCase &c, std::ostream *os)
{
    *os << c.name;
}

class MainFormServerLabel : public MainForm, public ::testing::WithParamInterface<ServerLabelCase>
{
};

// No Setup.ini is written, so the form stays locked and the label is hidden. Its text is set all
// the same and can be read.
TEST_P(MainFormServerLabel, ShowsTheWordingOfRegisterIni)
{
    const auto &c = GetParam();
    if (c.registerIni)
        writeRegister(c.registerIni);
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(form->edtDatabase->text(), QString::fromLatin1(c.label));
}

// The two halves of the label are decided separately: DEFAULT picks the name and DATABASE_SERVER
// the bracketed part, and each falls back by itself when its key is missing. Blanks around a value
// do not count but case does: "c" gives Training GDB and "local" gives Remote Server. Keys outside
// [DATABASE] are not seen.
INSTANTIATE_TEST_SUITE_P(
    MainForm, MainFormServerLabel,
    ::testing::Values(
        ServerLabelCase{"no_file", nullptr, " [ Remote Server ]  Training GDB "},
        ServerLabelCase{"office_local", "[DATABASE]\nDEFAULT=C\nDATABASE_SERVER=LOCAL\n",
                        " [ Local Server ]  Varnel Office GDB "},
        ServerLabelCase{"office_without_server", "[DATABASE]\nDEFAULT=C\n", " [ Remote Server ]  Varnel Office GDB "},
        ServerLabelCase{"local_without_set", "[DATABASE]\nDATABASE_SERVER=LOCAL\n", " [ Local Server ]  Training GDB "},
        ServerLabelCase{"lower_case_c", "[DATABASE]\nDEFAULT=c\nDATABASE_SERVER=LOCAL\n",
                        " [ Local Server ]  Training GDB "},
        ServerLabelCase{"lower_case_local", "[DATABASE]\nDEFAULT=C\nDATABASE_SERVER=local\n",
                        " [ Remote Server ]  Varnel Office GDB "},
        ServerLabelCase{"blanks_around_values", "[DATABASE]\nDEFAULT =  C \nDATABASE_SERVER\t=  LOCAL  \n",
                        " [ Local Server ]  Varnel Office GDB "},
        ServerLabelCase{"keys_in_another_section", "[GENERAL]\nDEFAULT=C\nDATABASE_SERVER=LOCAL\n",
                        " [ Remote Server ]  Training GDB "}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Setup.ini and the reveal at show time --------------------------------

struct ShowPasswordCase
{
    const char *name;
    const char *setupIni; // nullptr: no file
    bool unlocked;
};

void PrintTo(const ShowPasswordCase &c, std::ostream *os)
{
    *os << c.name;
}

class MainFormShowPassword : public MainForm, public ::testing::WithParamInterface<ShowPasswordCase>
{
};

// The reveal depends on the setting, but the focus does not: Password has it in both states. The
// form's own focusWidget() is checked as well as the application's, so the form itself must
// remember Password and not just happen to be active.
TEST_P(MainFormShowPassword, RevealsOnlyForFAndFocusesPassword)
{
    const auto &c = GetParam();
    if (c.setupIni)
        writeSetup(c.setupIni);
    ASSERT_NO_FATAL_FAILURE(start());
    if (c.unlocked)
        EXPECT_TRUE(unlocked());
    else
        EXPECT_TRUE(locked());
    EXPECT_EQ(QApplication::focusWidget(), form->BitBtn6);
    EXPECT_EQ(form->focusWidget(), form->BitBtn6);
    EXPECT_TRUE(form->BitBtn6->isVisible() && form->BitBtn6->isEnabled());
}

// Only the single letter F unlocks, in either case and with blanks around it. Other ways to say
// no, such as FALSE, 0 or N, leave the form locked, and so does an F in another section. Unlike
// the values of Register.ini, this one ignores case.
INSTANTIATE_TEST_SUITE_P(MainForm, MainFormShowPassword,
                         ::testing::Values(ShowPasswordCase{"no_file", nullptr, false},
                                           ShowPasswordCase{"F", "[GENERAL]\nSHOW_PASSWORD=F\n", true},
                                           ShowPasswordCase{"f", "[GENERAL]\nSHOW_PASSWORD=f\n", true},
                                           ShowPasswordCase{"blanks_around_F", "[GENERAL]\nSHOW_PASSWORD =  F  \n", true},
                                           ShowPasswordCase{"T", "[GENERAL]\nSHOW_PASSWORD=T\n", false},
                                           ShowPasswordCase{"FALSE", "[GENERAL]\nSHOW_PASSWORD=FALSE\n", false},
                                           ShowPasswordCase{"zero", "[GENERAL]\nSHOW_PASSWORD=0\n", false},
                                           ShowPasswordCase{"N", "[GENERAL]\nSHOW_PASSWORD=N\n", false},
                                           ShowPasswordCase{"F_in_another_section", "[DATABASE]\nSHOW_PASSWORD=F\n",
                                                            false}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- What a screen reader reads, how the Password button looks ------------

TEST_F(MainForm, ScreenReaderFindsTheWindowAndReadsEveryPaintedText)
{
    writeRegister("[DATABASE]\nDEFAULT=C\nDATABASE_SERVER=LOCAL\n");
    writeSetup("[GENERAL]\nSHOW_PASSWORD=F\n");
    ASSERT_NO_FATAL_FAILURE(start());

    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(form.data());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), QStringLiteral("Varnel POS Data Utility v1.12"));

    struct Expected
    {
        QWidget *label;
        QString name;
    };
    // The names must equal the painted text, outer blanks included. Label2 is empty at this point
    // but must still be reachable as static text, since the second half of the test reads it while
    // a message is up.
    for (const auto &[label, name] :
         {Expected{form->CoolMenuLabel1, QStringLiteral("Varnel POS Data Utility")},
          Expected{form->edtDatabase, QStringLiteral(" [ Local Server ]  Varnel Office GDB ")},
          Expected{form->Label2, QString()}}) {
        QAccessibleInterface *found = findAccessible(window, label);
        ASSERT_NE(found, nullptr) << qPrintable(label->objectName()) << " is not in the window's tree";
        EXPECT_EQ(found->role(), QAccessible::StaticText) << qPrintable(label->objectName());
        EXPECT_EQ(found->text(QAccessible::Name), name) << qPrintable(label->objectName());
    }

    // While "Data Clear Completed." is up, the status label holds the last
    // group's caption, read without its accelerator marker.
    bool ticked = false;
    // The group is looked up by its caption on all four lists, so the test does not depend on its
    // page or position. This caption is chosen because it contains an ampersand.
    for (platform::CheckListBox *list : lists())
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text() == QLatin1String("Attribute & Size")) {
                list->setChecked(i, true);
                ticked = true;
            }
    // If the caption were changed, nothing would be ticked and OK would report an empty selection.
    // Stopping here names the real cause.
    ASSERT_TRUE(ticked);
    QString readDuringMessage;
    Recorder rec;
    // Runs while the click below is still being handled, with the message up. That is the only
    // moment to read the caption, because the label is empty again once the click returns.
    rec.onMessage = [&](const platform::Message &) {
        readDuringMessage = QAccessible::queryAccessibleInterface(form->Label2)->text(QAccessible::Name);
    };
    form->BitBtn1->click();
    EXPECT_EQ(rec.messages(), QStringList{QStringLiteral("message Information|Information|Data Clear Completed.")});
    // Only the ampersand is dropped. The blanks on both sides of it stay, which gives two in a
    // row.
    EXPECT_EQ(readDuringMessage, QStringLiteral("Attribute  Size"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(form->Label2)->text(QAccessible::Name), QString());
}

TEST_F(MainForm, PasswordButtonIsBlackWhileUsableAndGreyedLikeTheOthersWhileDisabled)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const QPalette password = form->BitBtn6->palette();
    const QPalette cancel = form->BitBtn2->palette();
    const auto caption = [](const QPalette &p, QPalette::ColorGroup g) { return p.color(g, QPalette::ButtonText).name(); };
    const QString black = QColor(Qt::black).name();
    EXPECT_EQ(caption(password, QPalette::Active), black);
    EXPECT_EQ(caption(password, QPalette::Inactive), black);
    // The greyed colour comes from the style in use, so it is compared with that of Cancel and not
    // with a fixed value. The next check is still needed: with a style that leaves disabled
    // captions black, both buttons would agree and still look usable.
    EXPECT_EQ(caption(password, QPalette::Disabled), caption(cancel, QPalette::Disabled));
    EXPECT_NE(caption(password, QPalette::Disabled), black)
        << "a disabled caption must not look usable";
}

// ---- Locked and unlocked --------------------------------------------------

TEST_F(MainForm, FreshStartIsLockedWithOnlyPasswordGdbFilesAndCancel)
{
    // With no settings files at all the form takes its defaults. The label, the status text and
    // the gauge are checked one by one below because locked() does not cover them.
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_TRUE(locked());
    EXPECT_TRUE(form->PageControl2->isVisible());
    EXPECT_TRUE(form->BitBtn6->isVisible());
    EXPECT_TRUE(form->BitBtn5->isVisible());
    EXPECT_TRUE(form->BitBtn2->isVisible());
    EXPECT_FALSE(form->edtDatabase->isVisible());
    EXPECT_FALSE(form->Label2->isVisible());
    EXPECT_FALSE(form->Gauge1->isVisible());
}

TEST_F(MainForm, FirstRevealShowsSystemPageWithEveryGroupUnticked)
{
    writeRegister("[DATABASE]\nDEFAULT=C\nDATABASE_SERVER=LOCAL\n");
    writeSetup("[GENERAL]\nSHOW_PASSWORD=F\n");
    ASSERT_NO_FATAL_FAILURE(start());

    ASSERT_TRUE(unlocked());
    EXPECT_EQ(form->PageControl2->activePage(), form->TabSheet5);
    EXPECT_EQ(form->PageControl1->activePage(), form->TabSheet1);

    // Fixed numbers, 50 groups in all. The captions below come from the same table as the lists,
    // so a group lost from that table would shorten both sides alike; only these counts would
    // notice it.
    const std::array<int, 4> counts{6, 24, 16, 4};
    for (size_t p = 0; p < 4; ++p) {
        SCOPED_TRACE(qPrintable(databasePages()[p].tabCaption));
        const auto *list = lists()[p];
        EXPECT_EQ(list->count(), counts[p]);
        QStringList captions;
        for (const auto &group : databasePages()[p].groups)
            captions.append(group.caption);
        EXPECT_EQ(itemTexts(list), captions);
        EXPECT_FALSE(ticks(list).contains(true));
    }
    EXPECT_FALSE(form->CheckBox1->isChecked());
    EXPECT_EQ(form->Gauge1->text(), QStringLiteral("0%"));
    EXPECT_EQ(form->Label2->text(), QString());
    EXPECT_EQ(form->edtDatabase->text(), QStringLiteral(" [ Local Server ]  Varnel Office GDB "));
}

// The pages and lists stand as the window is laid out: the lists 535 x 187
// with 178-pixel columns of 14 items, so the application list's 15th group
// opens its second column.
TEST_F(MainForm, PagesAndListsHaveTheirLaidOutSizes)
{
    writeSetup("[GENERAL]\nSHOW_PASSWORD=F\n");
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(form->PageControl2->size(), QSize(551, 249));
    EXPECT_EQ(form->PageControl1->size(), QSize(543, 218));
    for (auto *page : {form->TabSheet1, form->TabSheet2, form->TabSheet3, form->TabSheet4}) {
        // Each sheet is brought to the front before its list is measured, so the size read is that
        // of a list on show.
        form->PageControl1->setActivePage(page);
        for (const auto *list : lists())
            if (list->parentWidget() == page) {
                SCOPED_TRACE(qPrintable(list->objectName()));
                EXPECT_EQ(list->size(), QSize(535, 187));
                EXPECT_EQ(list->columnWidth(), 178);
            }
    }
    form->PageControl1->setActivePage(form->TabSheet2);
    const QRect first = form->clbApp->visualItemRect(form->clbApp->item(0));
    const QRect lastOfColumn = form->clbApp->visualItemRect(form->clbApp->item(13));
    const QRect secondColumn = form->clbApp->visualItemRect(form->clbApp->item(14));
    EXPECT_EQ(lastOfColumn.left(), first.left());
    // Item 13 stands 13 rows below item 0, and a row is 13 pixels high, so the distance is 169.
    // Fourteen rows take 182 of the list's 187 pixels and a fifteenth would need 195, which is why
    // item 14 starts the next column, 178 pixels to the right.
    EXPECT_EQ(lastOfColumn.top(), first.top() + 13 * 13);
    EXPECT_EQ(secondColumn.topLeft(), first.topLeft() + QPoint(178, 0));
    // The panel begins at 249, right where the outer page control ends, and has the same width of
    // 551.
    EXPECT_EQ(form->Panel3->geometry(), QRect(0, 249, 551, 72));
}

TEST_F(MainForm, SecondRevealBringsSystemPageBackAndKeepsEveryTick)
{
    writeSetup("[GENERAL]\nSHOW_PASSWORD=F\n");
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(unlocked());

    // The ticks include the last items of two lists, 23 of 24 and 3 of 4, and the stock list has
    // none. Lists that were filled again would lose them.
    form->clbSys->setChecked(1, true);
    form->clbApp->setChecked(0, true);
    form->clbApp->setChecked(23, true);
    form->clbHis->setChecked(3, true);
    form->CheckBox1->setChecked(true);
    // Another page is put in front first. If the system page were there already, its return could
    // not be told from nothing happening.
    form->PageControl1->setActivePage(form->TabSheet2);
    std::array<QList<bool>, 4> before;
    for (size_t p = 0; p < 4; ++p)
        before[p] = ticks(lists()[p]);

    // Called directly on a form that is already unlocked, so whatever it does beyond showing the
    // controls would appear in the checks below.
    form->ShowClearingControls();

    EXPECT_TRUE(unlocked());
    EXPECT_EQ(form->PageControl1->activePage(), form->TabSheet1);
    for (size_t p = 0; p < 4; ++p)
        EXPECT_EQ(ticks(lists()[p]), before[p]) << "page " << p;
    EXPECT_TRUE(form->CheckBox1->isChecked());
}

// ---- Select All and Clear All ---------------------------------------------

class MainFormListCommands : public MainForm, public ::testing::WithParamInterface<int>
{
};

TEST_P(MainFormListCommands, TouchOnlyTheListInFront)
{
    const auto front = static_cast<size_t>(GetParam());
    writeSetup("[GENERAL]\nSHOW_PASSWORD=F\n");
    ASSERT_NO_FATAL_FAILURE(start());

    // One tick on every list, so that a command reaching the wrong list, or
    // unticking on Select All, shows.
    for (auto *list : lists())
        list->setChecked(1, true);
    form->CheckBox1->setChecked(true);
    form->PageControl1->setActivePage(sheets()[front]);
    std::array<QList<bool>, 4> before;
    for (size_t p = 0; p < 4; ++p)
        before[p] = ticks(lists()[p]);

    // Compares with the ticks taken before the first click. The same snapshot serves after Select
    // All and after Clear All, since neither may touch the other lists, the check box or the page
    // in front.
    const auto expectOthersUnchanged = [&] {
        for (size_t p = 0; p < 4; ++p) {
            if (p != front) {
                EXPECT_EQ(ticks(lists()[p]), before[p]) << "page " << p;
            }
        }
        EXPECT_TRUE(form->CheckBox1->isChecked());
        EXPECT_EQ(form->PageControl1->activePage(), sheets()[front]);
    };

    QTest::mouseClick(form->BitBtn3, Qt::LeftButton);
    EXPECT_EQ(ticks(lists()[front]), QList<bool>(lists()[front]->count(), true));
    expectOthersUnchanged();

    // A second click must leave everything ticked. A command that inverted the ticks would pass
    // the first check on most items but fail here on all of them.
    QTest::mouseClick(form->BitBtn3, Qt::LeftButton);
    EXPECT_EQ(ticks(lists()[front]), QList<bool>(lists()[front]->count(), true));

    QTest::mouseClick(form->BitBtn4, Qt::LeftButton);
    EXPECT_EQ(ticks(lists()[front]), QList<bool>(lists()[front]->count(), false));
    expectOthersUnchanged();

    QTest::mouseClick(form->BitBtn4, Qt::LeftButton);
    EXPECT_EQ(ticks(lists()[front]), QList<bool>(lists()[front]->count(), false));
}

INSTANTIATE_TEST_SUITE_P(MainForm, MainFormListCommands, ::testing::Values(0, 1, 2, 3),
                         [](const auto &info) {
                             // Names each test after the page's key and not its number, so the key
                             // has to be valid in a test name.
                             return std::string(databasePages()[static_cast<size_t>(info.param)].key.toLatin1());
                         });

// ---- Enter ----------------------------------------------------------------

struct EnterCase
{
    const char *name;
    bool unlocked;
    // A function and not a widget, because the cases are built before any form exists. It is
    // called with the form once that has been shown.
    std::function<QWidget *(TfrmData *)> focus;
    // Qt has separate codes for the main Enter key, Key_Return, and the one on the keypad,
    // Key_Enter, so both need a case.
    Qt::Key key;
    bool pressesOk;
};

void PrintTo(const EnterCase &c, std::ostream *os)
{
    *os << c.name;
}

class MainFormEnterOnControl : public MainForm, public ::testing::WithParamInterface<EnterCase>
{
};

// Enter on a control that is no push button presses the default button, OK,
// which is there to be pressed only when the form is unlocked.
TEST_P(MainFormEnterOnControl, PressesOkOnlyWhenUnlocked)
{
    const auto &c = GetParam();
    if (c.unlocked)
        writeSetup("[GENERAL]\nSHOW_PASSWORD=F\n");
    ASSERT_NO_FATAL_FAILURE(start());
    QWidget *target = c.focus(form);
    // A list on a sheet at the back is hidden and could not take the focus, so its sheet is
    // brought forward: the history list needs this. For controls that do not sit directly on one
    // of the sheets, indexOf gives -1 and the page stays as it is.
    if (auto *sheet = target->parentWidget(); sheet && form->PageControl1->indexOf(sheet) >= 0)
        form->PageControl1->setActivePage(sheet);
    ASSERT_NO_FATAL_FAILURE(focusOn(target));

    QSignalSpy okClicks(form->BitBtn1, &QAbstractButton::clicked);
    Recorder recorder;
    pressKey(c.key);

    // The click and the message are checked separately. Nothing is ticked, so OK only reports the
    // empty selection and the form stays open, which makes the key safe to press on a form with
    // real databases behind it.
    EXPECT_EQ(okClicks.count(), c.pressesOk ? 1 : 0);
    EXPECT_EQ(recorder.events, c.pressesOk ? QStringList{noSelectionLine} : QStringList{});
    EXPECT_EQ(frmData, form.data());
}

INSTANTIATE_TEST_SUITE_P(
    MainForm, MainFormEnterOnControl,
    ::testing::Values(
        EnterCase{"system_list", true, [](TfrmData *f) -> QWidget * { return f->clbSys; }, Qt::Key_Return, true},
        EnterCase{"keypad_enter", true, [](TfrmData *f) -> QWidget * { return f->clbSys; }, Qt::Key_Enter, true},
        EnterCase{"history_list", true, [](TfrmData *f) -> QWidget * { return f->clbHis; }, Qt::Key_Return, true},
        EnterCase{"file_access_box", true, [](TfrmData *f) -> QWidget * { return f->CheckBox1; }, Qt::Key_Return,
                  true},
        EnterCase{"database_tabs", true, [](TfrmData *f) -> QWidget * { return f->PageControl1->tabBar(); },
                  Qt::Key_Return, true},
        EnterCase{"locked_outer_tab", false, [](TfrmData *f) -> QWidget * { return f->PageControl2->tabBar(); },
                  Qt::Key_Return, false}),
    [](const auto &info) { return std::string(info.param.name); });

// Each button's own effect proves that it was pressed: ticks for Select All and Clear All, a
// message for OK, the closed form for Cancel. Cancel comes last because no control is usable after
// it.
TEST_F(MainForm, EnterOnAPushButtonPressesThatButton)
{
    writeSetup("[GENERAL]\nSHOW_PASSWORD=F\n");
    ASSERT_NO_FATAL_FAILURE(start());
    QSignalSpy okClicks(form->BitBtn1, &QAbstractButton::clicked);

    ASSERT_NO_FATAL_FAILURE(focusOn(form->BitBtn3));
    pressKey(Qt::Key_Return);
    EXPECT_EQ(ticks(form->clbSys), QList<bool>(6, true));

    ASSERT_NO_FATAL_FAILURE(focusOn(form->BitBtn4));
    pressKey(Qt::Key_Return);
    EXPECT_EQ(ticks(form->clbSys), QList<bool>(6, false));
    // Counted after two presses of Enter on other buttons. It shows that the default button is not
    // pressed in addition to the focused one.
    EXPECT_EQ(okClicks.count(), 0);

    {
        Recorder recorder;
        ASSERT_NO_FATAL_FAILURE(focusOn(form->BitBtn1));
        pressKey(Qt::Key_Return);
        EXPECT_EQ(recorder.events, QStringList{noSelectionLine});
    }

    ASSERT_NO_FATAL_FAILURE(focusOn(form->BitBtn2));
    pressKey(Qt::Key_Return);
    expectClosed();
}

class MainFormEnterOnPassword : public MainForm, public ::testing::WithParamInterface<bool>
{
};

// The show handler leaves the focus on Password: Enter opens the password
// dialog, locked or not; cancelling it changes nothing on the form.
TEST_P(MainFormEnterOnPassword, OpensThePasswordDialog)
{
    const bool unlockedAtStart = GetParam();
    if (unlockedAtStart)
        writeSetup("[GENERAL]\nSHOW_PASSWORD=F\n");
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(QApplication::focusWidget(), form->BitBtn6);

    bool dialogWasModal = false;
    // Queued before the key is pressed, because the modal dialog holds up the test until it is
    // closed. The timer fires while the dialog is open, notes that it is modal and closes it. If
    // no dialog is there, the flag stays false and the test fails below.
    QTimer::singleShot(0, form, [&] {
        dialogWasModal = dlgPassword && dlgPassword->isModal();
        if (dlgPassword)
            dlgPassword->closeForm();
    });
    QSignalSpy okClicks(form->BitBtn1, &QAbstractButton::clicked);
    pressKey(Qt::Key_Return);
    // A dialog released with deleteLater is destroyed only here, so this must come before the
    // check that dlgPassword is null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_TRUE(dialogWasModal);
    EXPECT_EQ(dlgPassword, nullptr);
    EXPECT_EQ(okClicks.count(), 0);
    EXPECT_TRUE(unlockedAtStart ? unlocked() : locked());
}

INSTANTIATE_TEST_SUITE_P(MainForm, MainFormEnterOnPassword, ::testing::Values(false, true),
                         [](const auto &info) { return std::string(info.param ? "unlocked" : "locked"); });

// ---- Esc and the close box ------------------------------------------------

TEST_F(MainForm, EscDoesNothingWhileCancelIsDisabledButTheCloseBoxStillCloses)
{
    writeSetup("[GENERAL]\nSHOW_PASSWORD=F\n");
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(focusOn(form->clbSys));
    // Esc acts through the Cancel button, so disabling the button takes the key's effect away. The
    // list has the focus so that the key does not start from a button.
    form->BitBtn2->setEnabled(false);

    pressKey(Qt::Key_Escape);
    EXPECT_EQ(frmData, form.data());
    EXPECT_NE(dmData, nullptr);
    EXPECT_FALSE(platform::Application::terminated());
    EXPECT_TRUE(databasesOpen(true));

    // Goes through the window's own close and not through Cancel, so it must work although that
    // button is disabled.
    form->close();
    expectClosed();
}

// ---- Modifiers ------------------------------------------------------------

struct ModifiedKeyCase
{
    const char *name;
    std::function<QWidget *(TfrmData *)> focus;
    Qt::Key key;
};

void PrintTo(const ModifiedKeyCase &c, std::ostream *os)
{
    *os << c.name;
}

class MainFormModifiedKey : public MainForm,
                            public ::testing::WithParamInterface<std::tuple<ModifiedKeyCase, Qt::KeyboardModifier>>
{
};

TEST_P(MainFormModifiedKey, PressesNothing)
{
    const auto &[c, modifier] = GetParam();
    writeSetup("[GENERAL]\nSHOW_PASSWORD=F\n");
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(focusOn(c.focus(form)));

    // QSignalSpy can be neither copied nor moved, so the vector holds pointers to the spies.
    std::vector<std::unique_ptr<QSignalSpy>> clicks;
    for (QPushButton *button : {form->BitBtn1, form->BitBtn2, form->BitBtn3, form->BitBtn4, form->BitBtn5, form->BitBtn6})
        clicks.push_back(std::make_unique<QSignalSpy>(button, &QAbstractButton::clicked));
    Recorder recorder;
    pressKey(c.key, modifier);

    for (size_t i = 0; i < clicks.size(); ++i)
        EXPECT_EQ(clicks[i]->count(), 0) << "button " << i;
    EXPECT_EQ(recorder.events, QStringList{});
    EXPECT_EQ(frmData, form.data());
    EXPECT_FALSE(platform::Application::terminated());
    // Catches a Select All that took effect without its button reporting a click, which the spies
    // would miss.
    EXPECT_FALSE(ticks(form->clbSys).contains(true));
}

// Five cases with three modifiers each make 15 tests. Enter and Esc are tried on a list and on the
// buttons themselves, since a focused button handles keys by its own path and has to ignore the
// modified ones too.
INSTANTIATE_TEST_SUITE_P(
    MainForm, MainFormModifiedKey,
    ::testing::Combine(
        ::testing::Values(
            ModifiedKeyCase{"enter_on_list", [](TfrmData *f) -> QWidget * { return f->clbSys; }, Qt::Key_Return},
            ModifiedKeyCase{"enter_on_ok", [](TfrmData *f) -> QWidget * { return f->BitBtn1; }, Qt::Key_Return},
            ModifiedKeyCase{"enter_on_select_all", [](TfrmData *f) -> QWidget * { return f->BitBtn3; },
                            Qt::Key_Return},
            ModifiedKeyCase{"esc_on_list", [](TfrmData *f) -> QWidget * { return f->clbSys; }, Qt::Key_Escape},
            ModifiedKeyCase{"esc_on_cancel", [](TfrmData *f) -> QWidget * { return f->BitBtn2; }, Qt::Key_Escape}),
        ::testing::Values(Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier)),
    [](const auto &info) {
        const auto modifier = std::get<1>(info.param);
        const char *held = modifier == Qt::ShiftModifier ? "shift" : modifier == Qt::ControlModifier ? "ctrl" : "alt";
        return std::string(std::get<0>(info.param).name) + "_" + held;
    });

// ---- Tab ------------------------------------------------------------------

class MainFormTab : public MainForm, public ::testing::WithParamInterface<std::tuple<bool, Qt::Key>>
{
protected:
    // The tab bars are recognised by address before any object name is used, so the two can be
    // told apart in a failure message. A lost focus gives "(none)", which shows as a difference in
    // the lists and not as a crash.
    QString nameOf(const QWidget *w) const
    {
        if (!w)
            return QStringLiteral("(none)");
        if (w == form->PageControl2->tabBar())
            return QStringLiteral("PageControl2 tabs");
        if (w == form->PageControl1->tabBar())
            return QStringLiteral("PageControl1 tabs");
        return w->objectName();
    }
};

// Tab and Shift+Tab go round the visible controls in the form's tab order and
// pass the Password button by, although the show handler put the focus there.
TEST_P(MainFormTab, GoesRoundTheFormPastPassword)
{
    const auto [unlockedAtStart, key] = GetParam();
    if (unlockedAtStart)
        writeSetup("[GENERAL]\nSHOW_PASSWORD=F\n");
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(QApplication::focusWidget(), form->BitBtn6);

    // The tab order with Password left out; Password would come before GDB Files.
    const QList<QWidget *> order = unlockedAtStart
        ? QList<QWidget *>{form->PageControl2->tabBar(), form->PageControl1->tabBar(), form->clbSys, form->BitBtn5,
                           form->BitBtn3, form->BitBtn4, form->BitBtn1, form->BitBtn2, form->CheckBox1}
        : QList<QWidget *>{form->PageControl2->tabBar(), form->BitBtn5, form->BitBtn2};
    const auto n = order.size();
    // The walk starts from Password, which is not in the list. Its neighbours stand in for it: Tab
    // goes to GDB Files at this index and Shift+Tab to the entry just before it.
    const qsizetype gdbFiles = order.indexOf(form->BitBtn5);

    QStringList expected, actual;
    // Two full rounds. The first starts on Password, so only the second shows that the focus
    // passes it by when coming round again.
    for (qsizetype i = 0; i < 2 * n; ++i) {
        // Unlocked, n is 9 and GDB Files is at 3. Tab gives 3, 4 and so on to 8, then (3 + 6) % 9
        // = 0. Shift+Tab gives 2, 1, 0, then (3 - 1 - 3 + 9) % 9 = 8, the check box. Adding n
        // keeps the value from going negative, for which % would give a negative index.
        const qsizetype at = key == Qt::Key_Tab ? (gdbFiles + i) % n : (gdbFiles - 1 - i % n + n) % n;
        expected.append(nameOf(order[at]));
        pressKey(key);
        actual.append(nameOf(QApplication::focusWidget()));
    }
    EXPECT_EQ(actual, expected);
    EXPECT_FALSE(actual.contains(QStringLiteral("BitBtn6")));
}

INSTANTIATE_TEST_SUITE_P(MainForm, MainFormTab,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(Qt::Key_Tab, Qt::Key_Backtab)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param) ? "unlocked" : "locked")
                                  + (std::get<1>(info.param) == Qt::Key_Tab ? "_tab" : "_backtab");
                         });

// ---- Closing --------------------------------------------------------------

struct CloseCase
{
    const char *name;
    std::function<void(TfrmData *)> close;
};

void PrintTo(const CloseCase &c, std::ostream *os)
{
    *os << c.name;
}

class MainFormClose : public MainForm, public ::testing::WithParamInterface<CloseCase>
{
};

// No settings are written, so the form is closed from its locked state, with the focus still on
// Password when Esc is pressed.
TEST_P(MainFormClose, ClosesTheConnectionsAndEndsTheApplication)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NE(dmData, nullptr);
    ASSERT_EQ(frmData, form.data());
    // Without this, a fixture that never opened its databases would pass the checks for closed
    // connections.
    ASSERT_TRUE(databasesOpen(true)) << "the fixture's databases are not open to begin with";
    ASSERT_FALSE(platform::Application::terminated());

    GetParam().close(form);
    expectClosed();
}

INSTANTIATE_TEST_SUITE_P(
    MainForm, MainFormClose,
    ::testing::Values(CloseCase{"cancel_button", [](TfrmData *f) { QTest::mouseClick(f->BitBtn2, Qt::LeftButton); }},
                      CloseCase{"esc_key",
                                [](TfrmData *) {
                                    // The macro returns from the lambda only, so expectClosed()
                                    // still runs after a failure and reports the form as not
                                    // closed.
                                    ASSERT_NO_FATAL_FAILURE(pressKey(Qt::Key_Escape));
                                }},
                      CloseCase{"close_box", [](TfrmData *f) { f->close(); }}),
    [](const auto &info) { return std::string(info.param.name); });

// A connection that cannot be opened: the error is shown once, and the form
// is made all the same, without a data module, locked and closable.
TEST_F(MainForm, FailedConnectionLeavesAFormWithoutDataThatStillCloses)
{
    // Builds an alias list with every database but the stock one, whose alias then cannot be
    // resolved. It must be written before the form is created, because creation opens the
    // connections.
    QString aliases;
    for (const auto &page : databasePages())
        if (page.id != DatabasePageId::Stock)
            aliases += QStringLiteral("[%1]\nDRIVER=QSQLITE\nSERVER NAME=%2\n\n")
                           .arg(page.alias, installation.databaseFile(page.id));
    installation.writeAliases(aliases);
    writeRegister("[DATABASE]\nDEFAULT=C\nDATABASE_SERVER=LOCAL\n");

    auto &formats = platform::formatSettings();
    // Each value differs from what a complete creation sets, so finding them unchanged below
    // proves that the step setting the formats was not reached.
    const platform::FormatSettings locale{QStringLiteral("yyyy-MM-dd"), QStringLiteral("-"), QStringLiteral("HH.mm"),
                                          QStringLiteral(".")};
    formats = locale;

    // Lives until the end of the test, so the count taken after the close also shows that neither
    // showing nor closing the form reports the error again.
    Recorder recorder;
    create();
    // Has to stop the test on failure, since the lines below read the first event.
    ASSERT_EQ(recorder.events.size(), 1) << qPrintable(recorder.events.join(QLatin1Char('\n')));
    EXPECT_TRUE(recorder.events[0].startsWith(QStringLiteral("message Error|Varnel POS Data Initiation|")))
        << qPrintable(recorder.events[0]);
    EXPECT_TRUE(recorder.events[0].contains(QStringLiteral("VarnStk"))) << qPrintable(recorder.events[0]);

    // The rest of the creation did not run.
    EXPECT_EQ(dmData, nullptr);
    // Register.ini asks for C and LOCAL, so an empty label and empty variables mean that the file
    // was not evaluated, not that it had nothing to say.
    EXPECT_EQ(form->edtDatabase->text(), QString());
    EXPECT_EQ(DatabaseSet, QString());
    EXPECT_EQ(DatabaseServer, QString());
    EXPECT_EQ(formats.shortDateFormat, locale.shortDateFormat);
    EXPECT_EQ(formats.dateSeparator, locale.dateSeparator);
    EXPECT_EQ(formats.shortTimeFormat, locale.shortTimeFormat);
    EXPECT_EQ(formats.timeSeparator, locale.timeSeparator);
    // Also covers the databases that do have an alias: any that were opened before the failure
    // must have been closed again.
    EXPECT_TRUE(databasesOpen(false));
    EXPECT_EQ(frmData, form.data());

    ASSERT_NO_FATAL_FAILURE(show());
    EXPECT_TRUE(locked());
    EXPECT_EQ(QApplication::focusWidget(), form->BitBtn6);
    ASSERT_FALSE(platform::Application::terminated());

    QTest::mouseClick(form->BitBtn2, Qt::LeftButton);
    EXPECT_EQ(recorder.events.size(), 1);
    expectClosed();
}

// ---- Application directory, formats, files left alone ---------------------

TEST(MainFormAppDir, IsTheExecutablesDirectoryWithoutTheSeparator)
{
    EXPECT_EQ(applicationDirectoryOf(QStringLiteral("/opt/varnel/bin/varnel-pos-data")),
              QStringLiteral("/opt/varnel/bin"));
    // For an executable in the root directory the result is empty and not "/". Appending
    // "/Register.ini" then gives the right path without a doubled separator.
    EXPECT_EQ(applicationDirectoryOf(QStringLiteral("/varnel-pos-data")), QString());
}

// The executable in the root directory: both settings files are looked up
// there. That needs the two files in "/", so the test makes them only where
// it may and where there are none already.
TEST_F(MainForm, ExecutableInTheRootDirectoryReadsSettingsFromTheRoot)
{
    const QString registerIni = QStringLiteral("/Register.ini");
    const QString setupIni = QStringLiteral("/Setup.ini");
    // Both skips come before the clean-up object is made, so files that were there already are
    // neither overwritten nor removed.
    if (QFileInfo::exists(registerIni) || QFileInfo::exists(setupIni))
        GTEST_SKIP() << "/Register.ini or /Setup.ini exists already; not touching them";
    if (!QFileInfo(QStringLiteral("/")).isWritable())
        GTEST_SKIP() << "the root directory is not writable, so no settings files can be put there";
    // Removes the files when the test's scope ends, also when an assertion returns early. It is
    // created before the first write, so a failure between the two writes leaves nothing behind.
    struct RemoveAfter
    {
        QStringList paths;
        ~RemoveAfter()
        {
            for (const auto &p : paths)
                QFile::remove(p);
        }
    } cleanUp{{registerIni, setupIni}};
    writeText(registerIni, "[DATABASE]\nDEFAULT=C\nDATABASE_SERVER=LOCAL\n");
    writeText(setupIni, "[GENERAL]\nSHOW_PASSWORD=F\n");
    // Files in the usual place that must not be read instead.
    writeRegister("[DATABASE]\nDEFAULT=X\n");
    // These decoys give the opposite results: a Register.ini without a server reads as Remote
    // Server, and T leaves the form locked. Reading either from the usual place would fail a check
    // below.
    writeSetup("[GENERAL]\nSHOW_PASSWORD=T\n");

    // Must come before start(), because creation works out the directory from the executable's
    // name.
    platform::setExeNameOverride(QStringLiteral("/varnel-pos-data"));
    ASSERT_NO_FATAL_FAILURE(start());

    EXPECT_EQ(AppDir, QString());
    EXPECT_EQ(form->edtDatabase->text(), QStringLiteral(" [ Local Server ]  Varnel Office GDB "));
    EXPECT_TRUE(unlocked());
}

TEST_F(MainForm, CreationSetsTheProcessWideDateAndTimeFormats)
{
    auto &formats = platform::formatSettings();
    // Starts from other values, so that the ones found afterwards must come from creation and not
    // from an earlier test or the system's locale.
    formats = {QStringLiteral("yyyy-MM-dd"), QStringLiteral("-"), QStringLiteral("HH.mm"), QStringLiteral(".")};
    create();
    EXPECT_EQ(formats.shortDateFormat, QStringLiteral("DD/MM/YYYY"));
    EXPECT_EQ(formats.dateSeparator, QStringLiteral("/"));
    EXPECT_EQ(formats.shortTimeFormat, QStringLiteral("hh:mm:ss:tt"));
    EXPECT_EQ(formats.timeSeparator, QStringLiteral(":"));
    EXPECT_EQ(AppDir, appDir.path());
}

class MainFormSettingsFiles : public MainForm, public ::testing::WithParamInterface<bool>
{
};

// Creation, show and close read the settings; none of them creates, writes
// or adds a file in the application directory.
TEST_P(MainFormSettingsFiles, AreNeitherCreatedNorWritten)
{
    const bool present = GetParam();
    const QString registerIni = settingsPath(QStringLiteral("Register.ini"));
    const QString setupIni = settingsPath(QStringLiteral("Setup.ini"));
    // The comment line here, and the foreign section in the other text, would probably not survive
    // being parsed and written out again, so the comparison of bytes also catches a
    // harmless-looking rewrite.
    const QByteArray registerText = "; office\n[DATABASE]\nDEFAULT=C\nDATABASE_SERVER=REMOTE\n";
    const QByteArray setupText = "[GENERAL]\nSHOW_PASSWORD=f\n[OTHER]\nKEY=1\n";
    // Writing back identical text would pass the comparison of contents but move the modification
    // time to the present. Three days leave no doubt between the two.
    const QDateTime past = QDateTime::currentDateTime().addDays(-3);
    if (present) {
        writeRegister(registerText);
        writeSetup(setupText);
        for (const QString &path : {registerIni, setupIni}) {
            // The time can be set only through an open file. ReadWrite keeps the contents, where
            // WriteOnly alone would truncate them.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(past, QFileDevice::FileModificationTime));
        }
    }
    // Taken after the files are written and with hidden entries included, so a temporary or lock
    // file left behind would show. With no settings files it shows that none was created.
    const QStringList listing = QDir(appDir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_TRUE(present ? unlocked() : locked());
    // Closed here and not in tear-down, so that anything written on closing is there when the
    // directory is compared. finish() then only has to delete the form.
    form->closeForm();

    EXPECT_EQ(QDir(appDir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), listing);
    if (present) {
        EXPECT_EQ(readAll(registerIni), registerText);
        EXPECT_EQ(readAll(setupIni), setupText);
        // Compared in whole seconds, because a file system may store times less finely than
        // QDateTime does.
        EXPECT_EQ(QFileInfo(registerIni).lastModified().toSecsSinceEpoch(), past.toSecsSinceEpoch());
        EXPECT_EQ(QFileInfo(setupIni).lastModified().toSecsSinceEpoch(), past.toSecsSinceEpoch());
    }
}

INSTANTIATE_TEST_SUITE_P(MainForm, MainFormSettingsFiles, ::testing::Bool(),
                         [](const auto &info) { return std::string(info.param ? "present" : "missing"); });
