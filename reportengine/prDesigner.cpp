/*
 * Implements the report template designer: a design grid control that turns mouse input on the
 * page into cell selection, boundary drags and floating-cell moves and resizes, and a dialog
 * window that wraps it with menus, toolbars, a cell panel, rulers, a status bar and file commands.
 * The control converts each mouse position with toPage and reports what happened through signals,
 * which the window handles by recording whether a grid cell or a floating cell was pressed last
 * and by showing that item's font, alignment and text in the toolbars. Most commands change the
 * model and then call edited(), which marks the template unsaved, recomputes layout, drops a
 * current cell that no longer exists and refreshes the grid and rulers. While the toolbars are
 * being filled from a cell, m_showing makes their handlers ignore the change so showing never
 * writes back. Templates are saved either to a file path or to a blob target, and closing with
 * unsaved changes saves first.
 */
#include "reportengine/prDesigner.h"

#include "platform/DialogHost.h"
#include "reportengine/prPageSetup.h"
#include "reportengine/prPrinter.h"
#include "reportengine/prRuler.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace sp::report {

namespace {

// The distance in page coordinates, as returned by toPage, within which a press or hover counts as
// being on an edge. It is used for grid boundaries and floating-cell edges alike.
constexpr int kEdge = 3; // how near an edge the mouse grabs it
// The window title while no file or blob is loaded; closeFile puts it back.
const QString kNoFile = QStringLiteral("[无文件名] ");
// The file-dialog filter used by open, save and save-as: .prt files first, then all files.
const QString kPrtFilter = QStringLiteral("prt报表 (*.prt);;所有文件 (*)");

// Unpacks a packed colour with red in the low byte, green in the next and blue in the third; the
// top byte is ignored. Example: 0x00FF8000 gives red 0x00, green 0x80, blue 0xFF.
QColor fromColorRef(quint32 v)
{
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

// Packs a colour the way fromColorRef unpacks it, so the two round-trip; alpha is dropped and the
// top byte stays zero.
quint32 toColorRef(const QColor& c)
{
    return quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16);
}

// Converts a font height to points, rounding to the nearest: |lfHeight| * 72 / kLogPixels.
// Example: a height of minus one sixth of kLogPixels gives 12 points. The absolute value lets
// positive and negative heights both work.
int pointSize(const LogFont& f)
{
    return int(std::abs(f.lfHeight) * 72.0 / kLogPixels + 0.5);
}

// Builds a font from the toolbar or font-dialog choices, starting from the default font so fields
// not set here keep their defaults.
LogFont makeFont(const QString& face, int points, bool bold, bool italic, bool underline, bool strike)
{
    LogFont lf = LogFont::defaultFont();
    lf.setFaceName(face);
    // Stores the height as the negative of the rounded pixel height, points * kLogPixels / 72;
    // pointSize takes the absolute value back, so 12 points round-trips to 12.
    lf.lfHeight = -int(points * double(kLogPixels) / 72.0 + 0.5);
    // Bold is weight 700 and regular 400; showTextState treats only exactly 700 as bold.
    lf.lfWeight = bold ? 700 : 400;
    lf.lfItalic = italic;
    lf.lfUnderline = underline;
    lf.lfStrikeOut = strike;
    return lf;
}

// Creates a dialog that callers own through a unique_ptr, so delete-on-close stays off; deleting
// on close as well would free it twice. The object name is set like every other widget here.
QDialog* newDialog(QWidget* parent, const char* name, const QString& title)
{
    auto* d = new QDialog(parent);
    d->setObjectName(QLatin1String(name));
    d->setWindowTitle(title);
    // Explicitly off: the unique_ptr in each command deletes the dialog when it leaves scope.
    d->setAttribute(Qt::WA_DeleteOnClose, false);
    return d;
}

// Adds an OK/Cancel button box wired to accept and reject, so runDialog returns true only for OK.
QDialogButtonBox* okCancel(QDialog* d)
{
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d);
    box->setObjectName(QStringLiteral("buttons"));
    QObject::connect(box, &QDialogButtonBox::accepted, d, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, d, &QDialog::reject);
    return box;
}

// An image as a picture of its own size on white: icons and other
// transparent images have nothing behind them in a bitmap.
ReportPicture pictureOf(const QImage& img)
{
    // The bitmap has no alpha channel; filling it white first makes transparent pixels come out
    // white. The image is drawn at the origin at its own size, so nothing is scaled.
    QImage bmp(img.size(), QImage::Format_RGB32);
    bmp.fill(Qt::white);
    QPainter p(&bmp);
    p.drawImage(0, 0, img);
    p.end();
    return ReportPicture::fromImage(bmp);
}

} // namespace

// ================================================================ design control

TPRDesignControl::TPRDesignControl(QWidget* parent) : TPRControl(parent)
{
    // Mouse tracking makes mouseMoveEvent run without a pressed button, which the hover cursor and
    // the ruler hairlines need.
    setObjectName(QStringLiteral("prDesignGrid"));
    setMouseTracking(true);
    // Puts the model into edit mode; afterLoad sets the same two fields again after each load,
    // since loading may replace them.
    model().CReportEdit = true;
    model().PrintMode = 0;
}

// Returns the first non-slave cell whose bottom edge lies within kEdge of the point vertically and
// whose horizontal span [left, right) contains it; null when none does. Example: a bottom at 100
// is hit for y from 97 to 103.
TReportCell* TPRDesignControl::bottomEdgeAt(const QPoint& p) const
{
    for (const auto& l : model().Lines)
        for (const auto& c : l->Cells) {
            const PRRect& r = c->CellRect;
            if (!c->isSlave() && std::abs(p.y() - r.bottom) <= kEdge && p.x() >= r.left && p.x() < r.right)
                return c.get();
        }
    return nullptr;
}

// The same search for right edges: within kEdge horizontally and inside [top, bottom) vertically;
// null when none does.
TReportCell* TPRDesignControl::rightEdgeAt(const QPoint& p) const
{
    for (const auto& l : model().Lines)
        for (const auto& c : l->Cells) {
            const PRRect& r = c->CellRect;
            if (!c->isSlave() && std::abs(p.x() - r.right) <= kEdge && p.y() >= r.top && p.y() < r.bottom)
                return c.get();
        }
    return nullptr;
}

// Chooses the cursor while no drag is active: resize cursors over right or bottom edges, a text
// cursor inside a grid cell, the arrow elsewhere.
void TPRDesignControl::hoverCursor(const QPoint& p)
{
    if (rightEdgeAt(p))
        setCursor(Qt::SizeHorCursor);
    else if (bottomEdgeAt(p))
        setCursor(Qt::SizeVerCursor);
    else if (model().gridCellAt(p.x(), p.y()))
        setCursor(Qt::IBeamCursor);
    else
        setCursor(Qt::ArrowCursor);
}

