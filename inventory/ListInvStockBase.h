#pragma once
#include "framework/BaseList.h"

namespace sp {

// What the stock-in and stock-out lists share: the line view of the bills
// (bill number and date as the group), the header columns with the names of
// maker, department, storekeeper and confirming user.
class TfrmListInvStockBase : public TfrmBaseList {
    Q_OBJECT
public:
    struct HeaderColumn {
        const char* name;
        const char* label;
    };
    // bill "InvStockin" or "InvStockout"; header the shown header columns in order.
    TfrmListInvStockBase(const QString& bill, const QString& caption, const QList<HeaderColumn>& header,
                         QWidget* parent);

    // The line select: group key (number and date), item code, name,
    // specification and unit name, and all line columns.
    static QString stockLineSql(const QString& bill);

    DataSet* QDept;

private:
    QStringList m_headerOrder;
};

} // namespace sp
