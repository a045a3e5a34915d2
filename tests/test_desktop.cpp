// The program as a desktop application: the forms as windows to assistive
// technology, the message boxes as the operator sees them, and what
// `cmake --install` puts in place (desktop entry, icon).

#include "dlg_GDBFiles.h"
#include "dlg_Password.h"
#include "frm_Data.h"
#include "frm_StartLoad.h"

#include "installation.h"

#include "platform/application.h"
#include "platform/dialogs.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// ---- forms to assistive technology ----------------------------------------

namespace {

// The form comes from a factory called inside the test body, so registering the cases creates no
// widget; a QWidget may only be constructed once a QApplication exists.
struct FormCase
{
    const char *name;
    std::function<platform::Form *()> make;
    QAccessible::Role role;
    const char *caption;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of FormCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const FormCase &c, std::ostream *os)
{
    *os << c.name;
}

class FormRole : public ::testing::TestWithParam<FormCase>
{
};

} // namespace

// The main form is checked with its controls in test_main_form.
TEST_P(FormRole, IsAWindowNamedByItsCaption)
{
    const FormCase &c = GetParam();
    // The factories pass no parent, so this pointer is the form's only owner and destroys it when
    // the case ends, even if an assertion returns early. The form is queried without being shown.
    std::unique_ptr<platform::Form> form(c.make());
    // Qt keeps the interface in its own cache, so it is not deleted here.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(form.get());
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), c.role);
    EXPECT_EQ(iface->text(QAccessible::Name), QString::fromUtf8(c.caption));
}

// The lambda turns the case name into the test's suffix, as in
// Forms/FormRole.IsAWindowNamedByItsCaption/Splash. GoogleTest accepts only unique suffixes of
// letters, digits and underscores, so a new case needs a name without blanks or hyphens.
INSTANTIATE_TEST_SUITE_P(
    Forms, FormRole,
    ::testing::Values(FormCase{"Splash", [] { return new TfrmStartLoad(nullptr); }, QAccessible::Window,
                               "Varnel POS Data Utility"},
                      FormCase{"PasswordDialog", [] { return new TdlgPassword(nullptr); }, QAccessible::Dialog,
                               "Data Clear Control"},
                      FormCase{"GdbFilesDialog", [] { return new TdlgGDBFiles(nullptr); }, QAccessible::Dialog,
                               "GDB Files"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- message boxes ----------------------------------------------------------

TEST(MessageBox, InTheFormsFontWithItsCaptionIconAndOneOkButton)
{
    struct Case
    {
        platform::Message message;
        QMessageBox::Icon icon;
    };
    // The third case carries a tag and an ampersand, which must reach the operator as typed. The
    // same kind of message appears twice with different captions, so the caption is shown to come
    // from the message and not from its kind.
    for (const auto &[message, icon] :
         {Case{{QStringLiteral("Error"), QStringLiteral("Program Already Running !"), platform::MessageKind::Error},
               QMessageBox::Critical},
          Case{{QStringLiteral("Information"), QStringLiteral("Data Clear Completed."),
                platform::MessageKind::Information},
               QMessageBox::Information},
          Case{{QStringLiteral("Varnel POS Data Initiation"), QStringLiteral("<b>not markup</b> & not a mnemonic."),
                platform::MessageKind::Error},
               QMessageBox::Critical}}) {
        const std::unique_ptr<QMessageBox> box = platform::makeMessageBox(message);
        SCOPED_TRACE(qPrintable(message.text));
        EXPECT_EQ(box->windowTitle(), message.caption);
        EXPECT_EQ(box->text(), message.text);
        // With Qt's default, automatic detection, the text starting with <b> would be taken for
        // rich text and lose its tags on screen.
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->icon(), icon);
        EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
        // This has to be fatal, because front() on an empty list is undefined.
        ASSERT_EQ(box->buttons().size(), 1);
        EXPECT_EQ(box->standardButton(box->buttons().front()), QMessageBox::Ok);

        const QFont forms = platform::formFont(11);
        EXPECT_EQ(box->font().toString(), forms.toString());
        // QMessageBox gives no access to the label that shows its text, so it is looked up among
        // the child labels by content. The flag keeps the font check from passing unnoticed when
        // no label matches.
        bool textFound = false;
        for (const QLabel *label : box->findChildren<QLabel *>())
            if (label->text() == message.text) {
                textFound = true;
                EXPECT_EQ(label->font().toString(), forms.toString()) << "the text is not in the forms' font";
            }
        EXPECT_TRUE(textFound);
        EXPECT_EQ(box->buttons().front()->font().toString(), forms.toString()) << "the button is not in the forms' font";
    }
}

// ---- installation -------------------------------------------------------------

namespace {

// Runs a program to its end and returns standard output and standard error as one text. The exit
// code is -1 when the program did not start, took longer than 120000 ms (two minutes) or crashed,
// so a caller that compares with 0 covers all of these.
QString run(const QString &program, const QStringList &args, int *exitCode)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(120000)) {
        *exitCode = -1;
        return QStringLiteral("%1 did not finish: %2").arg(program, p.errorString());
    }
    *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAll());
}

} // namespace

