// The "GDB Files" dialog: the database file behind each alias, read from the
// alias configuration each time the dialog opens.

#include "dlg_GDBFiles.h"
#include "dm_Data.h"
#include "frm_Data.h"
#include "uni_TableGroups.h"

#include "installation.h"
#include "modal_visit.h"
#include "recorder.h"

#include "platform/forms.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace {

// The caption expected on the error boxes in these tests, both when an alias is missing and when a
// clearing run fails.
const QString title = QStringLiteral("Varnel POS Data Initiation");

// Gives one "alias|file" string per row, in display order, so a whole list can be compared at
// once. An alias without a file still yields a row, such as "VarnHis|", which keeps it distinct
// from an alias that is not listed.
QStringList rowsOf(const TdlgGDBFiles &dialog)
{
    QStringList rows;
    for (int i = 0; i < dialog.ListView1->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = dialog.ListView1->topLevelItem(i);
        rows << row->text(0) + QLatin1Char('|') + row->text(1);
    }
    return rows;
}

// Runs trigger, which is to open the dialog modally; inside the dialog's loop
// runs act on it, which is to close it. Afterwards the dialog must be gone.
void visitDialog(const std::function<void()> &trigger, const std::function<void(TdlgGDBFiles &)> &act)
{
    // The dialog is reached through the global dlgGDBFiles, so a trigger has to store the dialog
    // there before it enters the modal loop.
    visitModal<TdlgGDBFiles>(dlgGDBFiles, trigger, act);
}

// The main form on a working installation.
class GdbFilesOnMainForm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        form = std::make_unique<TfrmData>();
        // Constructing the main form is expected to leave dmData set. The fatal check stops the
        // setup before the form is shown, and GoogleTest then skips the test body.
        ASSERT_NE(dmData, nullptr);
        form->showForm();
    }

    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, so the form may be missing. Otherwise its close
        // handler is called directly, before the form is destroyed, and the action it hands back
        // is not used.
        if (form) {
            platform::CloseAction action = platform::CloseAction::Hide;
            form->FormClose(action);
            form.reset();
        }
    }

    // What the GDB Files button shows, in order: each message box as
    // "message Kind|Caption|naming <aliases in its text>" with whether the
    // dialog was on the screen yet, then the rows as "alias|GDB file".
    QStringList pressGdbFiles()
    {
        QStringList shown;
        Recorder recorder;
        // The handler is set before the click, because messages can arrive while the dialog is
        // still being filled. It only appends to shown, so the order of the entries is the order
        // of events.
        recorder.onMessage = [&](const platform::Message &m) {
            // The wording of the error is the session's; what matters is
            // which alias it names.
            QStringList named;
            // The names are collected in the order of listedAliases, not in the order in which the
            // text mentions them. A text that names only VarnStk gives "naming VarnStk", and one
            // that names no alias gives "naming " with nothing after it.
            for (const QString &alias : TdlgGDBFiles::listedAliases())
                if (m.text.contains(alias))
                    named << alias;
            shown << QStringLiteral("message %1|%2|naming %3")
                         .arg(m.kind == platform::MessageKind::Error ? QStringLiteral("Error")
                                                                     : QStringLiteral("Information"),
                              m.caption, named.join(QLatin1Char(',')))
                  << (dlgGDBFiles && dlgGDBFiles->isVisible() ? QStringLiteral("(dialog on screen)")
                                                              : QStringLiteral("(dialog not on screen yet)"));
        };
        // The click returns only after the dialog has closed, so the rows are read and Escape is
        // sent from inside its loop. Messages shown while it opens therefore come before the rows
        // in the result.
        visitDialog([&] { QTest::mouseClick(form->BitBtn5, Qt::LeftButton); },
                    [&](TdlgGDBFiles &d) {
                        shown += rowsOf(d);
                        QTest::keyClick(&d, Qt::Key_Escape);
                    });
        return shown;
    }

    // Declared before the form so that it is constructed first and destroyed last; the form always
    // has an installation behind it.
    Installation installation;
    std::unique_ptr<TfrmData> form;
};

