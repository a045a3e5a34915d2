// Settings files in INI syntax, read as the classic profile reader does:
// sections and keys are found ignoring case, blanks around names and values
// are dropped, a value in matching quotes is unquoted, the first of two equal
// keys wins, and a missing file, section or key gives the default.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

#include <sys/stat.h>

namespace platform {

struct ProfileEntry
{
    QString key;      // trimmed
    QString value;    // trimmed and unquoted
    QString rawValue; // everything after the first "=", as written
    int line = 0;
};

struct ProfileSection
{
    QString name;
    QList<ProfileEntry> entries;
};

class Profile
{
public:
    // Lax parsing ignores lines it cannot read, as the classic reader does.
    // Strict parsing raises Exception naming the file and line instead.
    static Profile parse(const QByteArray &text, const QString &fileName, bool strict);
    // A missing file gives an empty profile, and so does one that is not a
    // regular file (a FIFO, a directory ...) when lax; strict parsing reports
    // a file it cannot read.
    static Profile load(const QString &path, bool strict);

    const ProfileSection *section(const QString &name) const;
    // The first entry of key in section, or null.
    const ProfileEntry *entry(const QString &section, const QString &key) const;
    QString value(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    bool contains(const QString &section, const QString &key) const;
    const QList<ProfileSection> &sections() const & { return m_sections; }
    // A temporary's sections are moved out, so that iterating over
    // load(...).sections() does not read a destroyed profile.
    QList<ProfileSection> sections() && { return std::move(m_sections); }

private:
    QList<ProfileSection> m_sections;
};

// A settings file opened for reading without ever blocking: O_NONBLOCK, so
// that a FIFO or a device in its place cannot hold up the open, and checked
// through fstat on the opened descriptor, never through the path. Read it
// only when it is a regular file.
class SettingsFile
{
public:
    enum class State { Open, Missing, Failed };
    enum class Read { Ok, TooLarge, Failed };

    // With noFollow a symbolic link in place of the file fails to open
    // (error() is ELOOP).
    SettingsFile(const QString &path, bool noFollow);
    ~SettingsFile();
    SettingsFile(const SettingsFile &) = delete;
    SettingsFile &operator=(const SettingsFile &) = delete;

    const QString &path() const { return m_path; }
    State state() const { return m_state; }
    // The errno of a failed open or read.
    int error() const { return m_error; }
    // What fstat says of the open file.
    const struct stat &info() const { return m_info; }
    bool isRegular() const;
    // "a directory", "a named pipe" ... for a file that is not regular.
    QString kind() const;
    // The whole content; more than maxBytes (when not negative) is TooLarge.
    Read readAll(QByteArray &text, qint64 maxBytes = -1);

private:
    QString m_path;
    int m_fd = -1;
    State m_state = State::Failed;
    int m_error = 0;
    struct stat m_info = {};
};

// The INI reader: remembers its path and reads the file for each value.
// Creating it touches no file; nothing is ever written.
// A value as the reader gives it: blanks around it dropped, and a value in
// matching quotes unquoted.
QString profileValue(const QString &rawValue);

class IniFile
{
public:
    explicit IniFile(QString path);
    QString readString(const QString &section, const QString &key, const QString &defaultValue) const;

private:
    QString m_path;
};

} // namespace platform
