#pragma once
#include <QObject>
#include <QString>
#include <functional>

class QDateEdit;
class QPushButton;
class QTableWidget;

namespace sp {

// The choosers of a condition grid's value cells, shared by the report
// query dialogs: F4 or the small button beside the current value cell opens
// a date drop-down on a row whose item names a date; a double-click (or the
// button) on a customer, provider or item row opens that picker and writes
// the name (the item's code) it returns.
class ValueCellPickers : public QObject {
    Q_OBJECT
public:
    // labelOf gives the item of a row; dates are written in dateFormat.
    ValueCellPickers(QTableWidget* grid, int valueColumn, const QString& dateFormat,
                     std::function<QString(int row)> labelOf, QWidget* dialog);

    enum class Kind { None, Date, Customer, Provider, Item };
    static Kind kindOf(const QString& label);

    // F4 and the button: the date drop-down or the picker of the current row.
    void choose();
    void showDatePicker(int row);
    // Opens the row's picker; false when the row has none or it was cancelled.
    bool pick(int row);

    QDateEdit* dateEdit() const { return m_date; }
    QPushButton* selectButton() const { return m_button; }
    // The day the date drop-down starts at when the cell holds no date.
    std::function<QDate()> defaultDate;
    // Called after a value was written by a chooser.
    std::function<void(int row)> chosen;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void datePicked();
    void placeButton();

    QTableWidget* m_grid;
    int m_col;
    QString m_format;
    std::function<QString(int)> m_labelOf;
    QWidget* m_dialog;
    QDateEdit* m_date;
    QPushButton* m_button;
    int m_dateRow = -1;
};

} // namespace sp