void TPRDesignControl::mousePressEvent(QMouseEvent* event)
{
    // The in-place editor is closed before any selection, drag or menu starts, so it never stays
    // open over a cell that is about to change.
    closeEditor();
    TPRClass& doc = model();
    const QPoint page = toPage(event->position().toPoint());
    // The press position is the origin for every drag: mouseMoveEvent measures dx and dy from it,
    // and mouseReleaseEvent compares against it to tell whether the mouse moved.
    m_pressPage = page;
    // The right button only selects and opens a context menu, floating cells before grid cells. A
    // grid cell already in the selection keeps the whole selection, so the menu's commands apply
    // to all of it.
    if (event->button() == Qt::RightButton) {
        if (TPRMoveCell* m = doc.moveCellAt(page.x(), page.y())) {
            doc.CurrentMoveCell = m;
            emit moveCellPressed(m);
            emit moveCellMenuRequested(event->globalPosition().toPoint());
        } else if (TReportCell* c = doc.gridCellAt(page.x(), page.y())) {
            if (!doc.isSelected(c)) {
                doc.ClearSelection();
                doc.Selection.append(c);
            }
            update();
            emit cellPressed(c);
            emit cellMenuRequested(event->globalPosition().toPoint());
        }
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;

    // Floating cells lie over the grid, so they are hit first.
    for (auto it = doc.MoveCells.rbegin(); it != doc.MoveCells.rend(); ++it) {
        TPRMoveCell* m = it->get();
        const PRRect& r = m->Rect;
        // The hit box is the cell's rectangle widened by kEdge on each side, so an edge can be
        // grabbed from just outside it too.
        if (page.x() < r.left - kEdge || page.x() > r.right + kEdge || page.y() < r.top - kEdge ||
            page.y() > r.bottom + kEdge)
            continue;
        // Edges are tried bottom, top, right, left, and anything else moves the whole cell. Near a
        // corner the horizontal edges win: a press within kEdge of both the bottom and the right
        // edge resizes the bottom.
        if (std::abs(page.y() - r.bottom) <= kEdge)
            m_drag = Drag::MoveBottom;
        else if (std::abs(page.y() - r.top) <= kEdge)
            m_drag = Drag::MoveTop;
        else if (std::abs(page.x() - r.right) <= kEdge)
            m_drag = Drag::MoveRight;
        else if (std::abs(page.x() - r.left) <= kEdge)
            m_drag = Drag::MoveLeft;
        else
            m_drag = Drag::MoveWhole;
        m_dragMove = m;
        // A snapshot of the rectangle at press time. Every move is computed from this snapshot
        // plus the total mouse delta, not step by step, and release compares the final rectangle
        // against it.
        m_moveStart = r;
        doc.CurrentMoveCell = m;
        update();
        emit moveCellPressed(m);
        return;
    }
    // While add mode is armed, a click on empty page (not on a grid cell) places a new floating
    // cell. The mode stays armed if AddMoveCellAt returns null, and a click on a grid cell is
    // swallowed without selecting it.
    if (addingMoveCell && !doc.gridCellAt(page.x(), page.y())) {
        if (TPRMoveCell* m = doc.AddMoveCellAt(page.x(), page.y())) {
            addingMoveCell = false;
            doc.CurrentMoveCell = m;
            update();
            emit moveCellAdded(m);
            emit changed();
        }
        return;
    }
    // Grid boundaries are tried bottom edge first, so at a cell's bottom-right corner a line drag
    // starts rather than a column drag.
    if (TReportCell* c = bottomEdgeAt(page)) {
        m_drag = Drag::Line;
        m_dragCell = c;
        // The guide starts on the current boundary so paintEvent draws it at once; the model
        // itself changes only on release.
        m_guide = c->CellRect.bottom;
        update();
        return;
    }
    if (TReportCell* c = rightEdgeAt(page)) {
        m_drag = Drag::Column;
        m_dragCell = c;
        m_guide = c->CellRect.right;
        update();
        return;
    }
    // A plain click replaces the selection and a shift-click adds to it; a cell already selected
    // is never appended twice.
    if (TReportCell* c = doc.gridCellAt(page.x(), page.y())) {
        if (!(event->modifiers() & Qt::ShiftModifier))
            doc.ClearSelection();
        if (!doc.isSelected(c))
            doc.Selection.append(c);
        doc.CurrentMoveCell = nullptr;
        update();
        emit cellPressed(c);
        return;
    }
    // A click on empty space drops the current floating cell but leaves the grid selection as it
    // was.
    doc.CurrentMoveCell = nullptr;
    update();
    emit nothingPressed();
}

void TPRDesignControl::mouseMoveEvent(QMouseEvent* event)
{
    TPRClass& doc = model();
    const QPoint page = toPage(event->position().toPoint());
    emit mouseAt(page);
    // The total offset since the press, used by the floating-cell cases.
    const int dx = page.x() - m_pressPage.x();
    const int dy = page.y() - m_pressPage.y();
    const PRRect& s = m_moveStart;
    switch (m_drag) {
    case Drag::None:
        hoverCursor(page);
        return;
    case Drag::Line: {
        // The guide follows the mouse but is clamped to the range the model allows for this
        // boundary, so the line cannot cross its neighbours.
        const TPRClass::Range r = doc.LineBoundaryRange(m_dragCell);
        m_guide = std::clamp(page.y(), r.min, r.max);
        break;
    }
    case Drag::Column: {
        const TPRClass::Range r = doc.ColumnBoundaryRange(m_dragCell);
        m_guide = std::clamp(page.x(), r.min, r.max);
        break;
    }
    case Drag::MoveBottom: {
        // The bottom stays at least 5 below the top and at most 10 above the page height; the
        // std::max keeps clamp's upper bound from falling below its lower one. Example: top 100,
        // bottom 150, drag up by 60 gives 90, clamped to 105.
        const qint32 bottom = std::clamp(s.bottom + dy, s.top + 5, std::max(s.top + 5, doc.PageHeight - 10));
        m_dragMove->setGeometry(s.left, s.top, s.width(), bottom - s.top);
        break;
    }
    case Drag::MoveTop: {
        // The top may move up freely but stays at least 5 above the bottom, which itself stays
        // put.
        const qint32 top = std::min(s.top + dy, s.bottom - 5);
        m_dragMove->setGeometry(s.left, top, s.width(), s.bottom - top);
        break;
    }
    case Drag::MoveRight: {
        // Like the bottom case: the right edge stays at least 5 right of the left edge and at most
        // 5 inside the page width.
        const qint32 right = std::clamp(s.right + dx, s.left + 5, std::max(s.left + 5, doc.PageWidth - 5));
        m_dragMove->setGeometry(s.left, s.top, right - s.left, s.height());
        break;
    }
    case Drag::MoveLeft: {
        // The left edge stays at least 5 left of the right edge, which itself stays put.
        const qint32 left = std::min(s.left + dx, s.right - 5);
        m_dragMove->setGeometry(left, s.top, s.right - left, s.height());
        break;
    }
    case Drag::MoveWhole:
        // Moving keeps the size and stops the top-left corner at zero on each axis.
        m_dragMove->setGeometry(std::max(0, s.left + dx), std::max(0, s.top + dy), s.width(), s.height());
        break;
    }
    update();
}

void TPRDesignControl::mouseReleaseEvent(QMouseEvent* event)
{
    TPRClass& doc = model();
    const QPoint page = toPage(event->position().toPoint());
    // A press and release at the same spot changes no grid boundary, even if the mouse wandered in
    // between.
    const bool moved = page != m_pressPage;
    bool change = false;
    switch (m_drag) {
    case Drag::None:
        break;
    case Drag::Line:
        // Boundary drags reach the model only here, through the clamped guide position; the
        // model's result decides whether anything changed.
        change = moved && doc.MoveLineBoundary(m_dragCell, m_guide);
        break;
    case Drag::Column:
        change = moved && doc.MoveColumnBoundary(m_dragCell, m_guide);
        break;
    default:
        // Floating-cell drags already resized the cell during the move, so a change is counted
        // whenever its rectangle differs from the press-time snapshot.
        change = m_dragMove && !(m_dragMove->Rect == m_moveStart);
        break;
    }
    // The drag state is cleared on every release, including a release with no drag; a guide of -1
    // stops paintEvent from drawing it.
    m_drag = Drag::None;
    m_dragCell = nullptr;
    m_dragMove = nullptr;
    m_guide = -1;
    update();
    if (change)
        emit changed();
}

void TPRDesignControl::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click clears the selection and opens the in-place editor on the floating cell under
    // the mouse, or else on the grid cell; empty space opens nothing.
    TPRClass& doc = model();
    const QPoint page = toPage(event->position().toPoint());
    doc.ClearSelection();
    update();
    if (TPRMoveCell* m = doc.moveCellAt(page.x(), page.y()))
        openEditor(m);
    else if (TReportCell* c = doc.gridCellAt(page.x(), page.y()))
        openEditor(c);
}

void TPRDesignControl::paintEvent(QPaintEvent* event)
{
    TPRControl::paintEvent(event);
    // A guide is drawn only during a line or column drag, over whatever the base control painted.
    if (m_guide < 0 || (m_drag != Drag::Line && m_drag != Drag::Column))
        return;
    QPainter p(this);
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    // The guide is held in page coordinates and scaled by the zoom percentage to widget pixels.
    // Example: a guide at 200 with Zoom 150 is drawn at pixel 300.
    const double z = model().Zoom / 100.0;
    const int g = int(m_guide * z);
    if (m_drag == Drag::Line)
        p.drawLine(0, g, width(), g);
    else
        p.drawLine(g, 0, g, height());
}

// ================================================================ designer

TfrmDesigner::TfrmDesigner(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmDesigner"));
    setWindowTitle(kNoFile);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(900, 650);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The grid is created before the actions and panels whose handlers reach it.
    m_grid = new TPRDesignControl;
    buildActions();
    // Menus and toolbars come after buildActions because they look actions up by object name, and
    // the cell panel uses acDataField the same way.
    layout->setMenuBar(buildMenus());
    buildToolBars(layout);
    buildCellPanel(layout);

    // A 2x2 layout: a blank corner, the horizontal ruler across the top, the vertical ruler down
    // the left side and the scrolling page in the remaining cell.
    auto* area = new QGridLayout;
    area->setSpacing(0);
    m_hRuler = new TprRuler(Qt::Horizontal, this);
    m_hRuler->setObjectName(QStringLiteral("rulerH"));
    m_vRuler = new TprRuler(Qt::Vertical, this);
    m_vRuler->setObjectName(QStringLiteral("rulerV"));
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("sbxPage"));
    m_scroll->setBackgroundRole(QPalette::Dark);
    QPalette pal = m_scroll->palette();
    pal.setColor(QPalette::Dark, QColor(128, 128, 128));
    m_scroll->setPalette(pal);
    // The holder is grey around the page; the grid sits 8 pixels in, and updateRulers sizes the
    // holder to the grid plus 16, leaving an 8-pixel margin on every side.
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("pageHolder"));
    holder->setAutoFillBackground(true);
    holder->setPalette(pal);
    holder->setBackgroundRole(QPalette::Dark);
    m_grid->setParent(holder);
    // The page itself is white whatever the grey around it.
    QPalette page = m_grid->palette();
    page.setColor(QPalette::Window, Qt::white);
    m_grid->setPalette(page);
    m_grid->setBackgroundRole(QPalette::Window);
    m_grid->move(8, 8);
    m_scroll->setWidget(holder);
    area->addWidget(new QWidget(this), 0, 0);
    area->addWidget(m_hRuler, 0, 1);
    area->addWidget(m_vRuler, 1, 0);
    area->addWidget(m_scroll, 1, 1);
    layout->addLayout(area, 1);

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("statusBar"));
    m_status = new QLabel(status);
    m_status->setObjectName(QStringLiteral("lblMouse"));
    m_posStatus = new QLabel(status);
    m_posStatus->setObjectName(QStringLiteral("lblPosition"));
    status->addWidget(m_status, 1);
    status->addWidget(m_posStatus, 1);
    layout->addWidget(status);

    // Scrolling moves the page under the rulers, so both scroll bars re-align the ruler origins.
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, &TfrmDesigner::updateRulers);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &TfrmDesigner::updateRulers);
    // m_target records what was pressed last: 1 a grid cell, 2 a floating cell, 0 neither.
    // validateCurrent returns it to 0 when that item is gone.
    connect(m_grid, &TPRDesignControl::cellPressed, this, [this](TReportCell* c) {
        m_target = 1;
        m_currentCell = c;
        showCellState(c);
    });
    connect(m_grid, &TPRDesignControl::moveCellPressed, this, [this](TPRMoveCell* m) {
        m_target = 2;
        showMoveCellState(m);
    });
    connect(m_grid, &TPRDesignControl::nothingPressed, this, [this] { m_target = 0; });
    connect(m_grid, &TPRDesignControl::moveCellAdded, this, [this](TPRMoveCell* m) {
        // Unchecking the add button fires toggled, which disarms add mode in the grid as well.
        action(QStringLiteral("acAddMoveCell"))->setChecked(false);
        m_target = 2;
        showMoveCellState(m);
    });
    connect(m_grid, &TPRDesignControl::changed, this, &TfrmDesigner::edited);
    // Typing in the in-place editor only marks the template unsaved and keeps the editor over its
    // cell; no layout is recomputed per keystroke.
    connect(m_grid, &TPRControl::edited, this, [this] {
        // Typing in the in-place editor: the cell has the text already.
        m_saved = false;
        m_grid->followEditor();
    });
    // Every mouse move updates both ruler hairlines and the coordinate readout in the status bar.
    connect(m_grid, &TPRDesignControl::mouseAt, this, [this](const QPoint& p) {
        m_hRuler->setHairLine(p.x());
        m_vRuler->setHairLine(p.y());
        m_status->setText(QStringLiteral("X:%1 Y:%2").arg(p.x()).arg(p.y()));
    });
    connect(m_grid, &TPRDesignControl::cellMenuRequested, this,
            [this](const QPoint& pos) { m_cellMenu->popup(pos); });
    connect(m_grid, &TPRDesignControl::moveCellMenuRequested, this,
            [this](const QPoint& pos) { m_moveMenu->popup(pos); });

    // A new designer starts with the default page size and a laid-out empty grid; m_saved is set
    // last so closing it untouched saves nothing.
    DefaultPageSize(model());
    model().RecalcLayout();
    m_grid->refresh();
    updateRulers();
    m_saved = true;
}

