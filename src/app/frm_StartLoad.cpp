#include "frm_StartLoad.h"

#include "platform/application.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWindow>

TfrmStartLoad *frmStartLoad = nullptr;

TfrmStartLoad::TfrmStartLoad(QWidget *owner)
    : Form(owner)
{
    setupUi(this);
    // A caption and no title-bar buttons: the operator cannot close it.
    setFixedFrame(Border::SingleNoIcons, QSize(205, 46));
    Label2->setFont(platform::formFont(16, true));
    formCreated();
}

void TfrmStartLoad::paintNow()
{
    // The window system maps the window asynchronously; wait (briefly) for it
    // to be exposed, handling no input, then paint everything synchronously.
    QElapsedTimer waited;
    waited.start();
    while (windowHandle() && !windowHandle()->isExposed() && waited.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    Image1->repaint();
    repaint();
}
