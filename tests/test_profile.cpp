// The settings-file reader: the profile rules, lax and strict, on real files.

#include "platform/application.h"
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <optional>
#include <ostream>

namespace {

// Runs a table of small settings texts through IniFile and through Profile loaded lax and strict.
// A row's text, if it has one, goes to a temporary file and is read lax, then strict; the strict
// load must give the same value or throw an error naming the path and line. A separate test checks
// that reading leaves the disk as it was. This constant occurs in no row's text, so a result equal
// to it can only be the default. It stands before the table because the rows copy it during static
// initialization.
const QString fallback = QStringLiteral("<default>");

struct ProfileCase
{
    const char *name;
    // An empty QByteArray still creates a file, of zero length; only nullopt leaves the path
    // absent.
    std::optional<QByteArray> text; // no file at all when empty
    const char *section;
    const char *key;
    QString expected;     // what the lax reader gives (fallback for the default)
    // Counted from 1 over all physical lines: in "; c", blank, "[A]", "bad" the malformed line is
    // 4.
    int strictErrorLine;  // 0: strict reading gives the same value
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ProfileCase; without it a failure would print the struct's raw bytes.
void PrintTo(const ProfileCase &c, std::ostream *os)
{
    *os << c.name;
}

const ProfileCase profileCases[] = {
    // Finding sections and keys
    {"SectionAndKeyIgnoreCase", "[Database]\nDefault=C\n", "DATABASE", "default", "C", 0},
    {"BlanksAroundNamesAndValuesDropped", "  [ DATABASE ]  \n  DATABASE_SERVER \t=\t LOCAL  \n", "database",
     "DATABASE_SERVER", "LOCAL", 0},
    {"BlanksInsideNamesAndValuesKept", "[VarnSys]\nSERVER NAME =  two  words \n", "VARNSYS", "server name",
     "two  words", 0},
    {"ValueKeepsLaterEqualSigns", "[A]\nK=a=b\n", "A", "K", "a=b", 0},
    {"FirstOfTwoEqualKeysWins", "[A]\nK=first\n k = second\n", "A", "k", "first", 0},
    {"KeyOfAnotherSectionNotSeen", "[A]\nX=1\n[B]\nK=b\n", "A", "K", fallback, 0},

    // Quotes
    {"DoubleQuotesRemovedKeepingBlanks", "[A]\nK = \"  padded  \"\n", "A", "K", "  padded  ", 0},
    {"SingleQuotesRemoved", "[A]\nK='x'\n", "A", "K", "x", 0},
    {"MismatchedQuotesKept", "[A]\nK=\"x'\n", "A", "K", "\"x'", 0},
    {"OpeningQuoteAloneKept", "[A]\nK=\"x\n", "A", "K", "\"x", 0},
    {"LoneQuoteKept", "[A]\nK=\"\n", "A", "K", "\"", 0},
    {"EmptyQuotesGiveEmptyValue", "[A]\nK=\"\"\n", "A", "K", "", 0},
    {"EmptyValueIsNotTheDefault", "[A]\nK=\n", "A", "K", "", 0},

    // Defaults
    {"MissingFile", std::nullopt, "A", "K", fallback, 0},
    {"EmptyFile", "", "A", "K", fallback, 0},
    {"MissingSection", "[B]\nK=1\n", "A", "K", fallback, 0},
    {"MissingKey", "[A]\nX=1\n", "A", "K", fallback, 0},

    // Comments and line ends
    {"CommentLinesIgnored", "; about\n[A]\n# note\n;K=commented\nK=real\n", "A", "K", "real", 0},
    {"SemicolonInsideValueKept", "[A]\nK=a;b # c\n", "A", "K", "a;b # c", 0},
    {"CrlfLineEnds", "[A]\r\nK=1\r\nL=\"q\"\r\n", "A", "L", "q", 0},

    // Malformed lines: ignored when lax, reported with their line when strict
    {"LineWithoutEqualSign", "[A]\ngarbage\nK=1\n", "A", "K", "1", 2},
    {"SettingBeforeAnySection", "K=0\n[A]\nK=1\n", "A", "K", "1", 1},
    {"SettingWithoutName", "[A]\n = x\nK=1\n", "A", "K", "1", 2},
    {"HeaderWithoutClosingBracket", "[A]\nK=1\n[B\n", "A", "K", "1", 3},
    {"TextAfterHeader", "[A]\nK=1\n[B] K=2\n", "A", "K", "1", 3},
    {"EmptySectionName", "[A]\nK=1\n[ ]\n", "A", "K", "1", 3},
    {"LineNumbersCountCommentsBlanksAndCrlf", "; c\r\n\r\n[A]\r\nbad\r\nK=1\r\n", "A", "K", "1", 4},
};

class ProfileRules : public ::testing::TestWithParam<ProfileCase>
{
protected:
    // GoogleTest builds a new fixture for each case, so no row finds a file left by another.
    QTemporaryDir dir;
};

TEST_P(ProfileRules, LaxAndStrictReading)
{
    const ProfileCase &c = GetParam();
    const QString path = dir.filePath(QStringLiteral("Register.ini"));
    if (c.text) {
        // Leaving this block closes the file and flushes it, which must happen before the first
        // read.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*c.text);
    }
    const QString section = QString::fromLatin1(c.section);
    const QString key = QString::fromLatin1(c.key);

    EXPECT_EQ(platform::IniFile(path).readString(section, key, fallback), c.expected);
    // The value as written (what the database files dialog shows) never
    // carries the line end.
    const platform::Profile lax = platform::Profile::load(path, false);
    // Goes over all entries, not just the key looked up. Only the two rows with CRLF text can make
    // it fail.
    for (const auto &s : lax.sections())
        for (const auto &e : s.entries)
            EXPECT_FALSE(e.rawValue.contains(QLatin1Char('\r'))) << qPrintable(e.key);

    if (c.strictErrorLine == 0) {
        EXPECT_EQ(platform::Profile::load(path, true).value(section, key, fallback), c.expected);
        return;
    }
    try {
        // Returning normally leads to the failure below; an exception of another type passes the
        // catch and GoogleTest reports it.
        platform::Profile::load(path, true);
        ADD_FAILURE() << "strict reading accepted the malformed line";
    } catch (const platform::Exception &e) {
        EXPECT_TRUE(e.message().contains(path)) << qPrintable(e.message());
        EXPECT_TRUE(e.message().contains(QStringLiteral("line %1:").arg(c.strictErrorLine))) << qPrintable(e.message());
    }
}

// Row names become test name suffixes, so they must be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, ProfileRules, ::testing::ValuesIn(profileCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(IniFile, ReadingNeverCreatesOrChangesTheFile)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("Setup.ini"));
    const QString missingDir = dir.filePath(QStringLiteral("absent/Setup.ini"));

