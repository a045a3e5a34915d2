// On a real X display with the accessibility bus (tests/support/x11-session.sh):
// what a window manager reads from each window of the program, and what a
// screen reader is told when a painted label's text changes.

#include "dlg_GDBFiles.h"
#include "dlg_Password.h"
#include "frm_Data.h"
#include "frm_StartLoad.h"

#include "installation.h"
#include "painted_labels.h"
#include "program_place.h"
#include "recorder.h"

#include "platform/accellabel.h"
#include "platform/application.h"
#include "platform/coolmenulabel.h"
#include "platform/shadowlabel.h"
#include "platform/system.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// ---- window manager hints -------------------------------------------------

struct WindowHints
{
    QString motif;       // "functions: ...; decorations: ...", decoded
    QSize minimum, maximum;
};

// Lists the names of the set bits in bit order, bit 0 being names[0]: 36 is 4 + 32, bits 2 and 5,
// so with the function names it gives "move close". Bits beyond the list are dropped.
QString bitNames(unsigned value, const QStringList &names)
{
    QStringList set;
    for (int bit = 0; bit < names.size(); ++bit)
        if (value & (1u << bit))
            set << names[bit];
    return set.isEmpty() ? QStringLiteral("none") : set.join(QLatin1Char(' '));
}

// _MOTIF_WM_HINTS as the window manager reads it; a list it is not given
// ("flags" bit clear) means "everything".
QString decodeMotif(const QList<unsigned> &v)
{
    // The fields used are flags, functions and decorations, in that order; later ones are ignored.
    // The values 3, 36, 26 decode to "functions: move close; decorations: border title menu". An
    // absent property gives an empty list and ends here.
    if (v.size() < 3)
        return QStringLiteral("no hints");
    const QString functions = (v[0] & 1u) ? bitNames(v[1], {"all", "resize", "move", "minimize", "maximize", "close"})
                                          : QStringLiteral("unset");
    const QString decorations = (v[0] & 2u)
        ? bitNames(v[2], {"all", "border", "resizeh", "title", "menu", "minimize", "maximize"})
        : QStringLiteral("unset");
    return QStringLiteral("functions: %1; decorations: %2").arg(functions, decorations);
}

// Asks through a separate xprop process, so the answer is what the X server holds, not what Qt
// believes it has set. If xprop fails, the test is marked failed but parsing goes on with whatever
// came.
WindowHints readHints(const QWidget *window)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window->winId()),
                                          QStringLiteral("_MOTIF_WM_HINTS"), QStringLiteral("WM_NORMAL_HINTS")});
    EXPECT_TRUE(xprop.waitForFinished(10000)) << "xprop did not finish";
    const QString out = QString::fromLocal8Bit(xprop.readAllStandardOutput());
    WindowHints hints;
    const auto motif = QRegularExpression(QStringLiteral("_MOTIF_WM_HINTS\\(_MOTIF_WM_HINTS\\) = (.*)")).match(out);
    QList<unsigned> values;
    // The dot in the pattern stops at the line's end, so only this property's fields are split.
    // Base 0 makes toUInt take a 0x prefix; a field it cannot parse counts as 0.
    if (motif.hasMatch())
        for (const QString &field : motif.captured(1).split(QStringLiteral(", ")))
            values << field.trimmed().toUInt(nullptr, 0);
    hints.motif = decodeMotif(values);
    // A hint missing from the output gives an invalid QSize, -1 by -1, which cannot equal an
    // expected size by accident.
    const auto size = [&](const char *which) {
        const auto m = QRegularExpression(QStringLiteral("program specified %1 size: (\\d+) by (\\d+)")
                                              .arg(QLatin1String(which)))
                           .match(out);
        return m.hasMatch() ? QSize(m.captured(1).toInt(), m.captured(2).toInt()) : QSize();
    };
    hints.minimum = size("minimum");
    hints.maximum = size("maximum");
    return hints;
}

struct HintsCase
{
    const char *name;
    std::function<platform::Form *()> make;
    const char *motif;
    QSize size;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be shown as
// raw bytes.
void PrintTo(const HintsCase &c, std::ostream *os)
{
    *os << c.name;
}

// An installation the main form connects to, and the settings files beside a
// stand-in executable.
class X11Session : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running; main() has already waited for the
        // bridge.
        ASSERT_TRUE(QAccessible::isActive()) << "the accessibility bus did not come up";
    }

    Installation installation;
    AppDirectory appDir;
};

class X11Hints : public X11Session, public ::testing::WithParamInterface<HintsCase>
{
};

} // namespace

