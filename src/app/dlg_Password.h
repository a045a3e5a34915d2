// "Data Clear Control": asks for the clearing password.
#pragma once

#include "platform/forms.h"

#include "ui_dlg_Password.h"

class TdlgPassword : public platform::Form, public Ui::dlgPassword
{
    Q_OBJECT

public:
    explicit TdlgPassword(QWidget *owner = nullptr);

    void OKBtnClick(QObject *Sender);
    void CancelBtnClick(QObject *Sender);
    void FormClose(platform::CloseAction &Action);
};

extern TdlgPassword *dlgPassword;
