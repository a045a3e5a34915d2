// The main form: the four database pages with their table groups, the
// clearing run, and the single-instance guard of the program.
#pragma once

#include "platform/forms.h"
#include "platform/guard.h"

#include "ui_frm_Data.h"

#include <array>
#include <functional>

namespace platform {
class Query;
}

class TfrmData : public platform::Form, public Ui::frmData
{
    Q_OBJECT

public:
    explicit TfrmData(QWidget *owner = nullptr);
    ~TfrmData() override;

    // Handlers; each takes the sender and ignores it. They may throw: when
    // called through the form, errors go to the default exception handling.
    void FormCreate();
    void FormShow();
    void FormClose(platform::CloseAction &Action);
    void FormDestroy();
    void BitBtn1Click(QObject *Sender); // OK: the clearing run
    void BitBtn2Click(QObject *Sender); // Cancel
    void BitBtn3Click(QObject *Sender); // Select All
    void BitBtn4Click(QObject *Sender); // Clear All
    void BitBtn5Click(QObject *Sender); // GDB Files
    void BitBtn6Click(QObject *Sender); // Password

    // Unlocks the form: shows the clearing controls, system page in front.
    void ShowClearingControls();

private:
    struct PageBinding
    {
        QWidget *sheet;
        platform::CheckListBox *list;
    };
    std::array<PageBinding, 4> pages() const;
    platform::Query *queryOf(int page) const;
    void runGroup(platform::CheckListBox *list, int index, const QStringList &tables, platform::Query *query);
    // Runs the delete statement of one table, then the pause after it;
    // beforePause runs first, whether or not the statement succeeded, and a
    // failure goes on once the pause is over.
    static void runStatement(platform::Query *query, const QString &table,
                             const std::function<void()> &beforePause = {});
    void setRunButtonsEnabled(bool enabled);
    void setAllTicks(bool on);

    int GaugeTotal = 0;
    int GaugeStep = 0;
};

// The gauge's percentage: step * 100 / total, rounded to nearest with exact
// halves to the even neighbour, in whole numbers.
int gaugePercent(int step, int total);

// The server label's text from the DATABASE section of Register.ini.
QString serverLabelText(const QString &databaseSet, const QString &databaseServer);

// The application directory: the executable's directory without its trailing
// separator ("" for an executable in the root directory).
QString applicationDirectoryOf(const QString &exePath);

extern TfrmData *frmData;
// The single-instance guard's hold on the name, for the whole run.
extern platform::InstanceLock MutexHandle;
extern QString AppDir;
extern QString DatabaseSet;
extern QString DatabaseServer;

// Single-instance guard: returns the named lock (holding nothing when no
// lock can be made), or ends the process (exit code 0) after "Program
// Already Running !" when another instance holds the name.
platform::InstanceLock CheckProgramRunning(const QString &name);

// Start-up and shut-down code of this module: take and release the guard.
void frm_Data_Initialization();
void frm_Data_Finalization();

inline const QString programMutexName = QStringLiteral("VARNEL_POS_DATA_INITIATION");
// The private directory of the lock, where the session has no runtime
// directory: varnel-pos-<uid> in the temporary directory.
inline const QString programLockDirectoryPrefix = QStringLiteral("varnel-pos");
