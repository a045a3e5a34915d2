#include "dlg_Password.h"

#include "uni_ClearingPassword.h"

#include "platform/application.h"


TdlgPassword *dlgPassword = nullptr;

TdlgPassword::TdlgPassword(QWidget *owner)
    : Form(owner)
{
    setupUi(this);
    setFixedFrame(Border::Dialog, QSize(224, 95));
    Label1->setFont(platform::formFont(11, true));
    // One "*" for each character typed.
    Edit1->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    Edit1->setContextMenuPolicy(Qt::NoContextMenu);
    // The entry is first in the tab order, so it has the focus when the
    // dialog opens. Qt's setTabOrder keeps the cycle Edit1, OKBtn, CancelBtn
    // but still starts it at OKBtn, the first button created.
    Edit1->setFocus();
    bindClick(OKBtn, this, &TdlgPassword::OKBtnClick);
    bindClick(CancelBtn, this, &TdlgPassword::CancelBtnClick);
    onClose = [this](platform::CloseAction &action) { FormClose(action); };
    formCreated();
}

void TdlgPassword::OKBtnClick(QObject *)
{
    QString entry = Edit1->text();
    // Setting the text (unlike clear()) also drops the undo history, which
    // would keep what was typed.
    Edit1->setText(QString());
    // A clearing password setting that cannot be used raises its error from
    // the test: the default handling shows it, and the dialog closes as for a
    // wrong entry, unlocking nothing.
    setModalResult(platform::mrCancel);
    if (clearingPasswordMatches(entry))
        setModalResult(platform::mrOk);
}

void TdlgPassword::CancelBtnClick(QObject *)
{
    closeForm();
}

void TdlgPassword::FormClose(platform::CloseAction &Action)
{
    Action = platform::CloseAction::Free;
    ::dlgPassword = nullptr;
}
