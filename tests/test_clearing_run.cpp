// The clearing run behind OK: what it shows, runs and waits for, in order,
// against real databases, and which tables it empties.

#include "dm_Data.h"
#include "frm_Data.h"
#include "installation.h"
#include "recorder.h"
#include "uni_TableGroups.h"

#include <QEvent>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>

namespace {

using Page = DatabasePageId;

// One string per run, so a single comparison covers the order, number and text of the lines.
QString join(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n'));
}

// Watches the form during a run and writes what becomes observable into the
// recorder's list: gauge values, status label paints, unticks, pages brought
// to the front, the statement each query received, pauses and messages with
// the state of the buttons while the box is up.
class RunWatcher : public QObject
{
public:
    // The connections have the watcher as context and end with it. The two recorder callbacks
    // capture it as well but are not taken back, so no pause or message may reach the recorder
    // once the watcher is gone.
    RunWatcher(TfrmData *form, Recorder &recorder)
        : m_form(form)
        , m_rec(recorder)
    {
        // valueChanged comes only when the value differs: setting a gauge to the value it already
        // has leaves no line.
        connect(form->Gauge1, &QProgressBar::valueChanged, this, [this](int v) { note(QStringLiteral("gauge %1").arg(v)); });
        // Sent on a change of page only, so a run that starts on the page already in front gives
        // no line for it.
        connect(form->PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
            note(QStringLiteral("page ") + m_form->PageControl1->widget(index)->objectName());
        });
        for (auto *list : {form->clbSys, form->clbApp, form->clbStk, form->clbHis}) {
            connect(list, &QListWidget::itemChanged, this, [this, list](QListWidgetItem *item) {
                // Gives for example "untick clbSys 5": kind of change, list, position. The
                // position is looked up when the signal comes.
                note(QStringLiteral("%1 %2 %3")
                         .arg(item->checkState() == Qt::Checked ? QStringLiteral("tick") : QStringLiteral("untick"),
                              list->objectName())
                         .arg(list->row(item)));
            });
        }
        // The label is watched through its paint events, not its text: a caption that is set but
        // not painted leaves no line, and a repaint with the same text gives a second one.
        form->Label2->installEventFilter(this);
        // The recorder calls this before it appends its pause line, so a statement given before
        // the pause is listed ahead of it.
        m_rec.onPause = [this](int) { flushStatements(); };
        // Runs before the message line is appended. The list therefore reads: the last statement
        // if still unlisted, the enabled buttons, then the message.
        m_rec.onMessage = [this](const platform::Message &) {
            flushStatements();
            QStringList enabled;
            // "BitBtn5" without its first six characters is "5", so a box with only that button
            // enabled gives "enabled 5".
            for (auto *b : {m_form->BitBtn1, m_form->BitBtn2, m_form->BitBtn3, m_form->BitBtn4, m_form->BitBtn5,
                            m_form->BitBtn6})
                if (b->isEnabled())
                    enabled << b->objectName().mid(6);
            m_rec.add(QStringLiteral("enabled ") + enabled.join(QLatin1Char(' ')));
        };
    }

    // Reads the text at the moment of painting and returns false, so that the label still gets the
    // event and draws itself.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_form->Label2 && event->type() == QEvent::Paint)
            note(QStringLiteral("status ") + m_form->Label2->text());
        return false;
    }

private:
    // Flushing first keeps the order true: a statement given before an untick is listed before
    // that untick, although nothing was signalled when the query received it.
    void note(const QString &line)
    {
        flushStatements();
        m_rec.add(line);
    }

    // A statement shows in the list at the first observable step after it
    // was given to its query.
    void flushStatements()
    {
        // Without the data module there are no queries to look at.
        if (!dmData)
            return;
        for (auto *q : {&dmData->qrySys, &dmData->qryApp, &dmData->qryStk, &dmData->qryHis}) {
            // Compares each query's text with the one last seen. A new entry starts empty, so an
            // unused query gives no line. The same text given twice running to one query shows
            // once, and a new watcher lists text left from before it as new.
            const QString text = q->SQL.text();
            if (text != m_last[q]) {
                m_last[q] = text;
                m_rec.add(QStringLiteral("sql %1: %2").arg(q->databaseName(), text));
            }
        }
    }

    TfrmData *m_form;
    Recorder &m_rec;
    std::map<platform::Query *, QString> m_last;
};

// Each test gets its own installation and an open form on it. Tests that need other databases or
// settings call TearDown(), change the installation and call open() again, since the connections
// are made when the form is built.
class ClearingRun : public ::testing::Test
{
protected:
    void SetUp() override { open(); }

