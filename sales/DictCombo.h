#pragma once
#include "platform/DBControls.h"
#include "platform/DataSet.h"

#include <QComboBox>

namespace sp {

// A drop-down of remembered texts bound to a text field of the current row:
// the user picks an entry of the box's dictionary or types a text of their
// own. Each box has a dictionary named after it ("SC." + object name) and a
// caption that names the dictionary when "记忆" first creates it.
class DictCombo : public QComboBox {
    Q_OBJECT
public:
    DictCombo(const QString& objectName, const QString& caption, QWidget* parent = nullptr);
    void bind(DataSource* source, const QString& fieldName);
    Field* field() const { return m_link.field(); }
    const QString& caption() const { return m_caption; }
    // Replaces the entries; the field's text stays shown.
    void setTexts(const QStringList& texts);
    // Picks (or types) a text as a user would, then closes the box.
    void choose(const QString& text);

signals:
    // The user closed the box on a text, picked or typed.
    void closedUp();

private:
    void refresh();
    void write(const QString& text);
    FieldLink m_link;
    QString m_caption;
    bool m_refreshing = false;
};

} // namespace sp
