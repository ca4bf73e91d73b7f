#pragma once
#include "platform/DBControls.h"
#include "platform/DataSet.h"

#include <QComboBox>
#include <QList>
#include <QPair>
#include <QVariant>

namespace sp {

// A drop-down bound to a key field (a type, an area, an employee): it lists
// key and text pairs and writes the chosen key. A key that is not in the list
// shows as empty.
class DBLookupCombo : public QComboBox {
    Q_OBJECT
public:
    explicit DBLookupCombo(QWidget* parent = nullptr);
    void bind(DataSource* source, const QString& fieldName);
    Field* field() const { return m_link.field(); }
    // Replaces the entries; the shown entry follows the field.
    void setEntries(const QList<QPair<QVariant, QString>>& entries);
    // Opens only while the data set is being edited.
    void setEditOnly(bool on) { m_editOnly = on; }
    void showPopup() override;

private:
    void refresh();
    void userChose(int index);
    FieldLink m_link;
    bool m_refreshing = false;
    bool m_editOnly = false;
};

} // namespace sp
