#include "platform/profile.h"

#include "platform/application.h"

#include <QFile>

namespace platform {

QString profileValue(const QString &rawValue)
{
    const QString value = rawValue.trimmed();
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

namespace {

[[noreturn]] void malformed(const QString &fileName, int line, const QString &what)
{
    throw Exception(QStringLiteral("%1, line %2: %3").arg(fileName).arg(line).arg(what));
}

} // namespace

Profile Profile::parse(const QByteArray &text, const QString &fileName, bool strict)
{
    Profile profile;
    ProfileSection *current = nullptr;
    const QList<QByteArray> lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNo = i + 1;
        QString raw = QString::fromUtf8(lines[i]);
        if (raw.endsWith(QLatin1Char('\r')))
            raw.chop(1);
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            if (close < 0 || line.mid(close + 1).trimmed().size() > 0 || line.mid(1, close - 1).trimmed().isEmpty()) {
                // The line is not quoted: in logins.conf it may hold a password.
                if (strict)
                    malformed(fileName, lineNo, QStringLiteral("malformed section header"));
                current = nullptr;
                continue;
            }
            profile.m_sections.append({line.mid(1, close - 1).trimmed(), {}, lineNo});
            current = &profile.m_sections.back();
            continue;
        }
        const qsizetype eq = raw.indexOf(QLatin1Char('='));
        if (eq < 0 || raw.left(eq).trimmed().isEmpty()) {
            if (strict)
                malformed(fileName, lineNo, QStringLiteral("expected name = value"));
            continue;
        }
        if (!current) {
            if (strict)
                malformed(fileName, lineNo, QStringLiteral("setting outside of any [section]"));
            continue;
        }
        const QString rawValue = raw.mid(eq + 1);
        current->entries.append({raw.left(eq).trimmed(), profileValue(rawValue), rawValue, lineNo});
    }
    return profile;
}

Profile Profile::load(const QString &path, bool strict)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        if (strict)
            throw Exception(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
        return {};
    }
    return parse(file.readAll(), path, strict);
}

const ProfileSection *Profile::section(const QString &name) const
{
    for (const auto &s : m_sections)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

QString Profile::value(const QString &sectionName, const QString &key, const QString &defaultValue) const
{
    if (const auto *s = section(sectionName))
        for (const auto &e : s->entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0)
                return e.value;
    return defaultValue;
}

bool Profile::contains(const QString &sectionName, const QString &key) const
{
    if (const auto *s = section(sectionName))
        for (const auto &e : s->entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

IniFile::IniFile(QString path)
    : m_path(std::move(path))
{
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const Profile profile = Profile::load(m_path, false);
    return profile.value(section, key, defaultValue);
}

} // namespace platform