TfrmDesigner::~TfrmDesigner() = default;

// Creates a named action owned by the dialog and connects its slot when one is given; callers
// passing no slot connect toggled themselves. The action is added to the dialog itself so its
// shortcut stays active even when no menu or toolbar showing it is visible.
QAction* TfrmDesigner::addAction(const char* name, const QString& text, std::function<void()> slot,
                                 const QKeySequence& key)
{
    auto* a = new QAction(text, this);
    a->setObjectName(QLatin1String(name));
    if (!key.isEmpty())
        a->setShortcut(key);
    if (slot)
        connect(a, &QAction::triggered, this, [slot = std::move(slot)] { slot(); });
    QDialog::addAction(a);
    return a;
}

// Finds an action by object name among all descendants; null when there is none. Most callers
// dereference the result at once, so every name used must be created in buildActions.
QAction* TfrmDesigner::action(const QString& objectName) const
{
    return findChild<QAction*>(objectName);
}

void TfrmDesigner::buildActions()
{
    // Structural commands on the selection.
    auto onSelection = [this](bool (TPRClass::*op)()) {
        return [this, op] {
            if (!needSelection())
                return;
            if ((model().*op)())
                edited();
        };
    };
    addAction("acOpen", QStringLiteral("打开(&O)"), [this] { cmdOpen(); });
    addAction(
        "acSave", QStringLiteral("保存"), [this] { save(); }, Qt::Key_F2);
    addAction("acSaveAs", QStringLiteral("保存为(&S)"), [this] {
        // The path comes only from the chooseFile hook; when the hook is unset the path stays
        // empty and nothing is saved.
        const QString path =
            chooseFile ? chooseFile(QStringLiteral("保存PReport文件"), kPrtFilter, true) : QString();
        if (!path.isEmpty())
            saveAs(path);
    });
    addAction("acClose", QStringLiteral("关闭(&C)"), [this] {
        closeFile();
    })->setToolTip(QStringLiteral("关闭当前文件"));
    addAction(
        "acExit", QStringLiteral("退出(&X)"), [this] { close(); }, QKeySequence(Qt::ALT | Qt::Key_F4));
    addAction(
        "acNewTable", QStringLiteral("新建表格(&N)"), [this] { newTable(); },
        QKeySequence(Qt::CTRL | Qt::Key_N));
    addAction("acDeleteTable", QStringLiteral("删除表格"), [this] { cmdDeleteTable(); });
    addAction("acInsertLine", QStringLiteral("插入行(&I)"), onSelection(&TPRClass::InsertLineAbove));
    addAction("acInsertLineBelow", QStringLiteral("增加行"), onSelection(&TPRClass::InsertLineBelow));
    addAction("acAddLine", QStringLiteral("添加行(&A)"), onSelection(&TPRClass::AddLine));
    // DeleteLines gives no result here, so edited runs whenever something was selected.
    addAction("acDeleteLine", QStringLiteral("删除行(&D)"), [this] {
        if (!needSelection())
            return;
        model().DeleteLines();
        edited();
    });
    addAction("acInsertCell", QStringLiteral("插入单元格"), onSelection(&TPRClass::InsertCell));
    addAction("acAddCell", QStringLiteral("添加单元格"), onSelection(&TPRClass::AddCell));
    addAction("acDeleteCell", QStringLiteral("删除单元格"), onSelection(&TPRClass::DeleteCells));
    addAction("acMerge", QStringLiteral("合并单元格(&C)"), onSelection(&TPRClass::MergeCells));
    addAction("acUnmerge", QStringLiteral("拆分单元格(&L)"), [this] {
        if (!needSelection())
            return;
        // After unmerging, the toolbar's current font is applied to the selection, then the grid
        // is refreshed.
        if (model().UnmergeCell()) {
            applyToolbarFont();
            edited();
        }
    });
    addAction("acSplit", QStringLiteral("拆分单元格"), [this] {
        cmdSplit();
    })->setToolTip(QStringLiteral("横向拆分单元格"));
    addAction("acBorders", QStringLiteral("边框线"), [this] { cmdBorders(); });
    addAction("acDiagonal", QStringLiteral("斜线"), [this] { cmdDiagonals(); });
    addAction("acFont", QStringLiteral("字体..."), [this] { cmdFont(); });
    addAction("acColor", QStringLiteral("颜色..."), [this] { cmdColors(); });
    addAction("acTextColor", QStringLiteral("前景色"), [this] { cmdTextColor(false); });
    addAction("acBackColor", QStringLiteral("背景色"), [this] { cmdTextColor(true); });
    const std::pair<const char*, QString> styles[] = {{"acBold", QStringLiteral("黑体")},
                                                      {"acItalic", QStringLiteral("斜体")},
                                                      {"acUnderline", QStringLiteral("下划线")},
                                                      {"acStrikeOut", QStringLiteral("删除线")}};
    // Each style toggle rewrites the target's font from all toolbar values, but not while
    // m_showing, when the toolbar is only being filled from a cell.
    for (const auto& [name, text] : styles) {
        QAction* a = addAction(name, text, [this] {
            if (!m_showing)
                applyToolbarFont();
        });
        a->setCheckable(true);
    }
    // One group per direction; groups are exclusive by default, so one button per direction stays
    // pressed.
    m_horzGroup = new QActionGroup(this);
    m_vertGroup = new QActionGroup(this);
    const std::pair<const char*, QString> aligns[] = {
        {"acAlignLeft", QStringLiteral("左对齐")},     {"acAlignCenter", QStringLiteral("左右居中")},
        {"acAlignRight", QStringLiteral("右对齐")},    {"acAlignTop", QStringLiteral("靠上")},
        {"acAlignMiddle", QStringLiteral("垂直居中")}, {"acAlignBottom", QStringLiteral("靠下")}};
    for (int i = 0; i < 6; ++i) {
        QAction* a = addAction(aligns[i].first, aligns[i].second, [this] {
            if (!m_showing)
                cmdAlignment();
        });
        a->setCheckable(true);
        // The value is the button's position in its group: left, center and right give 0, 1 and 2,
        // and top, middle and bottom likewise. Example: acAlignMiddle, the fifth entry, gets 4 % 3
        // = 1. showTextState relies on this, checking the group action at the alignment's index.
        a->setData(i % 3);
        (i < 3 ? m_horzGroup : m_vertGroup)->addAction(a);
    }
    addAction("acDataField", QStringLiteral("选择单元格数据源"), [this] { cmdDataField(); });
    addAction("acFillPicture", QStringLiteral("填图片"), [this] { cmdPicture(false); });
    addAction("acClearPicture", QStringLiteral("清图片"), [this] { cmdPicture(true); });
    addAction("acBackground", QStringLiteral("背景图"), [this] { cmdBackground(false); });
    addAction("acClearBackground", QStringLiteral("清除背景图"), [this] { cmdBackground(true); });
    // Checked means hidden, so the model flag is the inverse of the button; acPrintLines and
    // acPrintText below are inverted the same way, acMergeEqual is not.
    QAction* a = addAction("acShowBackground", QStringLiteral("隐藏背景图"), nullptr);
    a->setCheckable(true);
    connect(a, &QAction::toggled, this, [this](bool down) {
        model().ShowBackground = !down;
        m_grid->update();
    });
    a = addAction("acPrintLines", QStringLiteral("是否打印表格线"), nullptr);
    a->setCheckable(true);
    connect(a, &QAction::toggled, this, [this](bool down) {
        if (m_showing)
            return;
        model().PrintLines = !down;
        edited();
    });
    a = addAction("acPrintText", QStringLiteral("是否打印文本"), nullptr);
    a->setCheckable(true);
    connect(a, &QAction::toggled, this, [this](bool down) {
        if (m_showing)
            return;
        model().SetPrintText(!down);
        edited();
    });
    a = addAction("acMergeEqual", QStringLiteral("不显示上下格子"), nullptr);
    a->setCheckable(true);
    connect(a, &QAction::toggled, this, [this](bool down) {
        if (m_showing)
            return;
        model().SetMergeEqualVertically(down);
        edited();
    });
    addAction("acPrintSetting", QStringLiteral("打印设置"), [this] { cmdPrintSetting(); });
    addAction("acPageSetup", QStringLiteral("页面设置(&P)"), [this] { cmdPageSetup(); });
    addAction("acAddPaper", QStringLiteral("新增纸张"), [this] { cmdAddPaper(); });
    addAction(
        "acPrint", QStringLiteral("打印"), [this] { cmdPrint(); }, QKeySequence(Qt::CTRL | Qt::Key_P));
    // Zoom steps by 10 percent from the current model zoom.
    addAction("acZoomOut", QStringLiteral("缩小"), [this] { setZoom(model().Zoom - 10); });
    addAction("acZoomIn", QStringLiteral("放大"), [this] { setZoom(model().Zoom + 10); });
    // Arms the grid's add mode: the next left click on empty page places a floating cell, and
    // moveCellAdded unchecks the button again.
    a = addAction("acAddMoveCell", QStringLiteral("新增移动单元格"), nullptr);
    a->setCheckable(true);
    connect(a, &QAction::toggled, this, [this](bool down) { m_grid->addingMoveCell = down; });
    // Deletes every floating cell without asking and calls edited even when there were none.
    addAction("acDeleteAllMove", QStringLiteral("删除全部单元格"), [this] {
        model().DeleteAllMoveCells();
        m_target = 0;
        edited();
    });
    addAction("acDeleteMove", QStringLiteral("删除"), [this] {
        if (model().DeleteMoveCell(model().CurrentMoveCell)) {
            m_target = 0;
            edited();
        }
    });
}