TEST(Installation, PutsTheProgramsADesktopEntryAndTheIconInPlace)
{
    // The result is empty when the tool is not on the PATH; it is looked up before the
    // installation so that no time is spent on that without it.
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    REQUIRE_OR_SKIP(!validator.isEmpty(), QStringLiteral("desktop-file-validate (package desktop-file-utils) is missing"));

    // Installing below a temporary prefix leaves the system alone, and the directory is removed
    // with its contents when the test ends.
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    int rc = 0;
    const QString installed = run(QStringLiteral(CMAKE_COMMAND),
                                  {QStringLiteral("--install"), QStringLiteral(BUILD_DIR), QStringLiteral("--prefix"),
                                   prefix.path()},
                                  &rc);
    ASSERT_EQ(rc, 0) << qPrintable(installed);

    const QString entry = prefix.filePath(QStringLiteral("share/applications/varnel-pos-data.desktop"));
    ASSERT_TRUE(QFileInfo::exists(entry)) << qPrintable(installed);
    const QString verdict = run(validator, {entry}, &rc);
    EXPECT_EQ(rc, 0) << qPrintable(verdict);
    // The validator can exit with 0 and still print warnings or hints, so its output must be empty
    // too. Because run merges the channels, text on standard error counts as well.
    EXPECT_EQ(verdict.trimmed(), QString()) << "warnings or hints from desktop-file-validate";

    // A desktop entry has the group and key=value layout of an INI file, so QSettings can read it.
    QSettings desktop(entry, QSettings::IniFormat);
    desktop.beginGroup(QStringLiteral("Desktop Entry"));
    EXPECT_EQ(desktop.value(QStringLiteral("Type")).toString(), QStringLiteral("Application"));
    EXPECT_EQ(desktop.value(QStringLiteral("Name")).toString(), QStringLiteral("Varnel POS Data Utility"));

    // What it starts is the program just installed.
    const QString exec = desktop.value(QStringLiteral("Exec")).toString();
    EXPECT_EQ(exec, QStringLiteral("varnel-pos-data"));
    // Exec holds a bare name that a desktop would look up on the PATH; here it is resolved against
    // the bin directory of the prefix, which ties the entry to the file just installed.
    const QFileInfo program(prefix.filePath(QStringLiteral("bin/") + exec));
    EXPECT_TRUE(program.isFile() && program.isExecutable()) << qPrintable(program.filePath());
    EXPECT_TRUE(QFileInfo(prefix.filePath(QStringLiteral("bin/varnel-pos-password"))).isExecutable());

    // Its icon is found by name in the hicolor theme, at the size it really has.
    const QString iconName = desktop.value(QStringLiteral("Icon")).toString();
    EXPECT_EQ(iconName, QStringLiteral("varnel-pos-data"));
    // The path is built from the entry's own Icon value, so a renamed icon file or a changed key
    // breaks the match.
    const QString icon = prefix.filePath(QStringLiteral("share/icons/hicolor/32x32/apps/%1.png").arg(iconName));
    const QImage image(icon);
    ASSERT_FALSE(image.isNull()) << qPrintable(icon) << " is missing or not a picture";
    EXPECT_EQ(image.size(), QSize(32, 32));
    // QImage's comparison takes the pixel format into account, so the picture from the resources
    // is first brought to the format of the installed one. Otherwise equal pixels could still
    // compare as different.
    EXPECT_EQ(image, QImage(QStringLiteral(":/icon.png")).convertToFormat(image.format()))
        << "not the program's own icon";
}
