/*
 * Deletes the rows of every table in the ticked groups of four databases, one statement per table
 * with a pause after each, while a gauge follows the progress. Creation opens the data module and
 * reads Register.ini; showing the form reads Setup.ini, which can unlock the clearing controls
 * without the password dialog. A run goes from BitBtn1Click through runGroup to runStatement. A
 * page's position is also its index into databasePages() and the queries, so these orders must
 * agree. The single-instance guard and the program's shared settings are kept here too.
 */
#include "frm_Data.h"

#include "dlg_GDBFiles.h"
#include "dlg_Password.h"
#include "dm_Data.h"
#include "uni_TableGroups.h"

#include "platform/binding.h"
#include "platform/dialogs.h"
#include "platform/password.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/system.h"


#include <cstdlib>
#include <memory>

TfrmData *frmData = nullptr;
platform::InstanceLock MutexHandle;
QString AppDir;
QString DatabaseSet;
QString DatabaseServer;

namespace {

// Set once the creation handler has taken the application directory; after a
// failed creation the show handler finds the directory itself.
bool appDirKnown = false;

// The callers have no return after this call: they rely on platform::abort to leave the click
// handler.
void noSelection()
{
    platform::messageDlg(QStringLiteral("No Selection !\r\nPlease tick at least one from the list."),
                         platform::MessageKind::Error);
    platform::abort();
}

// A termination signal stops the run between statements: the statement in
// progress has completed or failed, and no further one starts. The run ends
// silently; the pending signal then closes the main form.
void stopIfRequested()
{
    if (platform::StopSignals::requested())
        platform::abort();
}

// The wait after every statement (cut short by a termination signal).
void pauseAfterStatement()
{
    // The signal is tested after the wait, so one that arrives during the pause stops the run
    // before the next statement.
    platform::pause(500);
    stopIfRequested();
}

} // namespace

platform::InstanceLock CheckProgramRunning(const QString &name)
{
    platform::InstanceLock lock = platform::InstanceLock::acquire(name, programLockDirectoryPrefix);
    if (lock.status() == platform::InstanceLock::Status::HeldElsewhere) {
        // The hold on the name lasts while the message shows, and on until
        // the process has ended: exit() does not destroy this lock.
        platform::messageDlg(QStringLiteral("Program Already Running !"), platform::MessageKind::Error);
        std::exit(0);
    }
    return lock;
}

void frm_Data_Initialization()
{
    MutexHandle = CheckProgramRunning(programMutexName);
}

void frm_Data_Finalization()
{
    MutexHandle.release();
}

int gaugePercent(int step, int total)
{
    // A total of zero or less gives 0, which also keeps the division below valid.
    if (total <= 0)
        return 0;
    // Widened before multiplying, so a large step cannot overflow int.
    const long long scaled = static_cast<long long>(step) * 100;
    long long q = scaled / total;
    // Comparing twice the remainder with the total finds the half without floating point. Step 1
    // of 8: 100 / 8 is 12, remainder 4, an exact half, and 12 is even, so it stays 12. Step 3 of
    // 8: 300 / 8 is 37, remainder 4, and 37 is odd, so it becomes 38.
    const long long twiceRemainder = (scaled % total) * 2;
    if (twiceRemainder > total || (twiceRemainder == total && (q % 2) != 0))
        ++q;
    return static_cast<int>(q);
}

QString serverLabelText(const QString &databaseSet, const QString &databaseServer)
{
    // Only the exact text "LOCAL" counts as local, and below only "C" as the office set. Anything
    // else, including the empty text of a missing key, reads as remote and training.
    const QString server = databaseServer == QLatin1String("LOCAL") ? QStringLiteral(" [ Local Server ]  ")
                                                                     : QStringLiteral(" [ Remote Server ]  ");
    const QString set = databaseSet == QLatin1String("C") ? QStringLiteral("Varnel Office GDB ")
                                                          : QStringLiteral("Training GDB ");
    return server + set;
}

QString applicationDirectoryOf(const QString &exePath)
{
    // "/opt/pos/clear" gives "/opt/pos". "/clear" gives "", and appending "/Setup.ini" to that
    // still makes a valid path in the root directory.
    const qsizetype slash = exePath.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : exePath.left(slash);
}