QMenuBar* TfrmDesigner::buildMenus()
{
    auto* bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("menuBar"));
    // Adds actions by name; an empty string stands for a separator.
    auto add = [this](QMenu* m, std::initializer_list<const char*> names) {
        for (const char* n : names) {
            if (!*n)
                m->addSeparator();
            else
                m->addAction(action(QLatin1String(n)));
        }
    };
    m_fileMenu = bar->addMenu(QStringLiteral("文件(&F)"));
    m_fileMenu->setObjectName(QStringLiteral("mnuFile"));
    add(m_fileMenu, {"acOpen", "acSave", "acSaveAs", "acClose", ""});
    // The recent-files submenu is filled on each showing of the File menu, so it always reflects
    // the settings file.
    m_recentMenu = m_fileMenu->addMenu(QStringLiteral("最近设计的文件"));
    m_recentMenu->setObjectName(QStringLiteral("mnuRecent"));
    add(m_fileMenu, {"", "acPrintSetting", "acPageSetup", "acAddPaper", "acPrint", "", "acExit"});
    connect(m_fileMenu, &QMenu::aboutToShow, this, &TfrmDesigner::rebuildRecentMenu);
    QMenu* table = bar->addMenu(QStringLiteral("表格(&T)"));
    add(table,
        {"acNewTable", "acDeleteTable", "", "acInsertLine", "acInsertLineBelow", "acAddLine", "acDeleteLine",
         "", "acInsertCell", "acAddCell", "acDeleteCell", "", "acMerge", "acUnmerge", "acSplit"});
    QMenu* format = bar->addMenu(QStringLiteral("格式(&O)"));
    add(format, {"acBorders",
                 "acDiagonal",
                 "acFont",
                 "acColor",
                 "acTextColor",
                 "acBackColor",
                 "",
                 "acDataField",
                 "acFillPicture",
                 "acClearPicture",
                 "acBackground",
                 "acClearBackground",
                 "acShowBackground",
                 "",
                 "acPrintLines",
                 "acPrintText",
                 "acMergeEqual",
                 "",
                 "acAddMoveCell",
                 "acDeleteAllMove"});
    QMenu* view = bar->addMenu(QStringLiteral("查看(&V)"));
    add(view, {"acZoomIn", "acZoomOut"});

    // The context menu for grid cells, shown by cellMenuRequested at the click's screen position.
    m_cellMenu = new QMenu(this);
    m_cellMenu->setObjectName(QStringLiteral("pmCell"));
    add(m_cellMenu,
        {"acInsertLine", "acInsertLineBelow", "acDeleteLine", "", "acInsertCell", "acAddCell", "acDeleteCell",
         "", "acMerge", "acUnmerge", "acSplit", "", "acBorders", "acDiagonal", "acFont", "acColor"});
    m_moveMenu = new QMenu(this);
    m_moveMenu->setObjectName(QStringLiteral("pmMoveCell"));
    m_moveMenu->addAction(action(QStringLiteral("acDeleteMove")));
    // The delete-all entry is a separate action forwarding to acDeleteAllMove, so both run the
    // same handler.
    QAction* all = m_moveMenu->addAction(QStringLiteral("删除全部"));
    connect(all, &QAction::triggered, action(QStringLiteral("acDeleteAllMove")), &QAction::trigger);
    return bar;
}

