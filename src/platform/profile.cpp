/*
 * Turns INI text into sections and entries and looks values up in them. Profile::load opens the
 * path through SettingsFile, answers a missing, irregular or unreadable file with an empty profile
 * or an Exception, and hands the bytes to parse. The lookups are linear searches that return
 * pointers into the profile, so a result lives no longer than the profile does. IniFile repeats
 * the whole chain for each readString and keeps no parsed state.
 */
#include "platform/profile.h"

#include "platform/application.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

// Trimming comes before the quote test, so blanks outside the quotes go and those inside stay: "
// x " keeps its two leading blanks and the one behind.
QString profileValue(const QString &rawValue)
{
    const QString value = rawValue.trimmed();
    // A lone quote is its own first and last character; the size test leaves it as it is, while
    // two quotes in a row give an empty string.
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
    throw Exception(QStringLiteral("%1, line %2: %3").arg(fileName, QString::number(line), what));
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
        // Comments are recognised only at the start of a line: in a = b ; c the value is b ; c.
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            if (close < 0 || line.mid(close + 1).trimmed().size() > 0 || line.mid(1, close - 1).trimmed().isEmpty()) {
                // The line is not quoted: in a file of secrets it may hold a password.
                if (strict)
                    malformed(fileName, lineNo, QStringLiteral("malformed section header"));
                // Settings under a header that lax parsing skips are dropped too; keeping the old
                // pointer would add them to the section before.
                current = nullptr;
                continue;
            }
            profile.m_sections.append({line.mid(1, close - 1).trimmed(), {}});
            // The append may move the sections in memory, so the pointer is taken again after each
            // one. A repeated header makes a second section, which section() does not find.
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
    SettingsFile file(path, false);
    const auto cannotRead = [&](int error) {
        if (strict)
            throw Exception(QStringLiteral("Cannot read %1: %2").arg(path, QString::fromLocal8Bit(strerror(error))));
        return Profile();
    };
    if (file.state() == SettingsFile::State::Missing)
        return {};
    if (file.state() == SettingsFile::State::Failed)
        return cannotRead(file.error());
    if (!file.isRegular()) {
        if (strict)
            throw Exception(QStringLiteral("%1 is %2, not a regular file").arg(path, file.kind()));
        return {};
    }
    QByteArray text;
    if (file.readAll(text) != SettingsFile::Read::Ok)
        return cannotRead(file.error());
    return parse(text, path, strict);
}

const ProfileSection *Profile::section(const QString &name) const
{
    for (const auto &s : m_sections)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

const ProfileEntry *Profile::entry(const QString &sectionName, const QString &key) const
{
    if (const auto *s = section(sectionName))
        for (const auto &e : s->entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0)
                return &e;
    return nullptr;
}

QString Profile::value(const QString &sectionName, const QString &key, const QString &defaultValue) const
{
    const ProfileEntry *e = entry(sectionName, key);
    // A key written with nothing after the = is found, so it gives an empty string and not the
    // default.
    return e ? e->value : defaultValue;
}

bool Profile::contains(const QString &sectionName, const QString &key) const
{
    return entry(sectionName, key) != nullptr;
}

SettingsFile::SettingsFile(const QString &path, bool noFollow)
    : m_path(path)
{
    const QByteArray native = QFile::encodeName(path);
    // O_CLOEXEC keeps the descriptor out of programs started later, and O_NOCTTY keeps a terminal
    // at this path from becoming the controlling one.
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (noFollow)
        flags |= O_NOFOLLOW;
    do
        m_fd = open(native.constData(), flags);
    while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0) {
        m_error = errno;
        // ENOTDIR means that a parent in the path is not a directory, so the file cannot exist
        // either.
        m_state = m_error == ENOENT || m_error == ENOTDIR ? State::Missing : State::Failed;
        return;
    }
    if (fstat(m_fd, &m_info) != 0) {
        m_error = errno;
        return;
    }
    m_state = State::Open;
}

SettingsFile::~SettingsFile()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool SettingsFile::isRegular() const
{
    return m_state == State::Open && S_ISREG(m_info.st_mode);
}

QString SettingsFile::kind() const
{
    const mode_t type = m_info.st_mode & S_IFMT;
    switch (type) {
    case S_IFREG:
        return QStringLiteral("a regular file");
    case S_IFDIR:
        return QStringLiteral("a directory");
    case S_IFIFO:
        return QStringLiteral("a named pipe (FIFO)");
    case S_IFSOCK:
        return QStringLiteral("a socket");
    case S_IFCHR:
    case S_IFBLK:
        return QStringLiteral("a device");
    default:
        return QStringLiteral("a special file");
    }
}

// Reads on from the descriptor's position and does not rewind, so the content can be had once per
// object.
SettingsFile::Read SettingsFile::readAll(QByteArray &text, qint64 maxBytes)
{
    text.clear();
    if (!isRegular()) {
        m_error = EINVAL;
        return Read::Failed;
    }
    // One allocation for the usual case, so that no copy of a secret is
    // left behind in memory that a reallocation freed; the buffer is wiped.
    const qint64 expected = m_info.st_size;
    if (maxBytes >= 0 && expected > maxBytes)
        return Read::TooLarge;
    text.reserve(qsizetype(expected) + 1);
    char buffer[4096];
    Read result = Read::Ok;
    for (;;) {
        const ssize_t n = read(m_fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            m_error = errno;
            result = Read::Failed;
            break;
        }
        if (n == 0)
            break;
        // The file can grow after fstat, so the limit is checked again per chunk: with maxBytes 10
        // and 8 bytes held, 2 more pass and 3 are TooLarge.
        if (maxBytes >= 0 && text.size() + n > maxBytes) {
            result = Read::TooLarge;
            break;
        }
        text.append(buffer, n);
    }
    explicit_bzero(buffer, sizeof buffer);
    if (result != Read::Ok) {
        // clear() alone would release the bytes without overwriting them.
        explicit_bzero(text.data(), size_t(text.size()));
        text.clear();
    }
    return result;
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