TfrmData::TfrmData(QWidget *owner)
    : Form(owner)
{
    ::frmData = this;
    setupUi(this);
    // The caption carries the program's version, which the build sets.
    setWindowTitle(windowTitle() + QStringLiteral(" v" PROGRAM_VERSION));
    setFixedFrame(Border::Single, QSize(576, 371));
    CoolMenuLabel1->setFont(platform::formFont(11, true));
    edtDatabase->setFont(platform::formFont(13, true));
    // Black caption while usable; greyed by the style, as every button's, while disabled.
    QPalette black = BitBtn6->palette();
    black.setColor(QPalette::Active, QPalette::ButtonText, Qt::black);
    black.setColor(QPalette::Inactive, QPalette::ButtonText, Qt::black);
    BitBtn6->setPalette(black);

    // Each list takes its captions from the page at the same tab index, in group order. The run
    // later uses the row number as the group index, so rows must not be sorted or filtered.
    for (const auto &[sheet, list] : pages()) {
        const auto index = static_cast<size_t>(PageControl1->indexOf(sheet));
        QStringList captions;
        for (const auto &group : databasePages()[index].groups)
            captions.append(group.caption);
        list->setItemsFromCaptions(captions);
    }

    bindClick(BitBtn1, this, &TfrmData::BitBtn1Click);
    bindClick(BitBtn2, this, &TfrmData::BitBtn2Click);
    bindClick(BitBtn3, this, &TfrmData::BitBtn3Click);
    bindClick(BitBtn4, this, &TfrmData::BitBtn4Click);
    bindClick(BitBtn5, this, &TfrmData::BitBtn5Click);
    bindClick(BitBtn6, this, &TfrmData::BitBtn6Click);
    onCreate = [this] { FormCreate(); };
    onShow = [this] { FormShow(); };
    onClose = [this](platform::CloseAction &action) { FormClose(action); };

    formCreated();
}

TfrmData::~TfrmData()
{
    platform::guarded([this] { FormDestroy(); });
    // FormClose may have cleared the global already, or a newer form may have taken it, so it is
    // reset only while it still points here.
    if (::frmData == this)
        ::frmData = nullptr;
}

std::array<TfrmData::PageBinding, 4> TfrmData::pages() const
{
    // The order is system, application, stock, history, the same as in queryOf; change both
    // together.
    return {{{TabSheet1, clbSys}, {TabSheet2, clbApp}, {TabSheet3, clbStk}, {TabSheet4, clbHis}}};
}

platform::Query *TfrmData::queryOf(int page) const
{
    // Takes addresses inside the data module, so dmData must exist; BitBtn1Click tests it before
    // the first call.
    const std::array<platform::Query *, 4> queries{&dmData->qrySys, &dmData->qryApp, &dmData->qryStk, &dmData->qryHis};
    return queries[static_cast<size_t>(page)];
}

void TfrmData::FormCreate()
{
    appDirKnown = false;
    // If the module's constructor throws, the assignment does not happen and the rest of this
    // handler is skipped: the date formats, AppDir and the server label stay as they were.
    dmData = new TdmData();

    auto &formats = platform::formatSettings();
    formats.shortDateFormat = QStringLiteral("DD/MM/YYYY");
    formats.dateSeparator = QStringLiteral("/");
    formats.shortTimeFormat = QStringLiteral("hh:mm:ss:tt");
    formats.timeSeparator = QStringLiteral(":");

    AppDir = applicationDirectoryOf(platform::exeName());
    appDirKnown = true;

    {
        const auto RegisterIni = std::make_unique<platform::IniFile>(AppDir + QStringLiteral("/Register.ini"));
        DatabaseSet = RegisterIni->readString(QStringLiteral("DATABASE"), QStringLiteral("DEFAULT"), QString());
        DatabaseServer = RegisterIni->readString(QStringLiteral("DATABASE"), QStringLiteral("DATABASE_SERVER"), QString());
    }

    edtDatabase->setText(serverLabelText(DatabaseSet, DatabaseServer));
    PageControl1->setActivePage(TabSheet1);
}

void TfrmData::FormShow()
{
    const QString dir = appDirKnown ? AppDir : applicationDirectoryOf(platform::exeName());
    {
        const auto SetupIni = std::make_unique<platform::IniFile>(dir + QStringLiteral("/Setup.ini"));
        // A missing key reads as "T" and leaves the controls as they are. Only "F", in either
        // case, shows them at once.
        const QString show = platform::upperCaseAscii(
            SetupIni->readString(QStringLiteral("GENERAL"), QStringLiteral("SHOW_PASSWORD"), QStringLiteral("T")));
        if (show == QLatin1String("F"))
            ShowClearingControls();
    }
    BitBtn6->setFocus();
}

void TfrmData::FormClose(platform::CloseAction &Action)
{
    // Deleting the module closes its connections. When start-up failed the pointer is null and the
    // delete does nothing.
    delete dmData;
    Action = platform::CloseAction::Free;
    dmData = nullptr;
    ::frmData = nullptr;
}

void TfrmData::FormDestroy()
{
}

void TfrmData::ShowClearingControls()
{
    PageControl2->setActivePage(TabSheet5);
    PageControl1->setActivePage(TabSheet1);
    // BitBtn1Click refuses to run while this control is hidden, so this line is what makes a run
    // possible.
    PageControl1->setVisible(true);
    CheckBox1->setVisible(true);
    BitBtn1->setVisible(true);
    BitBtn3->setVisible(true);
    BitBtn4->setVisible(true);
    Panel3->setVisible(true);
}

