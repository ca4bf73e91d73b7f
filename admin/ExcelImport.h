#pragma once
#include "admin/SheetImport.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace sp {

class Database;

// "Excel导入": the import definitions (XlsImport) with their column grid
// ("excel列", "字段名", "数据类型"), and "导入", which reads a workbook, shows
// the preview with the messages of bad rows and writes every row or none
// (admin/SheetImport.h). Works on the program's own connection.
// Administrators only.
class TfrmExcelImport : public QWidget {
    Q_OBJECT
public:
    explicit TfrmExcelImport(QWidget* parent = nullptr);
    // The same on another connection (tests).
    explicit TfrmExcelImport(Database& db, QWidget* parent = nullptr);

    // Commands, also for tests.
    void appendDefinition(); // "新增"
    void editDefinition();   // "编辑"
    void deleteDefinition(); // "删除"
    bool saveDefinition();   // "保存"
    void moveTo(int row);    // "首条", "上条", "下条", "未条" and clicks in the list
    int currentRow() const;
    int definitionCount() const { return int(m_defs.size()); }
    // "导入" after its file dialog: prepare, preview, commit. True when rows
    // were written.
    bool importFile(const QString& file);

    // Shows the preview and returns whether the user chose to import; tests
    // put their own.
    std::function<bool(const sheetimport::Preview&, const QString& file)> confirmPreview;
    // The last preview shown (tests and the screenshot command).
    const sheetimport::Preview& lastPreview() const { return m_preview; }

    QTableWidget* grdDefine = nullptr;
    QTableWidget* grdCol = nullptr;
    QLineEdit* edtCode = nullptr;
    QLineEdit* edtName = nullptr;
    QComboBox* cboTarget = nullptr;
    QLineEdit* edtSheet = nullptr;
    QSpinBox* spnCol = nullptr;
    QSpinBox* spnFirstRow = nullptr;
    QCheckBox* chkUpdate = nullptr;
    QPushButton *btnAppend = nullptr, *btnEdit = nullptr, *btnDelete = nullptr, *btnSave = nullptr;
    QPushButton *btnFirst = nullptr, *btnPrior = nullptr, *btnNext = nullptr, *btnLast = nullptr;
    QPushButton *btnImport = nullptr, *btnClose = nullptr;

private:
    void build();
    void reload(qint64 keepId);
    void showDefinition();
    void setGridRows(int n);
    void fillFieldChoices();
    void setEditing(bool on);
    void updateActions();
    sheetimport::Definition fromEdits() const;
    BillUser user() const;

    Database& m_db;
    QList<sheetimport::Definition> m_defs;
    int m_row = -1;
    bool m_editing = false;
    bool m_appending = false;
    sheetimport::Preview m_preview;
};

} // namespace sp
