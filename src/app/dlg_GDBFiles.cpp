/*
 * Shows each database alias with its server name in a fixed-size dialog. The constructor wires the
 * handlers, each showing rebuilds the rows from the alias settings, and closing asks for the form
 * to be freed. One global pointer refers to the open dialog.
 */
#include "dlg_GDBFiles.h"

#include "uni_Settings.h"

#include "platform/database.h"

#include "platform/application.h"

#include <QHeaderView>

TdlgGDBFiles *dlgGDBFiles = nullptr;

TdlgGDBFiles::TdlgGDBFiles(QWidget *owner)
    : Form(owner)
{
    setupUi(this);
    setFixedFrame(Border::Dialog, QSize(505, 134));
    ListView1->header()->setSectionsMovable(false);
    ListView1->header()->resizeSection(0, 80);
    bindClick(BitBtn1, this, &TdlgGDBFiles::BitBtn1Click);
    onShow = [this] { FormShow(); };
    onClose = [this](platform::CloseAction &action) { FormClose(action); };
    formCreated();
}

const QStringList &TdlgGDBFiles::listedAliases()
{
    static const QStringList aliases{QStringLiteral("VarnApp"), QStringLiteral("VarnHis"), QStringLiteral("VarnStk"),
                                     QStringLiteral("VarnSys")};
    return aliases;
}

void TdlgGDBFiles::FormShow()
{
    LoadGDBFiles();
}

void TdlgGDBFiles::LoadGDBFiles()
{
    platform::Session &session = platform::Session::defaultSession();
    // Set before the loop, because the lookups below go through this shared session and its alias
    // configuration.
    session.setAliasConfiguration(aliasConfiguration());
    ListView1->clear();
    for (const QString &alias : listedAliases()) {
        // SERVER NAME as written after its "=".
        const QString serverName = session.aliasParams(alias).serverNameAsWritten;
        auto *row = new QTreeWidgetItem(ListView1);
        row->setText(0, alias);
        row->setText(1, serverName);
    }
}

void TdlgGDBFiles::BitBtn1Click(QObject *)
{
    closeForm();
}

void TdlgGDBFiles::FormClose(platform::CloseAction &Action)
{
    // The form asks to be freed, so the global is cleared with it instead of being left pointing
    // at a deleted dialog.
    Action = platform::CloseAction::Free;
    ::dlgGDBFiles = nullptr;
}
