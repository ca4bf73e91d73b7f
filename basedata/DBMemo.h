#pragma once
#include "platform/DBControls.h"
#include "platform/DataSet.h"

#include <QPlainTextEdit>

namespace sp {

// A text box of several lines bound to one text field (notes). Typing writes
// the field at once, as DBEdit does.
class DBMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit DBMemo(QWidget* parent = nullptr);
    void bind(DataSource* source, const QString& fieldName);
    Field* field() const { return m_link.field(); }
    void setMaxLength(int n) { m_maxLength = n; }

protected:
    // Ctrl+Enter starts a new line as Enter does (the habit of the single-line boxes' forms).
    void keyPressEvent(QKeyEvent* e) override;

private:
    void refresh();
    void userEdited();
    FieldLink m_link;
    bool m_refreshing = false;
    int m_maxLength = 0;
};

} // namespace sp
