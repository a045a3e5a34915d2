// The "Please Wait..." splash shown while the databases open.
#pragma once

#include "platform/forms.h"

#include "ui_frm_StartLoad.h"

class TfrmStartLoad : public platform::Form, public Ui::frmStartLoad
{
    Q_OBJECT

public:
    explicit TfrmStartLoad(QWidget *owner = nullptr);

    // Puts the whole window on the screen at once, without the message loop.
    void paintNow();
};

extern TfrmStartLoad *frmStartLoad;