TEST_P(X11Hints, OfferExactlyTheFramesButtonsAndNoResizing)
{
    const HintsCase &c = GetParam();
    std::unique_ptr<platform::Form> form(c.make());
    if (auto *main = qobject_cast<TfrmData *>(form.get()))
        platform::Application::setMainForm(main);
    form->showForm();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));

    const WindowHints hints = readHints(form.get());
    EXPECT_EQ(hints.motif, QString::fromLatin1(c.motif));
    // Equal minimum and maximum sizes are how an X client asks for a fixed size, so both are held
    // against one value.
    EXPECT_EQ(hints.minimum, c.size) << "the window manager must not offer to resize it";
    EXPECT_EQ(hints.maximum, c.size) << "the window manager must not offer to resize it";

    // Shown again after hiding, it still asks for the same.
    form->hide();
    form->showForm();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_EQ(readHints(form.get()).motif, QString::fromLatin1(c.motif));

    // The application state outlives this test. Once the form is destroyed, the registration is
    // cleared so that no later case finds a pointer to it, and initialize() runs again as it did
    // in main().
    if (platform::Application::mainForm() == form.get()) {
        form->closeForm();
        form.reset();
        platform::Application::setMainForm(nullptr);
        platform::Application::initialize();
    }
}

// The words must stand in the bit order bitNames() uses: "move close" can match, "close move"
// could not.
INSTANTIATE_TEST_SUITE_P(
    EveryWindow, X11Hints,
    ::testing::Values(
        HintsCase{"Splash", [] { return new TfrmStartLoad(nullptr); }, "functions: move; decorations: border title",
                  QSize(205, 46)},
        HintsCase{"MainForm", [] { return new TfrmData(); }, "functions: move close; decorations: border title menu",
                  QSize(576, 371)},
        HintsCase{"PasswordDialog", [] { return new TdlgPassword(nullptr); },
                  "functions: move close; decorations: border title", QSize(224, 95)},
        HintsCase{"GdbFilesDialog", [] { return new TdlgGDBFiles(nullptr); },
                  "functions: move close; decorations: border title", QSize(505, 134)}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- accessibility events -------------------------------------------------

namespace {

struct Heard
{
    QObject *object;
    QAccessible::Event type;
    QString name;      // the object's accessible name when the event came
    QString textAfter; // of a text update
};

// installUpdateHandler() takes a plain function, which cannot carry a capture, so the list is
// reached through this pointer. Null means nobody is recording.
std::vector<Heard> *g_heard = nullptr;

// Copies name and text at once, since both have to be those of the moment the event was sent. An
// object with no interface gets an empty name. Nothing is passed on to the previous handler.
void listen(QAccessibleEvent *event)
{
    if (!g_heard)
        return;
    QAccessibleInterface *iface = event->accessibleInterface();
    Heard h{event->object(), event->type(), iface ? iface->text(QAccessible::Name) : QString(), QString()};
    if (event->type() == QAccessible::TextUpdated)
        h.textAfter = static_cast<QAccessibleTextUpdateEvent *>(event)->textInserted();
    g_heard->push_back(h);
}

class X11Announce : public X11Session, public ::testing::WithParamInterface<PaintedLabelCase>
{
};

} // namespace

TEST_P(X11Announce, ChangedTextIsAnnouncedAsRead)
{
    const PaintedLabelCase &c = GetParam();
    std::unique_ptr<QWidget> label(c.make());
    label->resize(300, 25);
    label->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(label.get()));

    std::vector<Heard> heard;
    g_heard = &heard;
    // Installed after the label is exposed, so events from showing it stay out of the list.
    const auto previous = QAccessible::installUpdateHandler(listen);
    c.set(label.get(), QString::fromUtf8(c.text));
    c.set(label.get(), QString::fromUtf8(c.text)); // no change: nothing to tell
    // Both are undone before the next assertion, since a failing ASSERT returns at once and would
    // leave g_heard pointing at a dead local vector.
    QAccessible::installUpdateHandler(previous);
    g_heard = nullptr;

    std::vector<Heard> mine;
    for (const Heard &h : heard)
        if (h.object == label.get())
            mine.push_back(h);
    // The first call sends both events, the second none. The check is fatal because mine[0] and
    // mine[1] are read next.
    ASSERT_EQ(mine.size(), 2u) << "one name change and one text update, once";
    EXPECT_EQ(mine[0].type, QAccessible::NameChanged);
    // The name was taken during delivery, so the label must already answer with the new text when
    // it reports the change.
    EXPECT_EQ(mine[0].name, QString::fromUtf8(c.read));
    EXPECT_EQ(mine[1].type, QAccessible::TextUpdated);
    EXPECT_EQ(mine[1].textAfter, QString::fromUtf8(c.read));
}

INSTANTIATE_TEST_SUITE_P(PaintedLabels, X11Announce, ::testing::ValuesIn(paintedLabelCases),
                         [](const auto &info) { return std::string(info.param.name); });

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    platform::Application::initialize();
    platform::Application::setTitle(QStringLiteral("Varnel POS Data Initiation"));
    ::testing::InitGoogleTest(&argc, argv);
    Recorder::installDefault();
    // The accessibility bridge switches itself on once it has reached the bus.
    QElapsedTimer waited;
    waited.start();
    // After ten seconds the loop gives up and the tests still run, each failing in SetUp() instead
    // of hanging here.
    while (!QAccessible::isActive() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return RUN_ALL_TESTS();
}
