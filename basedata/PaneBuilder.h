#pragma once
#include <QString>
#include <QStringList>

class QLabel;
class QWidget;

namespace sp {
class DataSource;
class DBEdit;
class DBCheckBox;
class DBComboBox;

// Places labelled, bound controls on a pane by position, in columns and
// rows, as designed forms are (so the layout design mode can move them).
class PaneBuilder {
public:
    PaneBuilder(QWidget* pane, DataSource* source, int labelWidth = 72, int editWidth = 180);

    // Required fields get the tinted background.
    DBEdit* edit(const QString& field, const QString& label, const QString& name, int col, int row,
                 int maxLength = 50, bool required = false, int span = 1);
    DBCheckBox* check(const QString& field, const QString& caption, const QString& name, int col, int row);
    // Entries without data store their text.
    DBComboBox* combo(const QString& field, const QString& label, const QString& name, int col, int row,
                      const QStringList& texts = {}, bool required = false);
    QLabel* label(const QString& text, const QString& name, int col, int row);

    int x(int col) const;
    int y(int row) const;
    int editWidth(int span) const;

private:
    QWidget* m_pane;
    DataSource* m_source;
    int m_labelWidth, m_editWidth;
};

} // namespace sp
