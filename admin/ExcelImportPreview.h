#pragma once
#include "admin/SheetImport.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace sp {

// The preview of "导入": the mapped rows as read, the messages of the rows
// that cannot be imported, and the button that writes them. With a single
// message the button stays off: nothing is written until every row is good.
class TfrmExcelImportPreview : public QDialog {
    Q_OBJECT
public:
    TfrmExcelImportPreview(const sheetimport::Preview& preview, const QString& file,
                           QWidget* parent = nullptr);

    QLabel* lblSummary = nullptr;
    QTableWidget* grdRows = nullptr;
    QListWidget* lstMessages = nullptr;
    QPushButton* btnImport = nullptr;
    QPushButton* btnCancel = nullptr;
};

} // namespace sp