void TfrmDesigner::buildToolBars(QVBoxLayout* layout)
{
    auto* bar1 = new QToolBar(this);
    bar1->setObjectName(QStringLiteral("tbMain"));
    for (const char* n : {"acOpen",
                          "acSave",
                          "acNewTable",
                          "acPrint",
                          "",
                          "acZoomOut",
                          "acZoomIn",
                          "",
                          "acMerge",
                          "acUnmerge",
                          "acSplit",
                          "acBorders",
                          "acDiagonal",
                          "",
                          "acAddMoveCell",
                          "acShowBackground",
                          "acPrintLines",
                          "acPrintText",
                          "acMergeEqual",
                          "",
                          "acExit"}) {
        if (!*n)
            bar1->addSeparator();
        else
            bar1->addAction(action(QLatin1String(n)));
    }
    layout->addWidget(bar1);

    auto* bar2 = new QToolBar(this);
    bar2->setObjectName(QStringLiteral("tbFormat"));
    m_cboFontName = new QComboBox(bar2);
    m_cboFontName->setObjectName(QStringLiteral("cboFontName"));
    m_cboFontName->setEditable(true);
    m_cboFontName->addItems({QStringLiteral("宋体"), QStringLiteral("黑体"), QStringLiteral("楷体"),
                             QStringLiteral("仿宋"), QStringLiteral("Arial"),
                             QStringLiteral("Times New Roman")});
    m_cboFontSize = new QComboBox(bar2);
    m_cboFontSize->setObjectName(QStringLiteral("cboFontSize"));
    m_cboFontSize->setEditable(true);
    for (int s : {5, 6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
        m_cboFontSize->addItem(QString::number(s));
    // Starts at 12 points, which is also the value until a cell is pressed.
    m_cboFontSize->setCurrentText(QStringLiteral("12"));
    bar2->addWidget(m_cboFontName);
    bar2->addWidget(m_cboFontSize);
    for (const char* n : {"acBold", "acItalic", "acUnderline", "acStrikeOut", "", "acAlignLeft",
                          "acAlignCenter", "acAlignRight", "acAlignTop", "acAlignMiddle", "acAlignBottom", "",
                          "acTextColor", "acBackColor", "acFont"}) {
        if (!*n)
            bar2->addSeparator();
        else
            bar2->addAction(action(QLatin1String(n)));
    }
    layout->addWidget(bar2);
    // textActivated fires only for the user's own choice or Enter, not for the setCurrentText
    // calls in showTextState; the m_showing test guards as well.
    auto fontChanged = [this] {
        if (!m_showing)
            applyToolbarFont();
    };
    connect(m_cboFontName, &QComboBox::textActivated, this, fontChanged);
    connect(m_cboFontSize, &QComboBox::textActivated, this, fontChanged);
}

void TfrmDesigner::buildCellPanel(QVBoxLayout* layout)
{
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlCell"));
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(4, 2, 4, 2);
    row->addWidget(new QLabel(QStringLiteral("单元格内容"), panel));
    m_edtContent = new QLineEdit(panel);
    m_edtContent->setObjectName(QStringLiteral("edtContent"));
    // Cell text typed here is capped at 3000 characters.
    m_edtContent->setMaxLength(3000);
    row->addWidget(m_edtContent, 3);
    auto* pick = new QToolButton(panel);
    pick->setObjectName(QStringLiteral("btnDataField"));
    pick->setDefaultAction(action(QStringLiteral("acDataField")));
    row->addWidget(pick);
    row->addWidget(new QLabel(QStringLiteral("变量与函数"), panel));
    m_cboFunctions = new QComboBox(panel);
    m_cboFunctions->setObjectName(QStringLiteral("cboFunctions"));
    m_cboFunctions->addItems({QStringLiteral("行号"), QStringLiteral("第?页"), QStringLiteral("第?/N页"),
                              QStringLiteral("第N-?页"), QStringLiteral("第?页共N页"), QStringLiteral("?/N"),
                              QStringLiteral("时间()"), QStringLiteral("日期()"),
                              QStringLiteral("日期时间()"), QStringLiteral("列累计()"),
                              QStringLiteral("列合计()"), QStringLiteral("年()"), QStringLiteral("月()"),
                              QStringLiteral("日()"), QStringLiteral("年N()"), QStringLiteral("月N()"),
                              QStringLiteral("日N()"), QStringLiteral("数支()")});
    // No item is shown at first, so the combo does not look like a current value.
    m_cboFunctions->setCurrentIndex(-1);
    row->addWidget(m_cboFunctions, 1);
    row->addWidget(new QLabel(QStringLiteral("数值格式:"), panel));
    m_cboFormat = new QComboBox(panel);
    m_cboFormat->setObjectName(QStringLiteral("cboFormat"));
    m_cboFormat->setEditable(true);
    // Typed masks are applied through returnPressed but never added to the list.
    m_cboFormat->setInsertPolicy(QComboBox::NoInsert);
    m_cboFormat->addItems({QStringLiteral("#.######"), QStringLiteral("#"), QStringLiteral("0.######"),
                           QStringLiteral("0"), QStringLiteral("0.0"), QStringLiteral("0.00"),
                           QStringLiteral("0.000"), QStringLiteral("0.0000"), QStringLiteral("0.00000"),
                           QStringLiteral("0.000000"), QStringLiteral("大写"), QStringLiteral("-"),
                           QStringLiteral("yyyy年MM月dd日"), QStringLiteral("yyyy年MM月dd日 hh:mm")});
    m_cboFormat->setCurrentIndex(-1);
    row->addWidget(m_cboFormat, 1);
    row->addWidget(new QLabel(QStringLiteral("字间距"), panel));
    m_spnSpacing = new QSpinBox(panel);
    m_spnSpacing->setObjectName(QStringLiteral("spnSpacing"));
    m_spnSpacing->setRange(0, 100);
    row->addWidget(m_spnSpacing);
    layout->addWidget(panel);

    // textEdited, unlike textChanged, ignores the setText in showTextState, so showing a cell's
    // text never writes it back.
    connect(m_edtContent, &QLineEdit::textEdited, this, &TfrmDesigner::contentEdited);
    connect(m_cboFormat, &QComboBox::textActivated, this, &TfrmDesigner::formatChosen);
    connect(m_cboFormat->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { formatChosen(m_cboFormat->currentText()); });
    connect(m_cboFunctions, &QComboBox::activated, this, &TfrmDesigner::functionChosen);
    // valueChanged also fires for setValue in showMoveCellState, which is why spacingChanged
    // checks m_showing.
    connect(m_spnSpacing, &QSpinBox::valueChanged, this, &TfrmDesigner::spacingChanged);
}

// ---------------------------------------------------------------- helpers

bool TfrmDesigner::runDialog(QDialog* d)
{
    // When execDialog is set, it decides whether the dialog was accepted instead of a modal exec.
    if (execDialog)
        return execDialog(d);
    return d->exec() == QDialog::Accepted;
}

// Shows a message with a single OK button through the dialog host; the button pressed is ignored.
void TfrmDesigner::tell(const QString& message, const QString& caption, int kind)
{
    DialogRequest r;
    r.message = message;
    r.caption = caption;
    r.kind = DlgKind(kind);
    r.buttons = {DlgButton::Ok};
    dialogHost().show(r);
}

// True when at least one grid cell is selected; otherwise warns and returns false, and the caller
// stops.
bool TfrmDesigner::needSelection()
{
    if (!model().Selection.isEmpty())
        return true;
    tell(QStringLiteral("请选择单元格!!!"), QStringLiteral("警告"), int(DlgKind::Warning));
    return false;
}

// The common refresh after a model change. Layout is recomputed before anything reads cell
// positions; stale current pointers are dropped before the grid repaints; the open editor is then
// moved to follow its cell, and the rulers come last because the grid's size may have changed.
void TfrmDesigner::edited()
{
    m_saved = false;
    model().RecalcLayout();
    validateCurrent();
    m_grid->refresh();
    m_grid->followEditor();
    updateRulers();
}

void TfrmDesigner::validateCurrent()
{
    // The cell pressed last may have gone with a merge or a delete.
    bool found = false;
    // Compares pointers only, never dereferencing m_currentCell, so a cell removed by a merge or
    // delete is detected without touching freed memory. Example: after merging the pressed cell
    // away, no cell matches and the pointer is cleared.
    for (const auto& l : model().Lines)
        for (const auto& c : l->Cells)
            found = found || c.get() == m_currentCell;
    if (!found)
        m_currentCell = nullptr;
    if (m_target == 1 && !m_currentCell)
        m_target = 0;
    if (m_target == 2 && !model().CurrentMoveCell)
        m_target = 0;
}

// Forgets every current item and the selection before the model's cells are replaced or deleted.
void TfrmDesigner::clearCurrent()
{
    m_currentCell = nullptr;
    model().CurrentMoveCell = nullptr;
    model().ClearSelection();
    m_target = 0;
}

void TfrmDesigner::updateRulers()
{
    if (QWidget* holder = m_scroll->widget())
        holder->resize(m_grid->width() + 16, m_grid->height() + 16);
    // The page's top-left corner relative to the scroll viewport: its offset in the holder minus
    // the scroll position.
    const int x = m_grid->x() - m_scroll->horizontalScrollBar()->value();
    const int y = m_grid->y() - m_scroll->verticalScrollBar()->value();
    const QPoint inArea = m_scroll->viewport()->mapTo(this, QPoint(0, 0));
    m_hRuler->setZoom(model().Zoom);
    m_vRuler->setZoom(model().Zoom);
    // Each ruler's origin is where the page starts along it. Example: grid at 8, no scroll,
    // viewport and ruler both at dialog x 30 give an origin of 8.
    m_hRuler->setOrigin(inArea.x() - m_hRuler->x() + x);
    m_vRuler->setOrigin(inArea.y() - m_vRuler->y() + y);
}

void TfrmDesigner::setZoom(int percent)
{
    // The grid applies the zoom and resizes itself, after which the rulers follow.
    m_grid->SetZoom(percent);
    updateRulers();
}

void TfrmDesigner::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Any resize of the window puts the zoom back to 100.
    if (model().Zoom != 100)
        setZoom(100);
    updateRulers();
}

// Closing with unsaved changes saves first. A shown dialog closes through
// done(); one never shown closes without it.
void TfrmDesigner::done(int result)
{
    // Closes the editor and saves unsaved changes before the dialog finishes; the dialog closes
    // whatever save returns.
    m_grid->closeEditor();
    if (!m_saved)
        save();
    QDialog::done(result);
}

void TfrmDesigner::closeEvent(QCloseEvent* event)
{
    m_grid->closeEditor();
    // A visible dialog's close goes through QDialog::closeEvent to reject and so to done, which
    // saves already; only a never-shown dialog saves here.
    if (!isVisible() && !m_saved)
        save();
    QDialog::closeEvent(event);
}

// ---------------------------------------------------------------- toolbar state

void TfrmDesigner::showTextState(qint32 horz, qint32 vert, const LogFont& font, bool printText,
                                 const QString& text, const QString& format)
{
    // Alignment values are indices into the groups; a value outside 0 to 2 finds no action and
    // leaves that group as it was.
    if (QAction* a = m_horzGroup->actions().value(horz))
        a->setChecked(true);
    if (QAction* a = m_vertGroup->actions().value(vert))
        a->setChecked(true);
    action(QStringLiteral("acItalic"))->setChecked(font.lfItalic);
    action(QStringLiteral("acUnderline"))->setChecked(font.lfUnderline);
    action(QStringLiteral("acStrikeOut"))->setChecked(font.lfStrikeOut);
    action(QStringLiteral("acBold"))->setChecked(font.lfWeight == 700);
    // The button means do not print, so it shows the inverse of printText.
    action(QStringLiteral("acPrintText"))->setChecked(!printText);
    m_cboFontName->setCurrentText(font.faceName());
    // The size box shows the rounded point size from pointSize, so a height between whole points
    // displays as the nearest one.
    m_cboFontSize->setCurrentText(QString::number(pointSize(font)));
    m_edtContent->setText(text);
    m_cboFormat->setCurrentText(format);
}

void TfrmDesigner::showCellState(TReportCell* c)
{
    // m_showing brackets the toolbar updates so handlers triggered by them do not write the values
    // back into the cell.
    m_showing = true;
    showTextState(c->HorzAlign, c->VertAlign, c->Font, c->PrintText, c->Text, c->DisplayFormat);
    action(QStringLiteral("acMergeEqual"))->setChecked(c->MergeEqualVertically);
    m_showing = false;
}

void TfrmDesigner::showMoveCellState(TPRMoveCell* m)
{
    // Besides the text state, shows the character spacing and the floating cell's position and
    // size in the status bar.
    m_showing = true;
    showTextState(m->HorzAlign, m->VertAlign, m->Font, m->PrintText, m->Text, m->DisplayFormat);
    m_spnSpacing->setValue(m->CharSpacing);
    m_posStatus->setText(
        QStringLiteral("左:%1 上:%2 宽:%3 高:%4").arg(m->Left).arg(m->Top).arg(m->Width).arg(m->Height));
    m_showing = false;
}

void TfrmDesigner::applyToolbarFont()
{
    bool ok = false;
    // A size box holding no number, zero or a negative value falls back to 9 points.
    int size = m_cboFontSize->currentText().toInt(&ok);
    if (!ok || size <= 0)
        size = 9;
    const LogFont lf = makeFont(
        m_cboFontName->currentText(), size, action(QStringLiteral("acBold"))->isChecked(),
        action(QStringLiteral("acItalic"))->isChecked(), action(QStringLiteral("acUnderline"))->isChecked(),
        action(QStringLiteral("acStrikeOut"))->isChecked());
    // A floating target takes the font alone; otherwise every selected grid cell does; with
    // neither there is nothing to change and edited is not called.
    if (TPRMoveCell* m = floatingTarget())
        m->Font = lf;
    else if (!model().Selection.isEmpty())
        model().SetCellFont(lf);
    else
        return;
    edited();
}

void TfrmDesigner::cmdAlignment()
{
    // Each group's pressed button gives that direction's value through its data, 0 to 2.
    QAction* h = m_horzGroup->checkedAction();
    QAction* v = m_vertGroup->checkedAction();
    // A group without a pressed button leaves that direction as it is.
    if (TPRMoveCell* m = floatingTarget()) {
        if (h)
            m->HorzAlign = h->data().toInt();
        if (v)
            m->VertAlign = v->data().toInt();
    } else {
        if (!needSelection())
            return;
        for (TReportCell* c : model().Selection) {
            if (h)
                c->HorzAlign = h->data().toInt();
            if (v)
                c->VertAlign = v->data().toInt();
        }
    }
    edited();
}

// ---------------------------------------------------------------- the cell panel

void TfrmDesigner::contentEdited(const QString& text)
{
    // Typed text goes to the floating target or else to the last pressed grid cell, not to the
    // whole selection; with neither the keystroke changes nothing.
    if (TPRMoveCell* m = floatingTarget())
        m->Text = text;
    else if (m_currentCell)
        m_currentCell->Text = text;
    else
        return;
    // Marked changed only: the template is written when the user saves or
    // closes, not at every keystroke.
    m_saved = false;
    m_grid->update();
}

void TfrmDesigner::formatChosen(const QString& format)
{
    if (TPRMoveCell* m = floatingTarget()) {
        m->DisplayFormat = format;
    } else {
        // Without a floating target, the mask applies to every selected grid cell, and nothing
        // happens when none is selected.
        if (model().Selection.isEmpty())
            return;
        model().SetDisplayFormat(format);
    }
    edited();
}

void TfrmDesigner::functionChosen(int index)
{
    // The chosen item's text becomes the cell content, as if typed.
    const QString item = m_cboFunctions->itemText(index);
    if (item.isEmpty())
        return;
    m_edtContent->setText(item);
    contentEdited(item);
    // For items with a parenthesis after the first character that do not start with 列, the toolbar
    // font is applied too. Example: 日期() has '(' at index 2 and gets the font; 行号 has none; 列合计()
    // starts with 列 and does not.
    if (item.indexOf(QLatin1Char('(')) > 0 && !item.startsWith(QStringLiteral("列")))
        applyToolbarFont();
}

void TfrmDesigner::spacingChanged(int value)
{
    // Spacing goes to the model's current floating cell whatever m_target is, and is ignored while
    // m_showing.
    if (m_showing || !model().CurrentMoveCell)
        return;
    model().CurrentMoveCell->CharSpacing = value;
    m_saved = false;
    m_grid->update();
}

// ---------------------------------------------------------------- files

QString TfrmDesigner::settingsFile() const
{
    // A set m_settingsFile overrides the default file, prReport.ini in the application's config
    // folder.
    if (!m_settingsFile.isEmpty())
        return m_settingsFile;
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/prReport.ini");
}

// Reads keys 1 to 10 in the RecentFile group, stopping at the first empty one. Paths whose file no
// longer exists are dropped and the group is rewritten without gaps. Example: 1=a, 2=b (gone), 3=c
// becomes 1=a, 2=c.
QStringList TfrmDesigner::recentFiles()
{
    QSettings ini(settingsFile(), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("RecentFile"));
    QStringList list;
    bool dropped = false;
    for (int i = 1; i <= 10; ++i) {
        const QString path = ini.value(QString::number(i)).toString();
        if (path.isEmpty())
            break;
        if (QFileInfo::exists(path))
            list << path;
        else
            dropped = true;
    }
    if (dropped) {
        for (int i = 1; i <= 10; ++i)
            ini.remove(QString::number(i));
        for (int i = 0; i < list.size(); ++i)
            ini.setValue(QString::number(i + 1), list[i]);
    }
    return list;
}

void TfrmDesigner::addRecent(const QString& path)
{
    // Paths are kept as given: file names are case-sensitive here.
    const QString full = QFileInfo(path).absoluteFilePath();
    QStringList list = recentFiles();
    // Matching is exact, so a path already present moves to the top instead of appearing twice.
    list.removeAll(full);
    list.prepend(full);
    // The list holds at most 10 paths; the oldest fall off the end.
    while (list.size() > 10)
        list.removeLast();
    QSettings ini(settingsFile(), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("RecentFile"));
    // All ten keys are cleared first so a shorter list leaves no old entries behind.
    for (int i = 1; i <= 10; ++i)
        ini.remove(QString::number(i));
    for (int i = 0; i < list.size(); ++i)
        ini.setValue(QString::number(i + 1), list[i]);
}

void TfrmDesigner::rebuildRecentMenu()
{
    m_recentMenu->clear();
    const QStringList list = recentFiles();
    // At most nine entries are shown, numbered &1 to &9 as keyboard accelerators.
    for (int i = 0; i < list.size() && i < 9; ++i) {
        QAction* a = m_recentMenu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(list[i]));
        a->setObjectName(QStringLiteral("acRecent%1").arg(i + 1));
        // The path is captured by value, so the action keeps working after the list goes out of
        // scope.
        const QString path = list[i];
        connect(a, &QAction::triggered, this, [this, path] { openFile(path); });
    }
}

