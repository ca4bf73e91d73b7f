/*
 * Creates labels and bound controls at fixed pixel positions on a grid of columns and rows. x, y
 * and editWidth turn column, row and span into coordinates; each control-making method places a
 * label, then its control beside it, applies the required tint and binds it to the builder's data
 * source.
 */
#include "basedata/PaneBuilder.h"

#include "basedata/DBComboBox.h"
#include "platform/DBControls.h"

#include <QLabel>

namespace sp {
namespace {
const QString kRequiredStyle = QStringLiteral("background: #fff8c0;");
constexpr int kRowHeight = 32;
constexpr int kGap = 24;
} // namespace

PaneBuilder::PaneBuilder(QWidget* pane, DataSource* source, int labelWidth, int editWidth)
    : m_pane(pane), m_source(source), m_labelWidth(labelWidth), m_editWidth(editWidth)
{
}

int PaneBuilder::x(int col) const
{
    // Each column takes a label, an edit and a gap: with the defaults, column 1 starts at 16 + 276
    // = 292.
    return 16 + col * (m_labelWidth + m_editWidth + kGap);
}

int PaneBuilder::y(int row) const
{
    // Rows are 32 pixels apart; row 2 starts at y 80.
    return 16 + row * kRowHeight;
}

int PaneBuilder::editWidth(int span) const
{
    // A span covers the extra columns' labels and gaps, so span 2 is 180·2 + 96 = 456 wide and
    // ends where column 1's edit ends, at x 544.
    return m_editWidth * span + (span - 1) * (m_labelWidth + kGap);
}

QLabel* PaneBuilder::label(const QString& text, const QString& name, int col, int row)
{
    auto* l = new QLabel(text, m_pane);
    l->setObjectName(name);
    l->setGeometry(x(col), y(row), m_labelWidth, 24);
    return l;
}

DBEdit* PaneBuilder::edit(const QString& field, const QString& caption, const QString& name, int col, int row,
                          int maxLength, bool required, int span)
{
    // The label's name is the control's with its three-letter prefix replaced: "edtCode" gives
    // "lblCode".
    label(caption, QStringLiteral("lbl") + name.mid(3), col, row);
    auto* e = new DBEdit(m_pane);
    e->setObjectName(name);
    e->setGeometry(x(col) + m_labelWidth, y(row), editWidth(span), 24);
    e->setMaxLength(maxLength);
    if (required)
        e->setStyleSheet(QStringLiteral("QLineEdit { %1 }").arg(kRequiredStyle));
    e->bind(m_source, field);
    return e;
}

DBCheckBox* PaneBuilder::check(const QString& field, const QString& caption, const QString& name, int col,
                               int row)
{
    // A check box carries its own caption, so no label is made; it sits in the edit column.
    auto* c = new DBCheckBox(caption, m_pane);
    c->setObjectName(name);
    c->setGeometry(x(col) + m_labelWidth, y(row), m_editWidth, 24);
    c->bind(m_source, field);
    return c;
}

DBComboBox* PaneBuilder::combo(const QString& field, const QString& caption, const QString& name, int col,
                               int row, const QStringList& texts, bool required)
{
    label(caption, QStringLiteral("lbl") + name.mid(3), col, row);
    auto* c = new DBComboBox(m_pane);
    c->setObjectName(name);
    c->setGeometry(x(col) + m_labelWidth, y(row), m_editWidth, 24);
    // The entries are filled in before binding, so they exist when the bound value is first shown.
    c->addItems(texts);
    if (required)
        c->setStyleSheet(QStringLiteral("QComboBox { %1 }").arg(kRequiredStyle));
    c->bind(m_source, field);
    return c;
}

} // namespace sp
