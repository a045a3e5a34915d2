// "GDB Files": the database file behind each alias.
#pragma once

#include "platform/forms.h"

#include "ui_dlg_GDBFiles.h"

class TdlgGDBFiles : public platform::Form, public Ui::dlgGDBFiles
{
    Q_OBJECT

public:
    explicit TdlgGDBFiles(QWidget *owner = nullptr);

    void FormShow();
    void FormClose(platform::CloseAction &Action);
    void BitBtn1Click(QObject *Sender);

    // The aliases in the order the list shows them.
    static const QStringList &listedAliases();

private:
    void LoadGDBFiles();
};

extern TdlgGDBFiles *dlgGDBFiles;
