// Settings files in INI syntax, read as the classic profile reader does:
// sections and keys are found ignoring case, blanks around names and values
// are dropped, a value in matching quotes is unquoted, the first of two equal
// keys wins, and a missing file, section or key gives the default.
#pragma once

#include <QList>
#include <QString>

#include <utility>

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
    int line = 0;
};

class Profile
{
public:
    // Lax parsing ignores lines it cannot read, as the classic reader does.
    // Strict parsing raises Exception naming the file and line instead.
    static Profile parse(const QByteArray &text, const QString &fileName, bool strict);
    // A missing file gives an empty profile; strict parsing reports an
    // unreadable one.
    static Profile load(const QString &path, bool strict);

    const ProfileSection *section(const QString &name) const;
    QString value(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    bool contains(const QString &section, const QString &key) const;
    const QList<ProfileSection> &sections() const & { return m_sections; }
    // A temporary's sections are moved out, so that iterating over
    // load(...).sections() does not read a destroyed profile.
    QList<ProfileSection> sections() && { return std::move(m_sections); }

private:
    QList<ProfileSection> m_sections;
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
    const QString &fileName() const { return m_path; }

private:
    QString m_path;
};

} // namespace platform
