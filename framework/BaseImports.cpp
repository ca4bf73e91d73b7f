/*
 * Builds the pick dialog with pages: the base constructor places the grids on the first page of a
 * page control, here kept as pgcImport and tsImport; addPage appends further pages.
 */
#include "framework/BaseImports.h"

#include "shell/FormRegistry.h"

#include <QTabWidget>

namespace sp {
namespace {
const FormRegistrar<TfrmBaseImports> kRegistrar(QStringLiteral("TfrmBaseImports"));
} // namespace

TfrmBaseImports::TfrmBaseImports(QWidget* parent) : TfrmBaseImport(parent, true)
{
    setObjectName(QStringLiteral("frmBaseImports"));
    pgcImport = pageControl();
    tsImport = gridHost();
}

QWidget* TfrmBaseImports::addPage(const QString& caption)
{
    auto* page = new QWidget(pgcImport);
    pgcImport->addTab(page, caption);
    return page;
}

} // namespace sp