    // The assertions here return from open() only. When a test calls it directly, a failure is
    // recorded but the test body goes on.
    void open()
    {
        form = std::make_unique<TfrmData>();
        ASSERT_NE(dmData, nullptr);
        form->ShowClearingControls();
        form->show();
        // The status lines come from paint events, so the window must be exposed before a run is
        // watched.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    void TearDown() override
    {
        // May be called several times: a test that has already closed its form, or is skipped
        // before it opens another, leaves nothing to do here.
        if (form) {
            platform::CloseAction action;
            form->FormClose(action);
            form.reset();
        }
    }

    platform::CheckListBox *list(Page p) const
    {
        switch (p) {
        case Page::System: return form->clbSys;
        case Page::Application: return form->clbApp;
        case Page::Stock: return form->clbStk;
        case Page::History: return form->clbHis;
        }
        // Reached only with a value outside the four pages.
        return nullptr;
    }

    void tick(Page p, int index) { list(p)->setChecked(index, true); }
    void tickAll()
    {
        // Goes by the number of items in the list box, not by the table of groups, so it ticks
        // what the operator sees.
        for (const auto &page : databasePages())
            for (int i = 0; i < list(page.id)->count(); ++i)
                tick(page.id, i);
    }

    // Presses OK as the operator does and returns what became observable.
    QStringList pressOk()
    {
        // The recorder comes before the watcher, which writes into it and is destroyed first.
        // Ticks and page changes made before this call are not recorded. The click returns when
        // the run has ended, including the repaint after the last box, as boxes and pauses do not
        // block here.
        Recorder rec;
        RunWatcher watcher(form.get(), rec);
        form->BitBtn1->click();
        return rec.events;
    }

    // The tables of the ticked items (given as page -> positions), plus the
    // box's when boxTicked, must be empty; every other table keeps its rows.
    void expectEmptied(const std::map<Page, std::set<int>> &groups, bool boxTicked)
    {
        // Looks at all four databases, so a delete on the wrong one shows too. An empty map with
        // boxTicked false means that no table may have lost its rows.
        for (const auto &page : databasePages()) {
            QStringList expected;
            const auto it = groups.find(page.id);
            for (int i = 0; i < page.groups.size(); ++i)
                if (it != groups.end() && it->second.count(i))
                    expected += page.groups[i].tables;
            // The box's tables lie in the System database, whichever page has groups ticked.
            if (page.id == Page::System && boxTicked)
                expected += fileAccessTables();
            QStringList emptied = inst->emptyTables(page.id);
            // Groups list their tables in the order of the run and the database in its own, so
            // both sides are sorted before they are compared.
            emptied.sort(Qt::CaseInsensitive);
            expected.sort(Qt::CaseInsensitive);
            EXPECT_EQ(emptied, expected) << "database " << qPrintable(page.databaseName);
        }
    }

    // The lines the watcher writes for a group, in the order of its tables. For Application, group
    // 2, these are the deletes from MAS_User and then MAS_User_Link.
    static QStringList statementsOf(Page p, int group)
    {
        QStringList lines;
        for (const QString &table : databasePage(p).groups[group].tables)
            lines << QStringLiteral("sql %1: Delete From %2").arg(databasePage(p).databaseName, table);
        return lines;
    }

    static const QString noSelection;
    static const QString completed;
    static const QString allEnabled;

    // Declared before the form, so that it is built first and destroyed last: the database files
    // outlive the connections to them.
    std::unique_ptr<Installation> inst = std::make_unique<Installation>();
    std::unique_ptr<TfrmData> form;
};

// The parts are kind, caption and text. Here kind and caption are both "Error", while the error
// box of a failed statement has the program's title as caption.
const QString ClearingRun::noSelection =
    QStringLiteral("message Error|Error|No Selection !\r\nPlease tick at least one from the list.");
const QString ClearingRun::completed = QStringLiteral("message Information|Information|Data Clear Completed.");
const QString ClearingRun::allEnabled = QStringLiteral("enabled 1 2 3 4 5 6");

TEST_F(ClearingRun, RefusesWithoutAGroupTickedOrWhileLocked)
{
    struct Case
    {
        const char *name;
        bool box;
        bool tickGroup;
        bool locked;
    };
    // The box alone does not count as a selection, and hidden pages refuse the run even with a
    // group and the box ticked.
    const Case cases[] = {
        {"nothing ticked", false, false, false},
        {"only the box ticked", true, false, false},
        {"pages hidden, groups ticked", true, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh form for each case, so no tick or hidden page carries over. The installation is
        // kept, because a refused run deletes nothing.
        TearDown();
        open();
        if (c.locked)
            form->PageControl1->hide();
        form->CheckBox1->setChecked(c.box);
        if (c.tickGroup)
            tick(Page::Stock, 3);
        // A page other than the first, to show that a refused run leaves the page alone.
        form->PageControl1->setActivePage(form->TabSheet3);
        // With the gauge at 0 the reset would give no signal. Starting from 40 makes it visible as
        // "gauge 0", ahead of the message.
        form->Gauge1->setValue(40); // a value left by an earlier run
        const QStringList events = pressOk();
        EXPECT_EQ(join(events), join({QStringLiteral("gauge 0"), allEnabled, noSelection}));
        EXPECT_EQ(form->PageControl1->activePage(), form->TabSheet3);
        EXPECT_EQ(form->CheckBox1->isChecked(), c.box);
        EXPECT_EQ(form->clbStk->checked(3), c.tickGroup);
        expectEmptied({}, false);
    }
}

TEST_F(ClearingRun, OneGroupOfThreeStatements)
{
    tick(Page::System, 5); // "* MOBILE MESSAGER"
    const QStringList events = pressOk();
    // Three statements make steps of 1/3: 33.3 gives 33, 66.7 gives 67, then 100.
    const QStringList sql = statementsOf(Page::System, 5);
    // The gauge moves before its statement is given. The untick follows the group's last statement
    // and comes before that statement's pause. The remaining pages are brought to the front
    // although nothing is ticked there. The caption is painted once more before the closing box
    // and is emptied after it.
    EXPECT_EQ(join(events), join({
                                QStringLiteral("status * MOBILE MESSAGER"),
                                QStringLiteral("gauge 33"), sql[0], QStringLiteral("pause 500"),
                                QStringLiteral("gauge 67"), sql[1], QStringLiteral("pause 500"),
                                QStringLiteral("gauge 100"), sql[2], QStringLiteral("untick clbSys 5"),
                                QStringLiteral("pause 500"),
                                QStringLiteral("page TabSheet2"), QStringLiteral("page TabSheet3"),
                                QStringLiteral("page TabSheet4"),
                                QStringLiteral("status * MOBILE MESSAGER"),
                                allEnabled, completed,
                                QStringLiteral("status "),
                            }));
    expectEmptied({{Page::System, {5}}}, false);
    EXPECT_EQ(form->Gauge1->value(), 100);
    EXPECT_EQ(form->Label2->text(), QString());
}

TEST_F(ClearingRun, GaugeOverEightStatementsAndAcrossPages)
{
    // Ticked out of order on purpose: Measurement is ticked last but must run second, since the
    // run goes by page and position, not by the order of ticking.
    tick(Page::Application, 2);  // "User": 2 statements
    tick(Page::Stock, 1);        // "MTD & YTD Stock Movement": 2
    tick(Page::History, 0);      // 1
    tick(Page::History, 3);      // 1
    tick(Page::Application, 16); // "Measurement": 2
    // Two lists from one run: the gauge values, and the captions with their statements. Pauses,
    // unticks and page changes are left out.
    QStringList gauges, order;
    for (const QString &e : pressOk()) {
        if (e.startsWith(QLatin1String("gauge ")))
            gauges << e.mid(6);
        if (e.startsWith(QLatin1String("sql ")) || e.startsWith(QLatin1String("status ")))
            order << e;
    }
    // Eight statements over three pages share one scale of 12.5 each. Halves go to the even
    // number: 12.5 gives 12, 37.5 gives 38, 62.5 gives 62 and 87.5 gives 88.
    EXPECT_EQ(gauges.join(' '), QStringLiteral("12 25 38 50 62 75 88 100"));
    EXPECT_EQ(join(order), join(QStringList{QStringLiteral("status User")} + statementsOf(Page::Application, 2)
                                + QStringList{QStringLiteral("status Measurement")} + statementsOf(Page::Application, 16)
                                + QStringList{QStringLiteral("status MTD & YTD Stock Movement")}
                                + statementsOf(Page::Stock, 1)
                                + QStringList{QStringLiteral("status Front POS Electronic Audit Roll")}
                                + statementsOf(Page::History, 0)
                                + QStringList{QStringLiteral("status Stock Cost/Price Log")}
                                + statementsOf(Page::History, 3)
                                + QStringList{QStringLiteral("status Stock Cost/Price Log"), QStringLiteral("status ")}));
    expectEmptied({{Page::Application, {2, 16}}, {Page::Stock, {1}}, {Page::History, {0, 3}}}, false);
}

TEST(GaugePercent, RoundsExactlyToNearestWithHalvesToEven)
{
    // Goes up to 80, the number of group statements when everything is ticked.
    for (int total = 1; total <= 80; ++total) {
        for (int step = 0; step <= total; ++step) {
            // Both sides are multiplied by 2 * total, so no fraction is left. For 1 of 8 and v =
            // 12 the difference is 2 * (100 - 96) = 8, equal to total: exactly a half, and 12 is
            // even.
            const int v = gaugePercent(step, total);
            // |step*100/total - v| <= 1/2, exactly, in whole numbers.
            const long long diff2 = 2LL * (100LL * step - static_cast<long long>(v) * total);
            ASSERT_LE(std::llabs(diff2), total) << step << "/" << total;
            if (std::llabs(diff2) == total) {
                ASSERT_EQ(v % 2, 0) << "half not to even at " << step << "/" << total;
            }
        }
    }
    // Three halves by name: 12.5 goes down, 37.5 and 57.5 go up. A share such as 23/40 has no
    // exact binary fraction, so a calculation in floating point could land on the wrong side of
    // the half.
    EXPECT_EQ(gaugePercent(1, 8), 12);
    EXPECT_EQ(gaugePercent(3, 8), 38);
    EXPECT_EQ(gaugePercent(23, 40), 58);
}

TEST_F(ClearingRun, BoxRunsOnTheSystemDatabaseWithoutCaptionGaugeOrUntick)
{
    // The box and a group on another page: the box's statements run while the System page is in
    // front, before the Stock page is reached.
    form->CheckBox1->setChecked(true);
    tick(Page::Stock, 13); // "Customer Point Adjustment"
    const QStringList events = pressOk();
    QStringList expected;
    // Each table of the box gives a statement and a pause, with no caption, gauge step or untick
    // between them.
    for (const QString &table : fileAccessTables())
        expected << QStringLiteral("sql VaDataSys: Delete From ") + table << QStringLiteral("pause 500");
    // The gauge goes straight to 100 because the box's statements are not counted in its total:
    // the one Stock statement is 1 of 1.
    expected << QStringLiteral("page TabSheet2") << QStringLiteral("page TabSheet3")
             << QStringLiteral("status Customer Point Adjustment") << QStringLiteral("gauge 100")
             << statementsOf(Page::Stock, 13) << QStringLiteral("untick clbStk 13") << QStringLiteral("pause 500")
             << QStringLiteral("page TabSheet4") << QStringLiteral("status Customer Point Adjustment") << allEnabled
             << completed << QStringLiteral("status ");
    EXPECT_EQ(join(events), join(expected));
    // Unlike the groups, the box keeps its tick after a complete run.
    EXPECT_TRUE(form->CheckBox1->isChecked());
    expectEmptied({{Page::Stock, {13}}}, true);
}

TEST_F(ClearingRun, SystemGroupsThenTheBoxWithTheGaugeAtItsEnd)
{
    for (int i = 0; i < 6; ++i)
        tick(Page::System, i);
    form->CheckBox1->setChecked(true);
    const QStringList events = pressOk();
    // The box's statements follow the last group statement at 100 %.
    const qsizetype firstBox = events.indexOf(QStringLiteral("sql VaDataSys: Delete From MAS_FileAccess"));
    // indexOf gives -1 when the line is missing, and the three lines before it are read next.
    ASSERT_GT(firstBox, 0);
    // The last group is finished, with its untick and pause, before the box's first statement.
    EXPECT_EQ(events.mid(firstBox - 3, 3),
              (QStringList{QStringLiteral("sql VaDataSys: Delete From MAS_Service_Provider"),
                           QStringLiteral("untick clbSys 5"), QStringLiteral("pause 500")}));
    EXPECT_EQ(events.filter(QStringLiteral("gauge ")).last(), QStringLiteral("gauge 100"));
    // Eight statements of the six groups and four of the box. The gauge moves for the eight only.
    EXPECT_EQ(events.filter(QStringLiteral("sql ")).size(), 12);
    EXPECT_EQ(events.filter(QStringLiteral("gauge ")).size(), 8);
    expectEmptied({{Page::System, {0, 1, 2, 3, 4, 5}}}, true);
}

TEST_F(ClearingRun, EverythingTicked)
{
    tickAll();
    form->CheckBox1->setChecked(true);
    const QStringList events = pressOk();
    // 80 group statements and the box's four, each with its own pause. The anchors keep a word
    // inside another line from being counted.
    EXPECT_EQ(events.filter(QRegularExpression(QStringLiteral("^sql "))).size(), 84);
    EXPECT_EQ(events.filter(QRegularExpression(QStringLiteral("^pause 500$"))).size(), 84);
    // 80 steps of 1.25 % each round to a different whole number (1, 2, 4, 5 and so on), so every
    // step changes the gauge. With more than 100 statements some steps would give no signal, and
    // this count would fall behind the statements.
    EXPECT_EQ(events.filter(QRegularExpression(QStringLiteral("^gauge "))).size(), 80);
    EXPECT_EQ(events.filter(QRegularExpression(QStringLiteral("^untick "))).size(), 50);
    EXPECT_EQ(events.filter(QRegularExpression(QStringLiteral("^message "))), QStringList{completed});
    for (const auto &page : databasePages())
        for (int i = 0; i < list(page.id)->count(); ++i)
            EXPECT_FALSE(list(page.id)->checked(i)) << qPrintable(page.groups[i].caption);
    EXPECT_TRUE(form->CheckBox1->isChecked());
    EXPECT_EQ(form->PageControl1->activePage(), form->TabSheet4);
    // Equal sizes mean that no table is left with rows, so every table belongs to a group or to
    // the box.
    for (const auto &page : databasePages())
        EXPECT_EQ(inst->emptyTables(page.id).size(), allTables(page.id).size());
}

// A failing statement: its clean-up runs, the error box shows the database's
// message, and nothing after it runs.
TEST_F(ClearingRun, FailingStatementStopsTheRun)
{
    struct Case
    {
        const char *name;
        QString dropped;
        // The untick belongs to a group's last statement and happens even if that one fails. A
        // failure in the first of two leaves the tick; a failure in the second removes it.
        bool groupStaysTicked;
    };
    const Case cases[] = {
        {"first of two fails", QStringLiteral("MAS_User"), true},
        {"second of two fails", QStringLiteral("MAS_User_Link"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        // The old installation must be gone before the new one is built. A plain assignment would
        // construct the new one first and run the old one's destructor after it.
        inst.reset();
        inst = std::make_unique<Installation>();
        open();
        // Dropped after the form has opened, so the table is missing only when its statement runs.
        inst->dropTable(Page::Application, c.dropped);
        // One statement here, two for "User" and one for Stock make four steps of 25: the two
        // "User" statements stand at 50 and 75.
        tick(Page::System, 0);
        tick(Page::Application, 2); // "User": MAS_User, MAS_User_Link
        tick(Page::Stock, 2);
        const QStringList events = pressOk();
        const QStringList sql = statementsOf(Page::Application, 2);
        QStringList tail;
        if (c.groupStaysTicked)
            tail << QStringLiteral("gauge 50") << sql[0] << QStringLiteral("pause 500");
        else
            tail << QStringLiteral("gauge 50") << sql[0] << QStringLiteral("pause 500") << QStringLiteral("gauge 75")
                 << sql[1] << QStringLiteral("untick clbApp 2") << QStringLiteral("pause 500");
        const qsizetype at = events.indexOf(QStringLiteral("status User"));
        ASSERT_GE(at, 0) << qPrintable(join(events));
        const QStringList after = events.mid(at + 1);
        // Two lines follow the tail: the enabled buttons and the error box. A further caption,
        // page or statement would make the list longer.
        ASSERT_EQ(after.size(), tail.size() + 2) << qPrintable(join(events));
        EXPECT_EQ(join(after.mid(0, tail.size())), join(tail));
        // After a failure only BitBtn5 is enabled while the box is up, and the checks below find
        // it so after the box too.
        EXPECT_EQ(after[tail.size()], QStringLiteral("enabled 5"));
        EXPECT_TRUE(after[tail.size() + 1].startsWith(QStringLiteral("message Error|Varnel POS Data Initiation|")));
        EXPECT_TRUE(after[tail.size() + 1].contains(c.dropped, Qt::CaseInsensitive)) << qPrintable(after.last());

        // The state left behind.
        EXPECT_EQ(form->clbApp->checked(2), c.groupStaysTicked);
        // Groups finished before the failure have lost their tick, and later ones keep theirs.
        EXPECT_FALSE(form->clbSys->checked(0));
        EXPECT_TRUE(form->clbStk->checked(2));
        EXPECT_EQ(form->Label2->text(), QStringLiteral("User"));
        EXPECT_EQ(form->Gauge1->value(), c.groupStaysTicked ? 50 : 75);
        EXPECT_EQ(form->PageControl1->activePage(), form->TabSheet2);
        // The query still holds the statement that failed, as nothing was given to it afterwards.
        EXPECT_EQ(dmData->qryApp.SQL.text(), QStringLiteral("Delete From ") + c.dropped);
        for (auto *b : {form->BitBtn1, form->BitBtn2, form->BitBtn3, form->BitBtn4, form->BitBtn6})
            EXPECT_FALSE(b->isEnabled()) << qPrintable(b->objectName());
        EXPECT_TRUE(form->BitBtn5->isEnabled());
        // In the first case MAS_User_Link was never reached and keeps its rows. In the second it
        // is the dropped table, for which rowCount gives -1.
        EXPECT_EQ(inst->rowCount(Page::Application, QStringLiteral("MAS_User_Link")),
                  c.groupStaysTicked ? Installation::rowsPerTable : -1);
        EXPECT_EQ(inst->rowCount(Page::Stock, QStringLiteral("STK_Movement_LMth")), Installation::rowsPerTable);
        // What ran before the failure stays deleted: the run is not undone as a whole.
        EXPECT_EQ(inst->rowCount(Page::System, QStringLiteral("MAS_Region")), 0);
    }
}

TEST_F(ClearingRun, FailingBoxStatementLeavesTheOtherPagesUnvisited)
{
    // The third of the box's four tables, so two of its deletes succeed and the fourth must not
    // run.
    inst->dropTable(Page::System, QStringLiteral("MAS_FileType2"));
    tick(Page::System, 1);
    tick(Page::Application, 0);
    form->CheckBox1->setChecked(true);
    const QStringList events = pressOk();
    // The gauge stops at 50: one of two group statements is done, and the Application one is never
    // reached. The failed statement still has its pause.
    const QStringList expected{
        QStringLiteral("status Store Type"),
        QStringLiteral("gauge 50"),
        QStringLiteral("sql VaDataSys: Delete From MAS_StoreType"),
        QStringLiteral("untick clbSys 1"),
        QStringLiteral("pause 500"),
        QStringLiteral("sql VaDataSys: Delete From MAS_FileAccess"),
        QStringLiteral("pause 500"),
        QStringLiteral("sql VaDataSys: Delete From MAS_FileType1"),
        QStringLiteral("pause 500"),
        QStringLiteral("sql VaDataSys: Delete From MAS_FileType2"),
        QStringLiteral("pause 500"),
    };
    ASSERT_EQ(events.size(), expected.size() + 2) << qPrintable(join(events));
    EXPECT_EQ(join(events.mid(0, expected.size())), join(expected));
    EXPECT_EQ(events[expected.size()], QStringLiteral("enabled 5"));
    EXPECT_TRUE(events.last().startsWith(QStringLiteral("message Error|Varnel POS Data Initiation|")));
    EXPECT_EQ(form->Label2->text(), QStringLiteral("Store Type"));
    // The box runs with the System page in front, so a failure there leaves that page showing.
    EXPECT_EQ(form->PageControl1->activePage(), form->TabSheet1);
    EXPECT_TRUE(form->clbApp->checked(0));
    EXPECT_EQ(inst->rowCount(Page::System, QStringLiteral("MAS_FileType3")), Installation::rowsPerTable);
    EXPECT_EQ(inst->rowCount(Page::Application, QStringLiteral("MAS_WSClass")), Installation::rowsPerTable);
}

TEST_F(ClearingRun, AmpersandCaptionInTheStatusLabel)
{
    tick(Page::Application, 15); // "Attribute & Size"
    std::optional<QImage> shown;
    Recorder rec;
    RunWatcher watcher(form.get(), rec);
    // Set after the watcher is built, because this replaces the watcher's own callback. The
    // picture has to be taken while the box is up, as the label is emptied afterwards.
    rec.onMessage = [&](const platform::Message &) { shown = form->Label2->grab().toImage(); };
    form->BitBtn1->click();
    ASSERT_TRUE(shown.has_value());
    EXPECT_TRUE(rec.events.contains(QStringLiteral("status Attribute & Size")));
    EXPECT_EQ(form->clbApp->item(15)->text(), QStringLiteral("Attribute & Size"));
    // The label draws the "&" as an accelerator prefix, not as a character.
    platform::AccelLabel literal;
    // Same font and size as the status label, so that a difference between the pictures does not
    // come from these. "&&" draws one "&" character.
    literal.setFont(form->Label2->font());
    literal.resize(form->Label2->size());
    literal.setText(QStringLiteral("Attribute && Size"));
    EXPECT_NE(literal.grab().toImage(), *shown);
}

TEST_F(ClearingRun, WithoutTheDataModuleNothingRuns)
{
    platform::CloseAction action;
    form->FormClose(action); // frees the module, as a failed start-up leaves it
    ::frmData = form.get();
    // The group is ticked, so it is the missing connection and not an empty selection that is
    // reported.
    tick(Page::System, 0);
    Recorder rec;
    form->BitBtn1->click();
    // One message and no pause: the run is refused before its first statement. The button stays
    // enabled and the tick remains, unlike after a failed statement.
    ASSERT_EQ(rec.messages().size(), 1);
    EXPECT_TRUE(rec.messages()[0].startsWith(QStringLiteral("message Error|Error|The databases are not connected")));
    EXPECT_EQ(rec.pauses(), 0);
    EXPECT_TRUE(form->BitBtn1->isEnabled());
    EXPECT_TRUE(form->clbSys->checked(0));
    EXPECT_EQ(inst->rowCount(Page::System, QStringLiteral("MAS_Region")), Installation::rowsPerTable);
}

// One full run on the Firebird server, each database through its own login:
// every login may touch its own database only, so a statement on the wrong
// connection would fail.
TEST_F(ClearingRun, FullRunOnTheFirebirdServer)
{
    QString why;
    const auto server = FirebirdServer::find(&why);
    REQUIRE_OR_SKIP(server.has_value(), why);
    // The form is closed before the databases are changed and opened again afterwards, so that its
    // connections go to the server.
    TearDown();
    inst->useFirebird(*server, {{Page::System, QStringLiteral("SYSUSR")},
                               {Page::Application, QStringLiteral("APPUSR")},
                               {Page::Stock, QStringLiteral("STKUSR")}});
    open();
    // At least one group from each database and the box as well, so that all four connections
    // carry a statement.
    tick(Page::System, 5);
    tick(Page::Application, 17);
    tick(Page::Application, 23);
    tick(Page::Stock, 10);
    tick(Page::History, 1);
    form->CheckBox1->setChecked(true);
    const QStringList events = pressOk();
    EXPECT_EQ(events.filter(QRegularExpression(QStringLiteral("^message "))), QStringList{completed})
        << qPrintable(join(events));
    expectEmptied({{Page::System, {5}}, {Page::Application, {17, 23}}, {Page::Stock, {10}}, {Page::History, {1}}},
                  true);
}

// Another connection that has deleted one row of a table and not committed;
// it rolls back when destroyed (or released).
class UncommittedDelete
{
public:
    UncommittedDelete(const Installation &inst, const std::optional<FirebirdServer> &server, Page page,
                      const QString &table, int id)
        : m_name(QUuid::createUuid().toString())
        , m_firebird(server.has_value())
    {
        // The name is a fresh UUID, so this connection cannot replace the program's or that of
        // another holder.
        QSqlDatabase db = QSqlDatabase::addDatabase(m_firebird ? QStringLiteral("QIBASE") : QStringLiteral("QSQLITE"), m_name);
        if (m_firebird) {
            db.setDatabaseName(server->url(inst.databaseFile(page)));
            db.setUserName(QStringLiteral("SYSDBA"));
            db.setPassword(server->passwords.value(QStringLiteral("SYSDBA")));
        } else {
            db.setDatabaseName(inst.databaseFile(page));
        }
        // Non-fatal failures are used because an ASSERT cannot stand in a constructor. The
        // connection stays registered, and release() removes it.
        if (!db.open()) {
            ADD_FAILURE() << qPrintable(db.lastError().text());
            return;
        }
        // On Firebird the driver begins the transaction. On SQLite the BEGIN is sent as a
        // statement, so release() ends it with a statement too.
        QSqlQuery q(db);
        // SQLite: the write lock is taken at once, as by a writer between its
        // first change and its commit.
        if (m_firebird ? !db.transaction() : !q.exec(QStringLiteral("BEGIN IMMEDIATE")))
            ADD_FAILURE() << "cannot begin: " << qPrintable(db.lastError().text() + q.lastError().text());
        // Exactly one row must be hit: a delete that finds no row would hold no lock on it, and
        // the test would prove nothing.
        if (!q.exec(QStringLiteral("DELETE FROM %1 WHERE ID = %2").arg(table).arg(id)) || q.numRowsAffected() != 1)
            ADD_FAILURE() << "cannot delete: " << qPrintable(q.lastError().text());
    }
    ~UncommittedDelete() { release(); }

    // Can be called early to let the lock go; the emptied name makes the later call from the
    // destructor do nothing.
    void release()
    {
        if (m_name.isEmpty())
            return;
        {
            // The second argument keeps Qt from opening the connection again if it never opened.
            // The inner block ends this handle before removeDatabase, which needs a connection no
            // longer in use.
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            if (m_firebird)
                db.rollback();
            else
                QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
        m_name.clear();
    }

private:
    QString m_name;
    bool m_firebird;
};

struct LockCase
{
    const char *name;
    bool firebird;
    // "0" is not the same as nullptr: it writes a line with the value 0, while nullptr leaves the
    // default in force.
    const char *lockTimeout; // nullptr: no LOCK TIMEOUT line
    // The failing statement's time in the database, in seconds, with room
    // for a loaded machine above the bound. Firebird counts its lock timeout
    // in whole seconds of the clock, so its wait ends somewhere in the last
    // second before the bound.
    double atLeast;
    double atMost;
    const char *message;
};

// Found by GoogleTest through the argument's type, so reports show the case's name instead of its
// bytes.
void PrintTo(const LockCase &c, std::ostream *os)
{
    *os << c.name;
}

// The SQLite bounds lie 0.05 s under the set time. Two seconds on Firebird may end after little
// more than one, hence 1. Without a line in the settings the wait is ten seconds.
const LockCase lockCases[] = {
    {"SQLiteOneSecond", false, "1", 0.95, 6, "database is locked"},
    {"SQLiteNoWait", false, "0", 0, 3, "database is locked"},
    {"SQLiteTenSecondsByDefault", false, nullptr, 9.95, 16, "database is locked"},
    {"FirebirdTwoSeconds", true, "2", 1, 7, "update conflicts with concurrent update"},
    {"FirebirdNoWait", true, "0", 0, 3, "update conflicts with concurrent update"},
};

class LockHeldElsewhere : public ClearingRun, public ::testing::WithParamInterface<LockCase>
{
};

// The run's first statement on a table whose row another connection has
// deleted without committing fails once the bound has passed, as any failing
// statement does: its pause, the error box with the database's message, the
// group left ticked, nothing after it run.
TEST_P(LockHeldElsewhere, TheStatementFailsAfterTheBoundAndTheRunStops)
{
    const LockCase &c = GetParam();
    std::optional<FirebirdServer> server;
    // Closed first, because the server and the lock timeout must be in place before open() makes
    // the connections.
    TearDown();
    if (c.firebird) {
        QString why;
        server = FirebirdServer::find(&why);
        REQUIRE_OR_SKIP(server.has_value(), why);
        inst->useFirebird(*server);
    }
    // Each section of the default text that ends in a blank line gets the setting just before it:
    // "\n\n" becomes "\nLOCK TIMEOUT = 2\n\n".
    if (c.lockTimeout)
        inst->writeAliases(inst->defaultAliases().replace(
            QLatin1String("\n\n"), QStringLiteral("\nLOCK TIMEOUT = %1\n\n").arg(QLatin1String(c.lockTimeout))));
    open();
    tick(Page::System, 0);
    tick(Page::Application, 2); // "User": MAS_User, MAS_User_Link
    // The holder below is made after open(), so the lock is met by the run and not by the opening
    // of the connections.
    tick(Page::Stock, 2);
    // The last row: on Firebird the statement has deleted the rows before it
    // when it meets the lock.
    UncommittedDelete holder(*inst, server, Page::Application, QStringLiteral("MAS_User"), Installation::rowsPerTable);

    const QStringList events = pressOk();
    // The time of the last statement on this query alone. The run's pauses and the statements on
    // other databases are not in it.
    const double seconds = dmData->qryApp.lastExecNanoseconds() / 1e9;
    EXPECT_GE(seconds, c.atLeast);
    EXPECT_LE(seconds, c.atMost);
    const qsizetype at = events.indexOf(QStringLiteral("status User"));
    ASSERT_GE(at, 0) << qPrintable(join(events));
    const QStringList after = events.mid(at + 1);
    // Gauge, statement, pause, enabled buttons and error box. The gauge stands at 50 because this
    // is the second of four statements.
    ASSERT_EQ(after.size(), 5) << qPrintable(join(events));
    EXPECT_EQ(join(after.mid(0, 4)), join({QStringLiteral("gauge 50"), statementsOf(Page::Application, 2)[0],
                                           QStringLiteral("pause 500"), QStringLiteral("enabled 5")}));
    EXPECT_TRUE(after[4].startsWith(QStringLiteral("message Error|Varnel POS Data Initiation|"))) << qPrintable(after[4]);
    EXPECT_TRUE(after[4].contains(QLatin1String(c.message))) << qPrintable(after[4]);
    // Puts the database's wording into the test report.
    RecordProperty("message", after[4].toStdString());

    EXPECT_TRUE(form->clbApp->checked(2));
    EXPECT_FALSE(form->clbSys->checked(0));
    EXPECT_TRUE(form->clbStk->checked(2));
    EXPECT_EQ(form->Label2->text(), QStringLiteral("User"));
    for (auto *b : {form->BitBtn1, form->BitBtn2, form->BitBtn3, form->BitBtn4, form->BitBtn6})
        EXPECT_FALSE(b->isEnabled()) << qPrintable(b->objectName());

    // The holder's row comes back first. After that a table of 3 rows shows that the failed
    // statement kept none of its deletes; had the two rows before the lock stayed deleted, 1 would
    // be left.
    holder.release();
    // The failed statement changed nothing, later ones did not run, the one
    // before it did.
    EXPECT_EQ(inst->rowCount(Page::Application, QStringLiteral("MAS_User")), Installation::rowsPerTable);
    EXPECT_EQ(inst->rowCount(Page::Application, QStringLiteral("MAS_User_Link")), Installation::rowsPerTable);
    EXPECT_EQ(inst->rowCount(Page::Stock, QStringLiteral("STK_Movement_LMth")), Installation::rowsPerTable);
    EXPECT_EQ(inst->rowCount(Page::System, QStringLiteral("MAS_Region")), 0);
    if (c.firebird) {
        // The failed statement's transaction was ended at once: the only
        // transaction of the connection is the one of this count.
        QSqlQuery q(dmData->dbApp.handle());
        // Asked on the program's own connection, since CURRENT_CONNECTION limits the count to it.
        // A transaction left open by the failed statement would make the result 2.
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM MON$TRANSACTIONS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION"))
                    && q.next())
            << qPrintable(q.lastError().text());
        EXPECT_EQ(q.value(0).toInt(), 1);
    }
    // The connection goes on working: the same statement now goes through.
    dmData->qryApp.SQL.clear();
    dmData->qryApp.SQL.add(QStringLiteral("Delete From MAS_User"));
    EXPECT_NO_THROW(dmData->qryApp.execSQL());
    // All three rows go, including the one that was locked.
    EXPECT_EQ(dmData->qryApp.rowsAffected(), Installation::rowsPerTable);
    // Counted outside the program's connection, so 0 shows that the delete was committed.
    EXPECT_EQ(inst->rowCount(Page::Application, QStringLiteral("MAS_User")), 0);
}

// The case's name becomes part of the test's name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, LockHeldElsewhere, ::testing::ValuesIn(lockCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