// The rows follow the dialog's order, VarnApp, VarnHis, VarnStk, VarnSys, whatever the order in
// the file. Key names match in any case, values keep their blanks and further equals signs, and
// the first SERVER NAME line counts even when it is empty. A missing alias ends the listing:
// without VarnStk the rows for VarnApp and VarnHis remain, but VarnSys is not listed although it
// is configured.
TEST_F(GdbFilesOnMainForm, ListsTheServerNameOfEachAliasAsConfigured)
{
    const QString error = QStringLiteral("message Error|") + title + QStringLiteral("|naming ");
    const QString notOnScreen = QStringLiteral("(dialog not on screen yet)");
    const struct
    {
        const char *name;
        // A null string stands for no file, which differs from an empty string, so a case for an
        // empty file would have to pass a non-null one.
        QString aliases; // aliases.conf, or nothing for no file
        // Each message takes two entries, its text and whether the dialog was visible, followed by
        // the rows. With VarnApp missing there are just those two, since the first alias already
        // fails.
        QStringList expected;
    } cases[] = {
        {"all four, listed in their own order",
         QStringLiteral("[VarnSys]\nDRIVER=QIBASE\nSERVER NAME=pos1:/data/sys.fdb\n"
                        "[VarnApp]\nDRIVER=QIBASE\nSERVER NAME=pos1:/data/app.fdb\n"
                        "[VarnStk]\nDRIVER=QIBASE\nSERVER NAME=pos1/3051:/data/stk.fdb\n"
                        "[VarnHis]\nDRIVER=QIBASE\nSERVER NAME=/data/his.fdb\n"),
         {"VarnApp|pos1:/data/app.fdb", "VarnHis|/data/his.fdb", "VarnStk|pos1/3051:/data/stk.fdb",
          "VarnSys|pos1:/data/sys.fdb"}},
        {"no SERVER NAME after an alias with one",
         QStringLiteral("[VarnApp]\nSERVER NAME=/data/app.fdb\n"
                        "[VarnHis]\nDRIVER=QIBASE\nDESCRIPTION=SERVER NAME=/not/this.fdb\nSERVER NAMES=/nor/this.fdb\n"
                        "[VarnStk]\nSERVER NAME=/data/stk.fdb\n"
                        "[VarnSys]\nSERVER NAME=/data/sys.fdb\n"),
         {"VarnApp|/data/app.fdb", "VarnHis|", "VarnStk|/data/stk.fdb", "VarnSys|/data/sys.fdb"}},
        {"name in other case, value with blanks and =",
         QStringLiteral("[VarnApp]\nserver name=  /data/app.fdb  \n"
                        "[VarnHis]\n  Server Name  =/data/his=old.fdb\n"
                        "[VarnStk]\nSERVER NAME=a=b=c\n"
                        "[VarnSys]\nSeRvEr NaMe= /data/sys.fdb\n"),
         {"VarnApp|  /data/app.fdb  ", "VarnHis|/data/his=old.fdb", "VarnStk|a=b=c", "VarnSys| /data/sys.fdb"}},
        {"two SERVER NAME lines",
         QStringLiteral("[VarnApp]\nSERVER NAME=/data/first.fdb\nserver name=/data/second.fdb\n"
                        "[VarnHis]\nSERVER NAME=\nSERVER NAME=/data/his.fdb\n"
                        "[VarnStk]\nSERVER NAME=/data/stk.fdb\n"
                        "[VarnSys]\nSERVER NAME=/data/sys.fdb\n"),
         {"VarnApp|/data/first.fdb", "VarnHis|", "VarnStk|/data/stk.fdb", "VarnSys|/data/sys.fdb"}},
        {"VarnStk missing",
         QStringLiteral("[VarnApp]\nSERVER NAME=/data/app.fdb\n"
                        "[VarnHis]\nSERVER NAME=/data/his.fdb\n"
                        "[VarnSys]\nSERVER NAME=/data/sys.fdb\n"),
         {error + QStringLiteral("VarnStk"), notOnScreen, "VarnApp|/data/app.fdb", "VarnHis|/data/his.fdb"}},
        {"VarnApp missing",
         QStringLiteral("[VarnHis]\nSERVER NAME=/data/his.fdb\n"
                        "[VarnStk]\nSERVER NAME=/data/stk.fdb\n"
                        "[VarnSys]\nSERVER NAME=/data/sys.fdb\n"),
         {error + QStringLiteral("VarnApp"), notOnScreen}},
        {"no aliases.conf", QString(), {error + QStringLiteral("VarnApp"), notOnScreen}},
    };
    // One form for all: each opening reads the configuration anew.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the file must succeed, so it has to exist at this point; the cases before this
        // one have written it.
        if (c.aliases.isNull())
            ASSERT_TRUE(QFile::remove(installation.configDir() + QStringLiteral("/aliases.conf")));
        else
            installation.writeAliases(c.aliases);
        EXPECT_EQ(pressGdbFiles(), c.expected);
    }
}

