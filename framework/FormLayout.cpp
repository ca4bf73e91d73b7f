/*
 * Stores two kinds of form layout. Grid column widths go in a per-computer ini file, one key per
 * column. Label captions and control positions go in the admSetting table, one row per component
 * and property. Widths are keyed by the field name, or by the header text for a column with no
 * field. Saving and loading therefore pair up as long as the fields keep their names. storeLayout
 * and resetLayout both start by deleting every admSetting row of the form key.
 */
#include "framework/FormLayout.h"

#include "platform/DBGrid.h"
#include "platform/Database.h"
#include "platform/GbkCodec.h"
#include "shell/CommonFun.h"
#include "shell/IniFile.h"

#include <QDir>
#include <QTableView>

namespace sp {

QString columnDir()
{
    return GetSystemDir() + QStringLiteral("Column");
}

QString columnIniPath(const QString& formName)
{
    return columnDir() + QLatin1Char('/') + formName + QStringLiteral(".ini");
}

int loadGridWidths(const IniFile& ini, const QString& section, DBGrid& grid)
{
    DataSetModel* model = grid.model();
    if (!model)
        return 0;
    int set = 0;
    for (int c = 0; c < model->columnCount(); ++c) {
        const Field* f = model->fieldAt(c);
        // Saving builds the key with this same rule, so a column is always read back under the key
        // it was written under.
        const QString key = f ? f->name() : model->headerData(c, Qt::Horizontal).toString();
        bool ok = false;
        const int width = ini.value(section, key).trimmed().toInt(&ok);
        // An absent key reads as empty text, and empty text fails toInt, so a column never saved
        // also stops the loop here.
        if (!ok)
            break;
        grid.view()->setColumnWidth(c, width);
        ++set;
    }
    return set;
}

void saveGridWidths(IniFile& ini, const QString& section, const DBGrid& grid)
{
    DataSetModel* model = grid.model();
    if (!model)
        return;
    for (int c = 0; c < model->columnCount(); ++c) {
        const Field* f = model->fieldAt(c);
        const QString key = f ? f->name() : model->headerData(c, Qt::Horizontal).toString();
        ini.setValue(section, key, QString::number(grid.view()->columnWidth(c)));
    }
}

QString cutToGbkBytes(const QString& text, int maxBytes)
{
    // Fast path: text that already fits is returned unchanged without walking it character by
    // character.
    if (toGbk(text).size() <= maxBytes)
        return text;
    QString out;
    int bytes = 0;
    for (int i = 0; i < text.size();) {
        // A surrogate pair is taken as one character so it is never cut in half. A high surrogate
        // at the very end is taken alone.
        const int len = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString ch = text.mid(i, len);
        // A character GBK cannot encode is stored as one replacement byte.
        const int n = std::max<int>(1, int(toGbk(ch).size()));
        // Two-byte characters under a limit of 20: after ten of them bytes is 20, and the eleventh
        // would make 22, so the loop stops with ten.
        if (bytes + n > maxBytes)
            break;
        out += ch;
        bytes += n;
        i += len;
    }
    return out;
}

QList<LayoutRow> loadLayout(Database& db, const QString& formKey)
{
    QList<LayoutRow> out;
    // Ordering by fID returns the rows in the order storeLayout inserted them.
    QSqlQuery q = db.exec(QStringLiteral("select fComponent, fCmpType, fProperty, fValue from admSetting "
                                         "where fForm = ? order by fID"),
                          {formKey});
    while (q.next())
        out << LayoutRow{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                         q.value(3).toString()};
    return out;
}

void storeLayout(Database& db, const QString& formKey, const QList<LayoutRow>& rows)
{
    db.transact([&] {
        db.exec(QStringLiteral("delete from admSetting where fForm = ?"), {formKey});
        for (const LayoutRow& r : rows)
            db.exec(QStringLiteral("insert into admSetting (fForm, fComponent, fCmpType, fProperty, fValue) "
                                   "values (?, ?, ?, ?, ?)"),
                    {formKey, r.component, r.cmpType, r.property, cutToGbkBytes(r.value, kLayoutValueBytes)});
    });
}

void resetLayout(Database& db, const QString& formKey)
{
    // Unlike storeLayout this is a single delete with no transact wrapper.
    db.exec(QStringLiteral("delete from admSetting where fForm = ?"), {formKey});
}

} // namespace sp
