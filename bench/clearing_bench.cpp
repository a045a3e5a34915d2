// Times a full clearing run (every group and the box, with the real 500 ms
// pause) on the installation that VARNEL_POS_CONFIG points at, and prints per
// database: statements, rows deleted, wall time, time inside the database,
// pause time, and the run's own overhead per statement.
//
//   clearing_bench [--no-pause]
//
// bench/run.sh prepares the installations (SQLite and Firebird) and runs it.

#include "dm_Data.h"
#include "frm_Data.h"
#include "uni_TableGroups.h"

#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/system.h"

#include <QApplication>
#include <QElapsedTimer>

#include <array>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

struct Figures
{
    int statements = 0;
    long long rows = 0;
    qint64 databaseNs = 0;
    qint64 pauseNs = 0;
    qint64 wallNs = 0;
};

double ms(qint64 ns)
{
    return static_cast<double>(ns) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool realPause = !app.arguments().contains(QStringLiteral("--no-pause"));
    platform::Application::initialize();
    platform::Application::setTitle(QStringLiteral("Varnel POS Data Initiation"));

    bool failed = false;
    platform::setMessageSink([&](const platform::Message &m) {
        if (m.kind == platform::MessageKind::Error)
            failed = true;
        std::fprintf(stderr, "[%s] %s\n", qPrintable(m.caption), qPrintable(m.text));
    });

    TfrmData form;
    if (!dmData)
        return 1;
    form.ShowClearingControls();
    form.show();
    for (auto *list : {form.clbSys, form.clbApp, form.clbStk, form.clbHis})
        for (int i = 0; i < list->count(); ++i)
            list->setChecked(i, true);
    form.CheckBox1->setChecked(true);
    form.PageControl1->setCurrentIndex(0);

    std::array<Figures, 4> figures{};
    const std::array<platform::Query *, 4> queries{&dmData->qrySys, &dmData->qryApp, &dmData->qryStk, &dmData->qryHis};
    QElapsedTimer wall;
    qint64 pageStart = 0;
    int current = 0;
    // The run brings each database's page to the front before its statements.
    QObject::connect(form.PageControl1, &QTabWidget::currentChanged, [&](int page) {
        figures[current].wallNs += wall.nsecsElapsed() - pageStart;
        pageStart = wall.nsecsElapsed();
        current = page;
    });

    // Every statement is followed by exactly one pause: sample there.
    platform::setPauseHandler([&](int milliseconds) {
        const int page = form.PageControl1->currentIndex();
        Figures &f = figures[page];
        ++f.statements;
        f.rows += std::max(0, queries[page]->rowsAffected());
        f.databaseNs += queries[page]->lastExecNanoseconds();
        QElapsedTimer paused;
        paused.start();
        if (realPause)
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        f.pauseNs += paused.nsecsElapsed();
    });

    wall.start();
    form.BitBtn1->click();
    figures[current].wallNs += wall.nsecsElapsed() - pageStart;

    std::printf("%-10s %10s %12s %12s %12s %12s %16s\n", "database", "statements", "rows", "wall ms", "database ms",
                "pause ms", "overhead/stmt ms");
    Figures total;
    for (size_t p = 0; p < figures.size(); ++p) {
        const Figures &f = figures[p];
        total.statements += f.statements;
        total.rows += f.rows;
        total.databaseNs += f.databaseNs;
        total.pauseNs += f.pauseNs;
        total.wallNs += f.wallNs;
        const double overhead = f.statements ? ms(f.wallNs - f.databaseNs - f.pauseNs) / f.statements : 0.0;
        std::printf("%-10s %10d %12lld %12.1f %12.1f %12.1f %16.3f\n", qPrintable(databasePages()[p].databaseName),
                    f.statements, f.rows, ms(f.wallNs), ms(f.databaseNs), ms(f.pauseNs), overhead);
    }
    std::printf("%-10s %10d %12lld %12.1f %12.1f %12.1f %16.3f\n", "total", total.statements, total.rows,
                ms(total.wallNs), ms(total.databaseNs), ms(total.pauseNs),
                total.statements ? ms(total.wallNs - total.databaseNs - total.pauseNs) / total.statements : 0.0);
    platform::CloseAction action;
    form.FormClose(action);
    return failed ? 1 : 0;
}
