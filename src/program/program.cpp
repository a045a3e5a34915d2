#include "program.h"

#include "frm_Data.h"
#include "frm_StartLoad.h"

#include "platform/application.h"
#include "platform/process.h"

int RunProgram()
{
    // Start-up code of the program's modules: the single-instance guard.
    frm_Data_Initialization();

    platform::Application::initialize();
    platform::Application::setTitle(QStringLiteral("Varnel POS Data Initiation"));

    frmStartLoad = new TfrmStartLoad(nullptr);
    frmStartLoad->showForm();
    frmStartLoad->paintNow();

    platform::Application::setMainForm(new TfrmData());

    // From here on SIGTERM, SIGINT and SIGHUP end the program as closing the
    // main form does. Not before the connections are open: the Firebird
    // client library installs handlers of its own when it first attaches.
    const platform::StopSignals stopSignals(platform::Application::closeMainForm);

    delete frmStartLoad;
    frmStartLoad = nullptr;

    platform::Application::run();

    // The application destroys its forms first, then the modules shut down.
    delete platform::Application::mainForm();
    platform::Application::setMainForm(nullptr);
    frm_Data_Finalization();
    return 0;
}
