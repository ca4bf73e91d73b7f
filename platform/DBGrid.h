#pragma once
#include "platform/DataSetModel.h"

#include <QFontMetrics>
#include <QHash>
#include <QMap>
#include <QTableView>
#include <QWidget>

namespace sp {

class DBGridFooter;

// A table view bound to a DataSet with a footer strip under the columns for
// sums, counts and texts. The grid's current row follows the data set and
// the other way round. Column widths are read and set by field name so they
// can be kept in the per-computer layout files.
class DBGrid : public QWidget {
    Q_OBJECT
public:
    explicit DBGrid(QWidget* parent = nullptr);
    ~DBGrid() override;

    // Binds the grid to ds through a model of its own.
    void setDataSet(DataSet* ds);
    DataSet* dataSet() const;
    DataSetModel* model() const { return m_model; }
    QTableView* view() const { return m_view; }

    void setFooter(const QString& fieldName, DataSetModel::FooterKind kind, const QString& text = {});
    QString footerText(int column) const;

    // Widths in pixels by field name (the key of the layout files). A width
    // given here, from a layout file or by the user's drag is kept for its
    // field, also when the data set is opened again; every other column is
    // as wide as its title and its values (within bounds), so codes and
    // names are read whole on the first opening.
    QMap<QString, int> columnWidths() const;
    void setColumnWidths(const QMap<QString, int>& widths);
    void setColumnWidth(const QString& fieldName, int width);
    int columnWidth(const QString& fieldName) const;

    // The field of the current column (nullptr when none).
    Field* currentField() const;
    // Several rows may be selected (pick dialogs); selectedRows() lists them
    // in the order they were selected, the current row when none is.
    void setMultiSelect(bool on);
    QList<int> selectedRows() const;
    // Enter moves to the next column (and to the next row after the last), as Tab does.
    void setEnterMovesNext(bool on) { m_enterMovesNext = on; }
    bool enterMovesNext() const { return m_enterMovesNext; }

signals:
    // An edit or a move was refused; the message is for the user.
    void errorOccurred(const QString& message);
    // A column title was clicked.
    void titleClicked(sp::Field* field);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class DBGridDelegate;
    void moveNext();
    void syncFromDataSet(int row);
    void updateFooter();
    // Gives every column its kept width or fits it to its content; with
    // growOnly a fitted column never becomes narrower (rows being added).
    void applyWidths(bool growOnly = false);
    int fittedWidth(int column) const;

    QTableView* m_view;
    DBGridFooter* m_footer;
    DataSetModel* m_model = nullptr;
    bool m_syncing = false;
    bool m_enterMovesNext = false;
    QList<int> m_selectionOrder;
    QHash<QString, int> m_widths; // lower-case field name -> kept width
    bool m_sizing = false;
};

// The width a column needs for its title and the given texts, within the
// bounds that keep a grid readable.
int fitColumnWidth(const QFontMetrics& cells, const QFontMetrics& title, const QString& caption,
                   const QStringList& texts);

} // namespace sp
