#pragma once
#include "framework/BaseImport.h"
#include "framework/BomExplosion.h"

#include <optional>

class QLineEdit;
class QPushButton;

namespace sp {

// "导入物料清单(BOM)": the parents of a bill of materials (items marked as
// such) filtered by code and name, and the components of the current one.
class TfrmImportBom : public TfrmBaseImport {
    Q_OBJECT
public:
    explicit TfrmImportBom(QWidget* parent = nullptr);

    QLineEdit *edtCode, *edtName;
    QPushButton* btnFind;

    // Pre-fills the filter boxes (the current line's item) and applies them.
    void setFilter(const QString& code, const QString& name);
    // "检索(&F)" and every change of the boxes: the parents whose code and
    // name contain what the boxes say, taken literally.
    void btnFindClick();

    // The components on the line grid at `rows` (all of them for an empty list).
    QList<bom::Component> componentsAt(const QList<int>& rows) const;

    // What the user took: the parent and its components, the selected ones
    // in selection order or else all.
    struct Choice {
        qint64 parentId = 0;
        QString parentCode, parentName;
        QList<bom::Component> components;
    };
    // Shows the dialog with the boxes pre-filled; nothing on cancel.
    static std::optional<Choice> choose(QWidget* parent, const QString& code, const QString& name);
};

} // namespace sp