void TfrmDesigner::afterLoad(const QString& caption)
{
    // Current pointers and the editor are cleared first, as they may refer to cells of the
    // template just replaced.
    clearCurrent();
    m_grid->closeEditor();
    setWindowTitle(caption);
    model().CReportEdit = true;
    model().PrintMode = 0;
    // Edit mode is set again because loading replaces the model's state; the zoom returns to 100
    // and the freshly loaded template counts as saved.
    model().RecalcLayout();
    setZoom(100);
    m_saved = true;
}

bool TfrmDesigner::openFile(const QString& path)
{
    m_grid->closeEditor();
    QString error;
    if (!model().LoadFromFile(path, &error)) {
        // An empty error text falls back to the generic format message.
        tell(error.isEmpty() ? formatNotRecognised() : error, QStringLiteral("警告"), int(DlgKind::Warning));
        return false;
    }
    afterLoad(path);
    // When blobMode() is true the path is not kept as the save target; it is still added to the
    // recent list.
    if (!blobMode())
        m_filePath = path;
    addRecent(path);
    return true;
}

bool TfrmDesigner::openBlob(const QByteArray& bytes, TemplateBlobTarget* target)
{
    m_grid->closeEditor();
    QString error;
    if (!model().LoadFromBlob(bytes, &error)) {
        // Any load failure shows the generic format message; the error text is not shown.
        tell(formatNotRecognised(), QStringLiteral("警告"), int(DlgKind::Warning));
        return false;
    }
    // The blob target is taken only after a successful load, and the file path is cleared so save
    // writes back to the target.
    m_blobTarget = target;
    m_filePath.clear();
    // The title shows the target's label, or only the prefix when the target is null.
    afterLoad(QStringLiteral("数据字段:") + (target ? target->label() : QString()));
    return true;
}

void TfrmDesigner::cmdOpen()
{
    // The chooseFile hook, when set, replaces the standard open-file dialog.
    const QString path =
        chooseFile ? chooseFile(QStringLiteral("打开PReport文件"), kPrtFilter, false)
                   : QFileDialog::getOpenFileName(this, QStringLiteral("打开PReport文件"), {}, kPrtFilter);
    if (!path.isEmpty())
        openFile(path);
}

// Writes the template to a path; on success it records the path in the recent list, marks the
// template saved and refreshes, since saving returns the zoom to 100. On failure the model's error
// is shown and nothing else changes.
bool TfrmDesigner::writeFile(const QString& path)
{
    QString error;
    if (!model().SaveToFile(path, &error)) {
        tell(error, QStringLiteral("警告"), int(DlgKind::Warning));
        return false;
    }
    addRecent(path);
    m_saved = true;
    m_grid->refresh(); // saving puts the zoom back to 100
    updateRulers();
    return true;
}

bool TfrmDesigner::save()
{
    m_grid->closeEditor();
    // A blob target takes precedence over any file path; its store decides success, and an empty
    // error text falls back to a generic message.
    if (m_blobTarget) {
        QString error;
        if (!m_blobTarget->store(model().SaveToBlob(), &error)) {
            tell(error.isEmpty() ? QStringLiteral("模板没有保存") : error, QStringLiteral("警告"),
                 int(DlgKind::Warning));
            return false;
        }
        m_saved = true;
        m_grid->refresh();
        updateRulers();
        return true;
    }
    // With a known path, save writes there without asking.
    if (!m_filePath.isEmpty())
        return writeFile(m_filePath);
    QString path =
        chooseFile ? chooseFile(QStringLiteral("保存PReport文件"), kPrtFilter, true)
                   : QFileDialog::getSaveFileName(this, QStringLiteral("保存PReport文件"), {}, kPrtFilter);
    if (path.isEmpty())
        return false;
    // A name without a suffix gets .prt. Example: report becomes report.prt, while report.txt is
    // kept as given.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".prt");
    // The path becomes the save target and title only after a successful write.
    if (!writeFile(path))
        return false;
    m_filePath = path;
    setWindowTitle(path);
    return true;
}

bool TfrmDesigner::saveAs(const QString& chosen)
{
    // Same suffix rule as save; the chosen path becomes the new save target only after the write
    // succeeds.
    QString path = chosen;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".prt");
    m_grid->closeEditor();
    if (!writeFile(path))
        return false;
    m_filePath = path;
    setWindowTitle(path);
    return true;
}

bool TfrmDesigner::closeFile()
{
    DialogRequest r;
    r.message = QStringLiteral("确实要关闭文件吗？");
    r.caption = QStringLiteral("提示");
    r.kind = DlgKind::Confirmation;
    r.buttons = {DlgButton::Ok, DlgButton::Cancel};
    // Anything but OK leaves the current template untouched.
    if (dialogHost().show(r) != DlgButton::Ok)
        return false;
    m_grid->closeEditor();
    clearCurrent();
    // A fresh template: no floating cells or background of the closed one
    // may reach the next grid.
    model() = TPRClass();
    model().CReportEdit = true;
    // The remembered page size is dropped before the default is applied, so the new grid starts
    // from the default.
    ForgetPageSize();
    DefaultPageSize(model());
    model().RecalcLayout();
    m_blobTarget = nullptr;
    m_filePath.clear();
    setWindowTitle(kNoFile);
    setZoom(100);
    m_saved = true;
    return true;
}

