#pragma once
#include <QList>
#include <QString>

class QWidget;

namespace sp {

// One stock row chosen in the item picker, as bill editors read it.
struct PickedItem {
    int fID = 0;
    QString fCode;
    QString fName;
    QString fSpec;
    QString fStore; // store name
    int fStoreID = 0;
    QString fBatchNo;
    int fUnitID = 0;
    QString fUnit;
    double fQty = 0; // quantity of that stock row
    QString fNotes;
};

// The item picker ("货品") as bill editors see it. The window lives in the
// base-data module, above the framework, so editors reach it through this
// interface and the shared-dialog table instead of by class.
class ItemPicker {
public:
    virtual ~ItemPicker() = default;
    // Fills the three search boxes before the picker is shown (used when the
    // item of an existing line is replaced).
    virtual void setSearchText(const QString& code, const QString& name, const QString& spec) = 0;
    // Shows the picker modally; true and the selected rows on OK.
    virtual bool pick(QWidget* parent, QList<PickedItem>& rows) = 0;
};

// The partner pickers ("选择客户", "选择供应商") return the chosen fID, -1 on cancel.
class PartnerPicker {
public:
    virtual ~PartnerPicker() = default;
    virtual int pick(QWidget* parent) = 0;
};

// The shared picker of the main window; without a main window (tests, the
// command-line tool) one is made on first use and kept for the process.
// nullptr when no module registers the form.
ItemPicker* itemPicker();
PartnerPicker* customerPicker();
PartnerPicker* providerPicker();

} // namespace sp