TEST(GdbFilesDialog, CloseButtonEscAndCloseBoxAllCancelAndFreeTheDialog)
{
    Installation installation;
    const struct
    {
        const char *name;
        // Each action runs inside the modal loop and has to end it, or showModal would not return.
        std::function<void(TdlgGDBFiles &)> close;
    } ways[] = {
        {"Close button clicked", [](TdlgGDBFiles &d) { QTest::mouseClick(d.BitBtn1, Qt::LeftButton); }},
        {"Enter on the focused Close button",
         [](TdlgGDBFiles &d) {
             // Keyboard focus is only settled once the window is active, so the focus check has to
             // wait for that.
             ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
             ASSERT_EQ(QApplication::focusWidget(), d.BitBtn1) << "the Close button has the focus";
             QTest::keyClick(d.BitBtn1, Qt::Key_Return);
         }},
        {"Esc in the list",
         [](TdlgGDBFiles &d) {
             // The key goes to the list and not to the dialog, which shows that the list lets
             // Escape through to the dialog when it has the focus.
             d.ListView1->setFocus();
             QTest::keyClick(d.ListView1, Qt::Key_Escape);
         }},
        {"close box", [](TdlgGDBFiles &d) { d.close(); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        // Starts at a value different from mrCancel, so the check below cannot pass unless
        // showModal has returned a result.
        int result = -1;
        visitDialog(
            [&] {
                // Created without a parent and not deleted here: closing the dialog has to free
                // it. For that reason only the returned result is used afterwards, not the
                // pointer.
                dlgGDBFiles = new TdlgGDBFiles(nullptr);
                result = dlgGDBFiles->showModal();
            },
            way.close);
        EXPECT_EQ(result, platform::mrCancel);
    }
}

TEST(GdbFilesDialog, AliasColumnIs80WideAndGdbFilesFillsTheRest)
{
    Installation installation;
    QString longPath = QStringLiteral("/data");
    // Each piece adds 25 characters to the initial 5, so the loop stops after 12 pieces at 305
    // characters, far more than the column can show.
    while (longPath.size() < 300)
        longPath += QStringLiteral("/very-long-directory-name");
    installation.writeAliases(QStringLiteral("[VarnApp]\nSERVER NAME=%1\n[VarnHis]\nSERVER NAME=/h\n"
                                             "[VarnStk]\nSERVER NAME=/s\n[VarnSys]\nSERVER NAME=/y\n")
                                  .arg(longPath));
    visitDialog(
        [] {
            dlgGDBFiles = new TdlgGDBFiles(nullptr);
            dlgGDBFiles->showModal();
        },
        [&](TdlgGDBFiles &d) {
            EXPECT_EQ(rowsOf(d).value(0), QStringLiteral("VarnApp|") + longPath);
            QHeaderView *header = d.ListView1->header();
            EXPECT_EQ(header->sectionSize(0), 80);
            // The two columns together are exactly as wide as the visible area, so the long path
            // neither widens the second column nor makes the list scroll sideways.
            EXPECT_EQ(header->sectionSize(0) + header->sectionSize(1), d.ListView1->viewport()->width());
            QTest::keyClick(&d, Qt::Key_Escape);
        });
}

TEST_F(GdbFilesOnMainForm, OpensAfterAClearingRunThatFailed)
{
    form->ShowClearingControls();
    const TableGroup &group = databasePages()[0].groups[0];
    // The run is made to fail by removing a table that the first group needs. This relies on the
    // first page being the System one and on its first group being item 0 of clbSys, the item
    // checked next.
    installation.dropTable(DatabasePageId::System, group.tables.first());
    form->clbSys->setChecked(0, true);
    {
        // The block ends this recorder's life before pressGdbFiles creates its own, so the two do
        // not overlap.
        Recorder recorder;
        QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
        const QStringList messages = recorder.messages();
        ASSERT_EQ(messages.size(), 1) << qPrintable(recorder.events.join(QLatin1Char('\n')));
        EXPECT_TRUE(messages[0].startsWith(QStringLiteral("message Error|") + title + QLatin1Char('|')))
            << qPrintable(messages[0]);
    }
    // Checked before and after the visit to the dialog, so that opening and closing it does not
    // enable the other buttons again. BitBtn5 is left out because it must stay usable.
    const auto expectOthersDisabled = [&] {
        for (QPushButton *button : {form->BitBtn1, form->BitBtn2, form->BitBtn3, form->BitBtn4, form->BitBtn6})
            EXPECT_FALSE(button->isEnabled()) << qPrintable(button->objectName());
    };
    expectOthersDisabled();
    // A simulated click on a hidden or disabled button would not open the dialog, so this is made
    // certain before the press.
    ASSERT_TRUE(form->BitBtn5->isVisible() && form->BitBtn5->isEnabled());

    // Built by going through the aliases in the dialog's order and finding the page with the same
    // alias, since the pages may be in another order. No message entries are added, so an error
    // box on opening would fail the comparison.
    QStringList expected;
    for (const QString &alias : TdlgGDBFiles::listedAliases())
        for (const auto &page : databasePages())
            if (page.alias == alias)
                expected << alias + QLatin1Char('|') + installation.databaseFile(page.id);
    EXPECT_EQ(pressGdbFiles(), expected);
    expectOthersDisabled();
}

} // namespace
