#include "IniFile.h"
#include "StagedFile.h"

#include <QFile>
#include <QStringList>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Settings are read only from a regular file of a size settings have: a pipe would hold the
// program up for ever and a device be read without end. *ok is false when something is
// there that cannot be read as settings.
QStringList readLines(const QString& file, bool* ok = nullptr)
{
    if (ok) *ok = false;
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (ok) *ok = errno == ENOENT;
        return {};
    }
    QFile f;
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > IniFile::MaxFileSize
        || !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    const QByteArray bytes = f.read(IniFile::MaxFileSize + 1);
    if (bytes.size() > IniFile::MaxFileSize) return {};
    if (ok) *ok = true;
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// A value stays on its key's line: line breaks and other control characters are dropped, so
// no value can start a line of its own (a "[section]" or another key).
QString oneLine(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value)
        if (c.category() != QChar::Other_Control && c != QChar::LineSeparator && c != QChar::ParagraphSeparator) out += c;
    return out;
}

// "[name]" -> name, otherwise a null string.
QString sectionOf(const QString& line)
{
    const QString t = line.trimmed();
    if (t.startsWith(QLatin1Char('[')) && t.contains(QLatin1Char(']')))
        return t.mid(1, t.indexOf(QLatin1Char(']')) - 1).trimmed();
    return {};
}

bool keyMatches(const QString& line, const QString& key, QString* value)
{
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq < 0) return false;
    if (line.left(eq).trimmed().compare(key.trimmed(), Qt::CaseInsensitive) != 0) return false;
    if (value) {
        QString v = line.mid(eq + 1).trimmed();
        if (v.size() >= 2 && ((v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))
                              || (v.startsWith(QLatin1Char('\'')) && v.endsWith(QLatin1Char('\'')))))
            v = v.mid(1, v.size() - 2);
        *value = v;
    }
    return true;
}

}

QString IniFile::read(const QString& section, const QString& key, const QString& file)
{
    const QStringList lines = readLines(file);
    bool inSection = false;
    for (const QString& line : lines) {
        const QString s = sectionOf(line);
        if (!s.isNull()) {
            inSection = s.compare(section.trimmed(), Qt::CaseInsensitive) == 0;
            continue;
        }
        QString value;
        if (inSection && !line.trimmed().startsWith(QLatin1Char(';')) && keyMatches(line, key, &value))
            return value.left(MaxValueLength);
    }
    return {};
}

bool IniFile::write(const QString& section, const QString& key, const QString& rawValue, const QString& file)
{
    bool ok = false;
    QStringList lines = readLines(file, &ok);
    if (!ok) return false;
    const QString value = oneLine(rawValue);
    const QString entry = key + QLatin1Char('=') + value;
    int sectionStart = -1, sectionEnd = -1;
    for (int i = 0; i < lines.size(); ++i) {
        const QString s = sectionOf(lines[i]);
        if (s.isNull()) continue;
        if (sectionStart >= 0) { sectionEnd = i; break; }
        if (s.compare(section.trimmed(), Qt::CaseInsensitive) == 0) sectionStart = i;
    }
    if (sectionStart < 0) {
        lines << QLatin1Char('[') + section + QLatin1Char(']') << entry;
    } else {
        if (sectionEnd < 0) sectionEnd = lines.size();
        int found = -1, lastEntry = sectionStart;
        for (int i = sectionStart + 1; i < sectionEnd; ++i) {
            if (lines[i].trimmed().isEmpty() || lines[i].trimmed().startsWith(QLatin1Char(';'))) continue;
            lastEntry = i;
            if (found < 0 && keyMatches(lines[i], key, nullptr)) found = i;
        }
        if (found >= 0) lines[found] = entry;
        else lines.insert(lastEntry + 1, entry);
    }
    // Written with CR LF, a file read with LF alone grows: one past the size settings have would
    // be read as no settings at all the next time.
    const QByteArray bytes = lines.join(QLatin1String("\r\n")).toUtf8() + "\r\n";
    if (bytes.size() > MaxFileSize) return false;
    return StagedFile::writeFile(file, bytes);
}