    // Built while the file is absent and used again once it exists.
    const platform::IniFile reader(missing);
    EXPECT_EQ(reader.readString(QStringLiteral("SETUP"), QStringLiteral("SHOW_PASSWORD"), fallback), fallback);
    EXPECT_EQ(platform::IniFile(missingDir).readString(QStringLiteral("SETUP"), QStringLiteral("SHOW_PASSWORD"), fallback),
              fallback);
    // Strictness concerns malformed lines only: a missing file loads as no sections, without an
    // exception.
    EXPECT_TRUE(platform::Profile::load(missing, true).sections().isEmpty());
    EXPECT_TRUE(QDir(dir.path()).isEmpty()) << "reading created a file or directory";

    // The reader holds only the path: each value is read from the file as it is then.
    QFile file(missing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[SETUP]\nSHOW_PASSWORD=F\n");
    // Flushes the text to disk, so the modification time taken next is final.
    file.close();
    const QByteArray written = "[SETUP]\nSHOW_PASSWORD=F\n";
    const QDateTime modified = QFileInfo(missing).lastModified();
    EXPECT_EQ(reader.readString(QStringLiteral("setup"), QStringLiteral("show_password"), fallback), QStringLiteral("F"));

    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), written);
    // A rewrite with identical bytes would pass the content check; the time can reveal it.
    EXPECT_EQ(QFileInfo(missing).lastModified(), modified);
}

} // namespace
