#pragma once
#include "platform/DataSet.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>

namespace sp {

// Shows a DataSet in Qt views: one column per visible field (or per field
// named in setColumns), the display label as header, the formatted value as
// text. Edits go through the data set (moving to the row and starting edit
// mode as a bound grid does). Footer values are computed over the rows that
// pass the data set's filter.
class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum FooterKind { NoFooter, Sum, Count, Text };

    explicit DataSetModel(DataSet* ds, QObject* parent = nullptr);

    DataSet* dataSet() const { return m_ds; }
    // The fields shown, in order; empty means every visible field in field order.
    void setColumns(const QStringList& fieldNames);
    QStringList columns() const;
    Field* fieldAt(int column) const;
    int columnOf(const QString& fieldName) const;

    // Typing starts edit mode of the data set (off: edits need edit() first).
    void setAutoEdit(bool on) { m_autoEdit = on; }
    bool autoEdit() const { return m_autoEdit; }
    void setReadOnly(bool on);
    bool isReadOnly() const { return m_readOnly; }

    void setFooter(const QString& fieldName, FooterKind kind, const QString& text = {});
    FooterKind footerKind(int column) const;
    bool hasFooter() const { return !m_footers.isEmpty(); }
    // The sum or count of the column (a number), or its fixed text.
    QVariant footerValue(int column) const;
    // As shown under the column, sums in the field's display format.
    QString footerText(int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    void footerChanged();
    // An edit was refused with a message for the user (validation, database error).
    void errorOccurred(const QString& message);

private:
    QVariant cellData(const QModelIndex& index, int role) const;
    void rebuildColumns();
    void changed();

    QPointer<DataSet> m_ds;
    QStringList m_wanted;
    QList<Field*> m_cols;
    struct Footer {
        FooterKind kind = NoFooter;
        QString text;
    };
    QHash<QString, Footer> m_footers; // lower-case field name
    mutable QHash<int, QVariant> m_footerCache;
    bool m_autoEdit = true;
    bool m_readOnly = false;
    bool m_inReset = false;
};

} // namespace sp