// ---------------------------------------------------------------- grid commands

void TfrmDesigner::newTable()
{
    // A table can be created only on an empty grid.
    if (!model().Lines.empty()) {
        tell(QStringLiteral("关闭正在编辑的文件后，才能建立新表格。"), QStringLiteral("警告"),
             int(DlgKind::Warning));
        return;
    }
    // The dialog is owned here and deleted at the end of scope; its edits start at 5 rows and 6
    // columns.
    std::unique_ptr<QDialog> d(newDialog(this, "frmTableSize", QStringLiteral("请输入表格的行列的数目")));
    auto* form = new QFormLayout(d.get());
    auto* rows = new QLineEdit(QStringLiteral("5"), d.get());
    rows->setObjectName(QStringLiteral("edtRows"));
    auto* cols = new QLineEdit(QStringLiteral("6"), d.get());
    cols->setObjectName(QStringLiteral("edtCols"));
    form->addRow(QStringLiteral("行数"), rows);
    form->addRow(QStringLiteral("列数"), cols);
    form->addRow(okCancel(d.get()));
    if (!runDialog(d.get()))
        return;
    bool okRows = false, okCols = false;
    const int r = rows->text().toInt(&okRows);
    const int c = cols->text().toInt(&okCols);
    // Both entries must be whole numbers, rows from 1 to 500 and columns from 1 to 200. Example: 0
    // rows or 300 columns are refused with a warning.
    if (!okRows || !okCols || r <= 0 || c <= 0 || r > 500 || c > 200) {
        tell(QStringLiteral("请输入正确的行数和列数"), QStringLiteral("警告"), int(DlgKind::Warning));
        return;
    }
    // NewTable takes the column count first, then the row count.
    if (model().NewTable(c, r))
        edited();
}

void TfrmDesigner::cmdDeleteTable()
{
    // The grid is cleared without asking; current pointers are cleared first because they point
    // into the cells being deleted.
    m_grid->closeEditor();
    clearCurrent();
    model().ClearGrid();
    edited();
}

void TfrmDesigner::cmdSplit()
{
    if (!needSelection())
        return;
    std::unique_ptr<QDialog> d(newDialog(this, "frmSplit", QStringLiteral("横向拆分单元格")));
    auto* form = new QFormLayout(d.get());
    auto* parts = new QSpinBox(d.get());
    parts->setObjectName(QStringLiteral("spnParts"));
    // A cell splits into 2 to 50 parts.
    parts->setRange(2, 50);
    parts->setValue(2);
    form->addRow(QStringLiteral("拆分个数"), parts);
    form->addRow(okCancel(d.get()));
    // SplitCell runs only when the dialog was accepted.
    if (runDialog(d.get()) && model().SplitCell(parts->value()))
        edited();
}

void TfrmDesigner::cmdBorders()
{
    // Borders apply to a floating target, or else to the grid selection, which must then exist.
    TPRMoveCell* m = floatingTarget();
    if (!m && !needSelection())
        return;
    std::unique_ptr<QDialog> d(newDialog(this, "frmBorder", QStringLiteral("边框线")));
    auto* grid = new QGridLayout(d.get());
    const char* names[] = {"Left", "Top", "Right", "Bottom"};
    const QString captions[] = {QStringLiteral("左边线"), QStringLiteral("上边线"), QStringLiteral("右边线"),
                                QStringLiteral("下边线")};
    QCheckBox* checks[4];
    QSpinBox* widths[4];
    // The dialog starts from the floating cell's borders or from the model's selected cell. A
    // floating cell offers a single LineWidth for the left border.
    const TReportCell* c = model().selectedCell();
    const int on[4] = {m ? m->LeftLine : c->LeftLine, m ? m->TopLine : c->TopLine,
                       m ? m->RightLine : c->RightLine, m ? m->BottomLine : c->BottomLine};
    const int w[4] = {m ? m->LineWidth : c->LeftLineWidth, m ? m->TopLineWidth : c->TopLineWidth,
                      m ? m->RightLineWidth : c->RightLineWidth, m ? m->BottomLineWidth : c->BottomLineWidth};
    for (int i = 0; i < 4; ++i) {
        checks[i] = new QCheckBox(captions[i], d.get());
        checks[i]->setObjectName(QStringLiteral("chk") + QLatin1String(names[i]));
        checks[i]->setChecked(on[i]);
        widths[i] = new QSpinBox(d.get());
        widths[i]->setObjectName(QStringLiteral("spn") + QLatin1String(names[i]));
        widths[i]->setRange(1, 2);
        // Widths are limited to 1 or 2, and a stored width outside that range is shown clamped.
        widths[i]->setValue(std::clamp(w[i], 1, 2));
        grid->addWidget(checks[i], i, 0);
        grid->addWidget(widths[i], i, 1);
    }
    auto* all = new QPushButton(QStringLiteral("添加全部"), d.get());
    all->setObjectName(QStringLiteral("btnAll"));
    auto* none = new QPushButton(QStringLiteral("取消全部"), d.get());
    none->setObjectName(QStringLiteral("btnNone"));
    // Both lambdas refer to the local checks array, which lives until runDialog returns and the
    // dialog is gone.
    connect(all, &QPushButton::clicked, d.get(), [&] {
        for (QCheckBox* k : checks)
            k->setChecked(true);
    });
    connect(none, &QPushButton::clicked, d.get(), [&] {
        for (QCheckBox* k : checks)
            k->setChecked(false);
    });
    grid->addWidget(all, 4, 0);
    grid->addWidget(none, 4, 1);
    grid->addWidget(okCancel(d.get()), 5, 0, 1, 2);
    if (!runDialog(d.get()))
        return;
    // Every border is set from the dialog, so unchecked ones are turned off.
    const bool l = checks[0]->isChecked(), t = checks[1]->isChecked(), r = checks[2]->isChecked(),
               b = checks[3]->isChecked();
    if (m)
        m->setBorders(l, widths[0]->value(), t, widths[1]->value(), r, widths[2]->value(), b,
                      widths[3]->value());
    else
        model().SetBorders(l, widths[0]->value(), t, widths[1]->value(), r, widths[2]->value(), b,
                           widths[3]->value());
    edited();
}

void TfrmDesigner::cmdDiagonals()
{
    if (!needSelection())
        return;
    std::unique_ptr<QDialog> d(newDialog(this, "frmDiagonal", QStringLiteral("斜线设置")));
    auto* grid = new QGridLayout(d.get());
    // Left diagonals occupy the three low bits and right diagonals bits 8 to 10. Example: Left1
    // with Right2 gives 0x201.
    const std::pair<const char*, int> bits[] = {{"chkLeft1", 0x001},  {"chkLeft2", 0x002},
                                                {"chkLeft3", 0x004},  {"chkRight1", 0x100},
                                                {"chkRight2", 0x200}, {"chkRight3", 0x400}};
    // The boxes start from the model's selected cell; the result is set on the selection.
    const int current = model().selectedCell()->Diagonals;
    QList<QPair<QCheckBox*, int>> checks;
    for (int i = 0; i < 6; ++i) {
        const QString caption =
            (i < 3 ? QStringLiteral("左斜线") : QStringLiteral("右斜线")) + QString::number(i % 3 + 1);
        auto* k = new QCheckBox(caption, d.get());
        k->setObjectName(QLatin1String(bits[i].first));
        k->setChecked(current & bits[i].second);
        // Left diagonals fill the first column and right ones the second, one row each.
        grid->addWidget(k, i % 3, i / 3);
        checks.append({k, bits[i].second});
    }
    grid->addWidget(okCancel(d.get()), 3, 0, 1, 2);
    if (!runDialog(d.get()))
        return;
    int value = 0;
    for (const auto& [k, bit] : checks)
        if (k->isChecked())
            value |= bit;
    model().SetDiagonals(value);
    edited();
}

void TfrmDesigner::cmdFont()
{
    TPRMoveCell* m = floatingTarget();
    if (!m && !needSelection())
        return;
    // The starting font and colour come from the floating target or the model's selected cell.
    const LogFont& cur = m ? m->Font : model().selectedCell()->Font;
    // Qt's font chooser has no colour of its own: the dialog adds the text colour beside it.
    std::unique_ptr<QDialog> d(newDialog(this, "dlgFont", QStringLiteral("字体")));
    auto* box = new QVBoxLayout(d.get());
    auto* chooser = new QFontDialog(d.get());
    chooser->setObjectName(QStringLiteral("fontChooser"));
    // The font chooser has no buttons of its own and is embedded as a plain widget, so the outer
    // dialog's OK and Cancel decide.
    chooser->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    chooser->setWindowFlags(Qt::Widget);
    QFont f(cur.faceName());
    // A point size below 1 would not be accepted by QFont, so at least 1 is used.
    f.setPointSize(std::max(1, pointSize(cur)));
    chooser->setCurrentFont(f);
    box->addWidget(chooser);
    auto* btnColor = new QPushButton(QStringLiteral("颜色"), d.get());
    btnColor->setObjectName(QStringLiteral("btnFontColor"));
    // The chosen colour is kept as a dynamic property of the button and read back on OK.
    btnColor->setProperty("color", fromColorRef(m ? m->TextColor : model().selectedCell()->TextColor));
    // A colour picked in the nested dialog is kept only if that dialog is accepted.
    connect(btnColor, &QPushButton::clicked, d.get(), [this, &d, btnColor] {
        QColorDialog cd(btnColor->property("color").value<QColor>(), d.get());
        cd.setObjectName(QStringLiteral("dlgColor"));
        if (runDialog(&cd))
            btnColor->setProperty("color", cd.currentColor());
    });
    box->addWidget(btnColor, 0, Qt::AlignLeft);
    box->addWidget(okCancel(d.get()));
    if (!runDialog(d.get()))
        return;
    const QFont chosen = chooser->currentFont();
    // QFont reports a point size of -1 when it has only a pixel size, so a non-positive size falls
    // back to 9.
    const LogFont lf = makeFont(chosen.family(), chosen.pointSize() > 0 ? chosen.pointSize() : 9,
                                chosen.bold(), chosen.italic(), chosen.underline(), chosen.strikeOut());
    const quint32 color = toColorRef(btnColor->property("color").value<QColor>());
    // Font and text colour are applied together, even if only one was changed.
    if (m) {
        m->Font = lf;
        m->TextColor = color;
    } else {
        model().SetCellFont(lf);
        model().SetTextColor(color);
    }
    edited();
}

