#pragma once
#include "platform/DBControls.h"
#include "platform/DataSet.h"

#include <QComboBox>

namespace sp {

// A drop-down list bound to one field of a data source's current row. Each
// entry shows a text and stores its data (or, without data, its text);
// choosing an entry writes the field, starting edit mode as typing does.
class DBComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DBComboBox(QWidget* parent = nullptr);
    void bind(DataSource* source, const QString& fieldName);
    Field* field() const { return m_link.field(); }
    // Replaces the entries with the rows of a select of (value, text).
    void fillFromRows(const QList<QVariantList>& rows);
    // Chooses the entry as a user would (tests, keyboard handlers).
    void choose(int index);

private:
    void refresh();
    void userChose(int index);
    FieldLink m_link;
    bool m_refreshing = false;
};

} // namespace sp