void TfrmData::setAllTicks(bool on)
{
    // Only the list on the front page changes; the other three keep their ticks, and so does
    // CheckBox1.
    QWidget *front = PageControl1->activePage();
    for (const auto &[sheet, list] : pages()) {
        if (front != sheet)
            continue;
        const int count = list->count();
        for (int i = 0; i < count; ++i)
            list->setChecked(i, on);
        return;
    }
}

void TfrmData::BitBtn3Click(QObject *)
{
    setAllTicks(true);
}

void TfrmData::BitBtn4Click(QObject *)
{
    setAllTicks(false);
}

void TfrmData::BitBtn2Click(QObject *)
{
    closeForm();
}

void TfrmData::setRunButtonsEnabled(bool enabled)
{
    for (QPushButton *button : {BitBtn1, BitBtn2, BitBtn3, BitBtn4, BitBtn6})
        button->setEnabled(enabled);
}

void TfrmData::runStatement(platform::Query *query, const QString &table, const std::function<void()> &beforePause)
{
    const auto cleanUp = [&] {
        if (beforePause)
            beforePause();
        pauseAfterStatement();
    };
    try {
        query->SQL.clear();
        query->SQL.add(deleteStatement(table));
        query->execSQL();
    } catch (...) {
        cleanUp();
        // Neither runGroup nor BitBtn1Click catches this, so the first failing table ends the
        // whole run.
        throw;
    }
    cleanUp();
}

void TfrmData::runGroup(platform::CheckListBox *list, int index, const QStringList &tables, platform::Query *query)
{
    Label2->setText(list->item(index)->text());
    Label2->repaintNow();
    for (qsizetype t = 0; t < tables.size(); ++t) {
        // Counted before the statement, so the gauge shows the table being worked on. With three
        // tables in total it reads 33, 67 and 100, reaching 100 while the last one still runs.
        ++GaugeStep;
        Gauge1->setValue(gaugePercent(GaugeStep, GaugeTotal));
        // The tick goes with the group's last table, before its pause and even if that statement
        // fails. A failure at an earlier table leaves the group ticked.
        if (t == tables.size() - 1)
            runStatement(query, tables[t], [&] { list->setChecked(index, false); });
        else
            runStatement(query, tables[t]);
    }
}

void TfrmData::BitBtn1Click(QObject *)
{
    Gauge1->setValue(0);
    if (PageControl1->isHidden())
        noSelection();

    const auto bound = pages();
    // Counts the tables of the ticked groups before anything is deleted, since the gauge needs the
    // total from the first step. Groups of 2 and 3 tables give 5, so each statement moves it by
    // 20.
    GaugeTotal = 0;
    for (size_t p = 0; p < bound.size(); ++p)
        for (int i = 0; i < bound[p].list->count(); ++i)
            if (bound[p].list->checked(i))
                GaugeTotal += static_cast<int>(databasePages()[p].groups[i].tables.size());
    GaugeStep = 0;
    // CheckBox1 is not part of the total, so ticking it alone is refused here as well.
    if (GaugeTotal == 0)
        noSelection();

    // Without the data module (its connections failed at start-up) there is
    // nothing to run the statements on.
    if (!dmData) {
        platform::messageDlg(QStringLiteral("The databases are not connected, so no data can be cleared.\r\n"
                                            "Check the database settings and start the program again."),
                             platform::MessageKind::Error);
        platform::abort();
    }

    // Tested before the buttons are disabled and the first statement runs; later tests follow each
    // pause.
    stopIfRequested();
    setRunButtonsEnabled(false);
    for (size_t p = 0; p < bound.size(); ++p) {
        const auto &[sheet, list] = bound[p];
        platform::Query *query = queryOf(static_cast<int>(p));
        // Each page comes to the front in its turn, even when none of its groups is ticked.
        PageControl1->setActivePage(sheet);
        for (int i = 0; i < list->count(); ++i)
            if (list->checked(i))
                runGroup(list, i, databasePages()[p].groups[i].tables, query);
        // These extra tables run after the system groups, on the same query. They bypass runGroup,
        // so the gauge does not move for them.
        if (databasePages()[p].id == DatabasePageId::System && CheckBox1->isChecked()) {
            for (const QString &table : fileAccessTables())
                runStatement(query, table);
        }
        query->close();
    }
    Label2->repaintNow();
    setRunButtonsEnabled(true);
    // Reached only when every statement succeeded and no stop was requested, since either one
    // leaves the handler earlier.
    platform::messageDlg(QStringLiteral("Data Clear Completed."), platform::MessageKind::Information);
    Label2->setText(QString());
    Label2->repaintNow();
}

void TfrmData::BitBtn5Click(QObject *)
{
    dlgGDBFiles = new TdlgGDBFiles(nullptr);
    dlgGDBFiles->showModal();
}

void TfrmData::BitBtn6Click(QObject *)
{
    dlgPassword = new TdlgPassword(nullptr);
    // The dialog frees itself on closing and clears its global, so the outcome is taken from
    // showModal and the pointer is not used afterwards.
    if (dlgPassword->showModal() == platform::mrOk)
        ShowClearingControls();
}
