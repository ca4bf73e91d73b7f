#pragma once
#include "framework/BaseImport.h"

class QTabWidget;
class QWidget;

namespace sp {

// The pick dialog with pages: the header and line grids on the first page
// ("导入信息") of a page control, so that a derived dialog adds pages of its
// own (the contract copy's order and contract pages).
class TfrmBaseImports : public TfrmBaseImport {
    Q_OBJECT
public:
    explicit TfrmBaseImports(QWidget* parent = nullptr);

    QTabWidget* pgcImport;
    QWidget* tsImport;
    // Adds a page after the others; the dialog owns it.
    QWidget* addPage(const QString& caption);
};

} // namespace sp
