#pragma once
#include <QFileDevice>
#include <QList>
#include <QString>

namespace sp {

// A small Windows-style ini file: "[section]" lines and "key=value" lines,
// keys compared case-insensitively as Windows does. Older installations wrote
// these files in GBK with Chinese key names, which QSettings cannot read; the
// file is read as UTF-8 when it is valid UTF-8 and as GBK otherwise, and is
// always written back as UTF-8. Order and unknown keys are kept.
class IniFile {
public:
    // Reads the file; false (and an empty content) when it cannot be read.
    bool load(const QString& path);
    // Writes a temporary file beside it and renames it over the old one, so a
    // full disk or a crash leaves the old file as it was. False on failure,
    // with the reason in *error.
    bool save(const QString& path,
              QFileDevice::Permissions perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ReadGroup | QFileDevice::ReadOther,
              QString* error = nullptr) const;

    QString value(const QString& section, const QString& key, const QString& defaultValue = {}) const;
    bool contains(const QString& section, const QString& key) const;
    void setValue(const QString& section, const QString& key, const QString& value);
    // True when the file read was GBK-encoded.
    bool wasGbk() const { return m_gbk; }

    void parse(const QString& text);
    QString toText() const;

private:
    struct Entry {
        QString key;
        QString value;
    };
    struct Section {
        QString name;
        QList<Entry> entries;
    };
    Section* findSection(const QString& name);
    const Section* findSection(const QString& name) const;

    QList<Section> m_sections;
    bool m_gbk = false;
};

// Reads one boolean ini value ("1"/"0", also "true"/"false").
bool iniBool(const QString& text, bool defaultValue);

} // namespace sp
