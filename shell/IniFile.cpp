/*
 * Reads, edits and writes a Windows-style ini file held in memory as an ordered list of sections,
 * each an ordered list of key/value entries. load() picks UTF-8 or GBK from the bytes and passes
 * the decoded text to parse(). value(), contains() and setValue() find sections through
 * findSection() and compare keys case-insensitively. toText() and save() turn the list back into
 * UTF-8 text and replace the file through a QSaveFile. load() and parse() both discard what was
 * held before, so they replace the content rather than merge into it.
 */
#include "shell/IniFile.h"

#include "platform/GbkCodec.h"

#include <QFile>
#include <QSaveFile>

namespace sp {

bool IniFile::load(const QString& path)
{
    // Cleared before opening, so a file that cannot be opened leaves an empty content and wasGbk()
    // false.
    m_sections.clear();
    m_gbk = false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = f.readAll();
    // A UTF-8 byte order mark would otherwise end up at the start of the first section name or
    // key.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.mid(3);
    // m_gbk records the GBK fallback for wasGbk(); save() writes UTF-8 in both cases.
    if (isValidUtf8(bytes)) {
        parse(QString::fromUtf8(bytes));
    } else {
        m_gbk = true;
        parse(fromGbk(bytes));
    }
    return true;
}

void IniFile::parse(const QString& text)
{
    m_sections.clear();
    Section* current = nullptr;
    // Splitting on '\n' alone also handles Windows line ends, since trimmed() then strips the
    // trailing '\r'.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        // Lines starting with ';' are comments and are dropped, so save() does not write them
        // back.
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        // A repeated section header, in any letter case, continues the earlier section instead of
        // adding a second one; the first spelling of the name is kept.
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = line.mid(1, line.size() - 2).trimmed();
            current = findSection(name);
            if (!current) {
                m_sections.append(Section{name, {}});
                current = &m_sections.last();
            }
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // eq <= 0 drops lines without '=' and lines starting with '=' (an empty key); key lines
        // before the first section header are dropped too.
        if (eq <= 0 || !current)
            continue;
        const QString key = line.left(eq).trimmed();
        // Only the first '=' splits, so a value may contain '=': for "a = b=c" the key is "a" and
        // the value "b=c".
        const QString value = line.mid(eq + 1).trimmed();
        bool replaced = false;
        // A duplicate key keeps its first position and spelling but takes the last value.
        for (Entry& e : current->entries) {
            if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
                e.value = value;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            current->entries.append(Entry{key, value});
    }
}

// Each section is followed by a blank line; a section without entries is still written as its
// header.
QString IniFile::toText() const
{
    QString out;
    for (const Section& s : m_sections) {
        out += QLatin1Char('[') + s.name + QStringLiteral("]\n");
        for (const Entry& e : s.entries)
            out += e.key + QLatin1Char('=') + e.value + QLatin1Char('\n');
        out += QLatin1Char('\n');
    }
    return out;
}

bool IniFile::save(const QString& path, QFileDevice::Permissions perms, QString* error) const
{
    QSaveFile f(path);
    // fail() cancels the write, so the temporary file is discarded and the file at path is left
    // untouched.
    auto fail = [&] {
        if (error)
            *error = f.errorString();
        f.cancelWriting();
        return false;
    };
    if (!f.open(QIODevice::WriteOnly))
        return fail();
    // Restrict before the first byte is written, so a credential is never
    // readable by others, not even for a moment.
    if (!f.setPermissions(perms))
        return fail();
    // Always UTF-8, also when the file was read as GBK.
    const QByteArray bytes = toText().toUtf8();
    // Flushed here: QSaveFile::commit() renames the file over the old one
    // even when writing out its buffer fails (a full disk), so a short file
    // would replace a good one.
    if (f.write(bytes) != bytes.size() || !f.flush())
        return fail();
    if (!f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

IniFile::Section* IniFile::findSection(const QString& name)
{
    for (Section& s : m_sections)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

const IniFile::Section* IniFile::findSection(const QString& name) const
{
    for (const Section& s : m_sections)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

// An unknown section or key gives defaultValue; a key present with an empty value gives the empty
// value.
QString IniFile::value(const QString& section, const QString& key, const QString& defaultValue) const
{
    if (const Section* s = findSection(section))
        for (const Entry& e : s->entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0)
                return e.value;
    return defaultValue;
}

bool IniFile::contains(const QString& section, const QString& key) const
{
    if (const Section* s = findSection(section))
        for (const Entry& e : s->entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

// A missing section is appended at the end and a missing key at the end of its section, so the
// existing order is kept.
void IniFile::setValue(const QString& section, const QString& key, const QString& value)
{
    Section* s = findSection(section);
    if (!s) {
        m_sections.append(Section{section, {}});
        s = &m_sections.last();
    }
    for (Entry& e : s->entries) {
        if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
            e.value = value;
            return;
        }
    }
    s->entries.append(Entry{key, value});
}

// Case and surrounding spaces are ignored, and "yes"/"no" are accepted as well; any other text,
// empty included, gives defaultValue. For " TRUE " the result is true.
bool iniBool(const QString& text, bool defaultValue)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("yes"))
        return true;
    if (t == QLatin1String("0") || t == QLatin1String("false") || t == QLatin1String("no"))
        return false;
    return defaultValue;
}

} // namespace sp