void TfrmDesigner::cmdColors()
{
    TPRMoveCell* m = floatingTarget();
    if (!m && !needSelection())
        return;
    std::unique_ptr<QDialog> d(newDialog(this, "frmColor", QStringLiteral("颜色设置")));
    auto* form = new QFormLayout(d.get());
    QColor fore = fromColorRef(m ? m->TextColor : model().selectedCell()->TextColor);
    QColor back = fromColorRef(m ? m->BackColor : model().selectedCell()->BackColor);
    auto* btnFore = new QPushButton(QStringLiteral("前景色"), d.get());
    btnFore->setObjectName(QStringLiteral("btnFore"));
    auto* btnBack = new QPushButton(QStringLiteral("背景色"), d.get());
    btnBack->setObjectName(QStringLiteral("btnBack"));
    // Picks into the local colour and mirrors it onto the button; a cancelled pick still stores
    // the unchanged colour on the button.
    auto pick = [this, &d](QColor& color, QPushButton* b) {
        QColorDialog cd(color, d.get());
        cd.setObjectName(QStringLiteral("dlgColor"));
        if (runDialog(&cd))
            color = cd.currentColor();
        b->setProperty("color", color);
    };
    btnFore->setProperty("color", fore);
    btnBack->setProperty("color", back);
    connect(btnFore, &QPushButton::clicked, d.get(), [&] { pick(fore, btnFore); });
    connect(btnBack, &QPushButton::clicked, d.get(), [&] { pick(back, btnBack); });
    form->addRow(btnFore);
    form->addRow(btnBack);
    form->addRow(okCancel(d.get()));
    if (!runDialog(d.get()))
        return;
    // On OK the colours are read back from the buttons, which hold the latest picks.
    fore = btnFore->property("color").value<QColor>();
    back = btnBack->property("color").value<QColor>();
    if (m) {
        m->TextColor = toColorRef(fore);
        m->BackColor = toColorRef(back);
    } else {
        model().SetTextColor(toColorRef(fore));
        model().SetBackColor(toColorRef(back));
    }
    edited();
}

void TfrmDesigner::cmdTextColor(bool back)
{
    TPRMoveCell* m = floatingTarget();
    if (!m && !needSelection())
        return;
    // The dialog starts from the target's current foreground or background colour.
    const quint32 cur = m ? (back ? m->BackColor : m->TextColor)
                          : (back ? model().selectedCell()->BackColor : model().selectedCell()->TextColor);
    QColorDialog d(fromColorRef(cur), this);
    d.setObjectName(QStringLiteral("dlgColor"));
    if (!runDialog(&d))
        return;
    const quint32 v = toColorRef(d.currentColor());
    if (m)
        (back ? m->BackColor : m->TextColor) = v;
    else if (back)
        model().SetBackColor(v);
    else
        model().SetTextColor(v);
    edited();
}

void TfrmDesigner::cmdDataField()
{
    std::unique_ptr<QDialog> d(newDialog(this, "frmDataField", QStringLiteral("选取数据字段")));
    auto* row = new QGridLayout(d.get());
    auto* bindings = new QListWidget(d.get());
    bindings->setObjectName(QStringLiteral("lstBindings"));
    auto* fields = new QListWidget(d.get());
    fields->setObjectName(QStringLiteral("lstFields"));
    // One entry per binding in m_fieldDefs; selecting one fills the right-hand list with its
    // fields.
    for (const DataFieldDef& def : m_fieldDefs)
        bindings->addItem(def.binding);
    connect(bindings, &QListWidget::currentRowChanged, d.get(), [this, fields](int i) {
        fields->clear();
        if (i < 0 || i >= m_fieldDefs.size())
            return;
        const DataFieldDef& def = m_fieldDefs[i];
        for (int f = 0; f < def.fieldNames.size(); ++f) {
            const QString label = def.fieldLabels.value(f);
            // A field is shown by its label when it has one, else by its name; the name itself is
            // kept in UserRole.
            auto* item = new QListWidgetItem(label.isEmpty() ? def.fieldNames[f] : label, fields);
            item->setData(Qt::UserRole, def.fieldNames[f]);
        }
    });
    // Double-clicking a field accepts the dialog with it.
    connect(fields, &QListWidget::itemDoubleClicked, d.get(), &QDialog::accept);
    row->addWidget(bindings, 0, 0);
    row->addWidget(fields, 0, 1);
    row->addWidget(okCancel(d.get()), 1, 0, 1, 2);
    // A binding and a field must both be current on OK, otherwise nothing is inserted.
    if (!runDialog(d.get()) || !bindings->currentItem() || !fields->currentItem())
        return;
    // The content becomes binding.field, using the field's name, not its label, and is applied as
    // if typed.
    const QString text = bindings->currentItem()->text() + QLatin1Char('.') +
                         fields->currentItem()->data(Qt::UserRole).toString();
    m_edtContent->setText(text);
    contentEdited(text);
}

void TfrmDesigner::cmdPicture(bool clear)
{
    TPRMoveCell* m = floatingTarget();
    // Pictures go to the floating target or the last pressed grid cell, not to the whole
    // selection.
    TReportCell* c = m ? nullptr : m_currentCell;
    if (!m && !c) {
        tell(QStringLiteral("请先选择单元格"), QStringLiteral("提示"), int(DlgKind::Information));
        return;
    }
    // A default picture is used for clearing; HasPicture below follows whether the picture is
    // null.
    ReportPicture pic;
    if (!clear) {
        const QString filter = QStringLiteral("图片 (*.bmp *.jpg *.jpeg *.ico)");
        const QString path = chooseFile
                                 ? chooseFile(QStringLiteral("打开图片"), filter, false)
                                 : QFileDialog::getOpenFileName(this, QStringLiteral("打开图片"), {}, filter);
        if (path.isEmpty())
            return;
        // A file that QImage cannot read is reported and nothing changes.
        const QImage img(path);
        if (img.isNull()) {
            tell(QStringLiteral("无法读取图片：") + path, QStringLiteral("警告"), int(DlgKind::Warning));
            return;
        }
        pic = pictureOf(img);
    }
    if (m) {
        m->Picture = pic;
        m->HasPicture = !pic.isNull();
    } else {
        c->Picture = pic;
        c->HasPicture = !pic.isNull();
    }
    edited();
}

void TfrmDesigner::cmdBackground(bool clear)
{
    // Clearing removes the picture and turns its display flag off in one step.
    if (clear) {
        model().Background = ReportPicture();
        model().ShowBackground = 0;
        edited();
        return;
    }
    const QString filter = QStringLiteral("图片 (*.bmp *.jpg *.jpeg *.ico)");
    const QString path = chooseFile
                             ? chooseFile(QStringLiteral("背景图"), filter, false)
                             : QFileDialog::getOpenFileName(this, QStringLiteral("背景图"), {}, filter);
    if (path.isEmpty())
        return;
    const QImage img(path);
    if (img.isNull()) {
        tell(QStringLiteral("无法读取图片：") + path, QStringLiteral("警告"), int(DlgKind::Warning));
        return;
    }
    // A loaded background is flattened onto white and shown at once.
    model().Background = pictureOf(img);
    model().ShowBackground = 1;
    edited();
}

void TfrmDesigner::cmdPrintSetting()
{
    TfrmSetting d(this);
    // The dialog is filled from the model; applyTo reports whether anything changed, and only then
    // is the grid refreshed.
    d.loadFrom(model());
    if (!runDialog(&d))
        return;
    if (d.applyTo(model()))
        edited();
}

void TfrmDesigner::cmdPageSetup()
{
    TfrmPageSetup d(this);
    // Page setup starts from the model's printer name and a default page setting; its result
    // replaces the printer name.
    d.setup(model().PrinterName, TPRPageSetting());
    if (!runDialog(&d))
        return;
    model().PrinterName = d.apply();
    edited();
}

void TfrmDesigner::cmdAddPaper()
{
    QString error;
    // The outcome is reported either way: the error on failure or a confirmation on success.
    if (!printers().RegisterContinuousPapers(&error))
        tell(error, QStringLiteral("警告"), int(DlgKind::Warning));
    else
        tell(QStringLiteral("已新增纸张 241/1、241/2、241/3"), QStringLiteral("提示"),
             int(DlgKind::Information));
}

void TfrmDesigner::cmdPrint()
{
    if (printers().noPrinter()) {
        tell(QStringLiteral("未安装打印机"), QStringLiteral("警告"), int(DlgKind::Warning));
        return;
    }
    // The in-place editor is closed before printing, and the printer is configured from the
    // application's printer settings.
    m_grid->closeEditor();
    QPrinter printer;
    printers().configure(printer);
    QString error;
    if (!PrintPage(model(), printer, &error))
        tell(error, QStringLiteral("警告"), int(DlgKind::Warning));
}

} // namespace sp::report
