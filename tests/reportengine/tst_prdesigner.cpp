// The designer window driven with the mouse and keyboard: selecting with
// Shift and merging, the content box, boundary drags, floating cells, the
// in-place editor, files, the template field, and the engine's design entry.
#include "TemplateFixtures.h"
#include "platform/DialogHost.h"
#include "reportengine/prControl.h"
#include "reportengine/prDataSource.h"
#include "reportengine/prDesigner.h"
#include "reportengine/prExecute.h"
#include "reportengine/prPreview.h"
#include "reportengine/prRuler.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

using namespace sp::report;

namespace {

// Returns the midpoint of the cell's rectangle, with integer division, so left 20 and right 81
// give x 50. Clicks use it so they land inside a cell and not on an edge, where a press starts a
// boundary drag (see boundaryDrags). The model's pixel coordinates are passed straight to the grid
// widget.
QPoint centre(const TReportCell* c)
{
    const PRRect& r = c->CellRect;
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// Builds a template holding a fresh table of the given columns and rows on a 794 by 1123 page and
// serialises it. The designer tests open these bytes as the contents of a template field.
QByteArray gridBlob(int columns, int rows)
{
    TPRClass doc;
    doc.SetPageSize(794, 1123);
    doc.NewTable(columns, rows);
    return doc.SaveToBlob();
}

// Types text key by key; QTest::keyClicks only knows ASCII.
void typeText(QWidget* w, const QString& text)
{
    // Each character goes out as its own click event carrying that text, so the widget handles it
    // like a keystroke. This lets the tests check that per-keystroke handlers run without posting
    // the field.
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// A template field: what was stored, and how often.
struct Field {
    // The last blob the designer stored into the field. It is reloaded to check what was saved.
    QByteArray bytes;
    // The number of store calls. Tests compare it with 0 or 1 to tell whether typing, editing or
    // closing posted the field.
    int stores = 0;
    // The lambda captures this, so a copy of a Field would still write into the original. It
    // reports success by returning true and ignores the error-string pointer. The window title is
    // built from the target's name.
    FunctionBlobTarget target{QStringLiteral("模板"), [this](const QByteArray& b, QString*) {
                                  bytes = b;
                                  ++stores;
                                  return true;
                              }};
};

} // namespace

// Each slot builds its own designer. m_dir holds the settings and saved files for the whole run,
// and m_host collects the messages the designer shows.
class TestPrDesigner : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Installed as the dialog host in initTestCase. Tests read the latest message through
    // lastMessage().
    sp::RecordingDialogHost m_host;

    // Points the settings at a file in the temporary directory so recent files and options stay
    // out of the user's settings. It then shows the window and waits until it is exposed, so mouse
    // events reach a mapped grid. A failing QVERIFY here returns from this helper only.
    void prepare(TfrmDesigner& d)
    {
        d.setSettingsFile(m_dir.filePath(QStringLiteral("prReport.ini")));
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
    }

    // Clicks the grid at a point given in model pixels, which the grid uses as its own
    // coordinates.
    void click(TfrmDesigner& d, const QPoint& at, Qt::KeyboardModifiers mods = {})
    {
        QTest::mouseClick(d.grid(), Qt::LeftButton, mods, at);
    }

    // QTest's own mouse move carries no held button, so a MouseMove with LeftButton in buttons is
    // sent by hand between press and release. That is what makes the grid treat the gesture as a
    // drag. Only this one move is sent, so the grid must act on the final position.
    void drag(TfrmDesigner& d, const QPoint& from, const QPoint& to)
    {
        QTest::mousePress(d.grid(), Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, to, d.grid()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(d.grid(), &move);
        QTest::mouseRelease(d.grid(), Qt::LeftButton, {}, to);
    }

private slots:
    // Test mode keeps QStandardPaths away from the real user directories. The host is set once for
    // every test.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        sp::setDialogHost(&m_host);
    }
    // Resets the global host so it no longer points at this object's member after the run.
    void cleanupTestCase() { sp::setDialogHost(nullptr); }
    // Clears the recorded dialogs so each test sees only its own messages.
    void init() { m_host.shown.clear(); }

    // Select two cells with Shift, merge, type into the content box: nothing
    // is written until the save command; then the field holds the edit.
    void mergeTypeAndSaveToField()
    {
        Field field;
        TfrmDesigner d;
        prepare(d);
        // With a target, the designer edits the field's template instead of a file. The title is
        // built from the target's name.
        QVERIFY(d.openBlob(gridBlob(3, 2), &field.target));
        QCOMPARE(d.windowTitle(), QStringLiteral("数据字段:模板"));
        TPRClass& doc = d.model();
        // Widths are taken before the merge so the merged cell can be checked against their sum.
        const qint32 w0 = doc.cell(0, 0)->Width, w1 = doc.cell(0, 1)->Width;

        click(d, centre(doc.cell(0, 0)));
        // Shift adds the second cell to the selection instead of replacing it, giving two cells.
        click(d, centre(doc.cell(0, 1)), Qt::ShiftModifier);
        QCOMPARE(doc.Selection.size(), 2);
        d.action(QStringLiteral("acMerge"))->trigger();
        // Merging two of the three cells leaves two cells in the line, and the first one takes
        // both widths.
        QCOMPARE(doc.line(0)->cellCount(), 2);
        QCOMPARE(doc.cell(0, 0)->Width, w0 + w1);
        QVERIFY(!d.isSaved());

        // Re-selects the merged cell so that the content box edits it.
        click(d, centre(doc.cell(0, 0)));
        typeText(d.contentBox(), QStringLiteral("合计"));
        QCOMPARE(doc.cell(0, 0)->Text, QStringLiteral("合计"));
        QCOMPARE(field.stores, 0); // typing does not post the field
        QVERIFY(!d.isSaved());

        // Only the save command posts to the field, exactly once, and it marks the designer saved.
        d.action(QStringLiteral("acSave"))->trigger();
        QCOMPARE(field.stores, 1);
        QVERIFY(d.isSaved());
        // A fresh model loaded from the stored bytes shows that both the merge and the text were
        // serialised.
        TPRClass stored;
        QVERIFY(stored.LoadFromBlob(field.bytes));
        QCOMPARE(stored.cell(0, 0)->Text, QStringLiteral("合计"));
        QCOMPARE(stored.cell(0, 0)->Width, w0 + w1);
        QCOMPARE(stored.line(0)->cellCount(), 2);
    }

    // Closing with unsaved changes saves; closing a saved template does not.
    void closingSavesUnsavedChanges()
    {
        // The field outlives both designers. Each inner scope destroys its designer, so stores is
        // read after the destructor has run.
        Field field;
        {
            TfrmDesigner d;
            prepare(d);
            d.openBlob(gridBlob(2, 2), &field.target);
            // Closing an untouched template stores nothing.
            d.close();
        }
        QCOMPARE(field.stores, 0);
        {
            TfrmDesigner d;
            prepare(d);
            d.openBlob(gridBlob(2, 2), &field.target);
            click(d, centre(d.model().cell(1, 1)));
            // Setting the combo's text alone does not apply the format. The Return key in its line
            // edit applies it to the selected cell.
            d.formatBox()->setCurrentText(QStringLiteral("0.00"));
            QTest::keyClick(d.formatBox()->lineEdit(), Qt::Key_Return);
            QCOMPARE(d.model().cell(1, 1)->DisplayFormat, QStringLiteral("0.00"));
            // Applying a format marks the template unsaved but does not post it.
            QCOMPARE(field.stores, 0);
            // Closing with this unsaved change posts the field once.
            d.close();
        }
        QCOMPARE(field.stores, 1);
        TPRClass stored;
        QVERIFY(stored.LoadFromBlob(field.bytes));
        QCOMPARE(stored.cell(1, 1)->DisplayFormat, QStringLiteral("0.00"));
    }

    // New grid through its dialog, save to a file chosen by name, read the
    // file in a second designer; the file heads the recent list.
    void newTableSaveAndReload()
    {
        // The path has no extension. The designer appends ".prt" when saving.
        const QString path = m_dir.filePath(QStringLiteral("bill"));
        {
            TfrmDesigner d;
            prepare(d);
            // Stands in for running each modal dialog. It fills only the table-size dialog with 3
            // rows and 4 columns and returns true to let the command go on. Any other dialog gets
            // false.
            d.execDialog = [](QDialog* dlg) {
                if (dlg->objectName() != QLatin1String("frmTableSize"))
                    return false;
                dlg->findChild<QLineEdit*>(QStringLiteral("edtRows"))->setText(QStringLiteral("3"));
                dlg->findChild<QLineEdit*>(QStringLiteral("edtCols"))->setText(QStringLiteral("4"));
                return true;
            };
            int asked = 0;
            // Stands in for the file dialog and counts how often a name is asked for.
            d.chooseFile = [&](const QString& caption, const QString&, bool save) {
                ++asked;
                // QVERIFY returns void, which cannot compile inside a lambda that returns QString.
                // The check is therefore wrapped in an immediately called void lambda.
                [&] { QVERIFY(save && caption == QStringLiteral("保存PReport文件")); }();
                return path;
            };
            d.action(QStringLiteral("acNewTable"))->trigger();
            QCOMPARE(d.model().lineCount(), 3);
            QCOMPARE(d.model().line(0)->cellCount(), 4);
            // A second new table is refused because the grid is no longer empty. The host records
            // the message and the model keeps its 3 lines.
            d.action(QStringLiteral("acNewTable"))->trigger();
            QCOMPARE(m_host.lastMessage(), QStringLiteral("关闭正在编辑的文件后，才能建立新表格。"));
            QCOMPARE(d.model().lineCount(), 3);

            // Selects the last cell of the 3 by 4 grid.
            click(d, centre(d.model().cell(2, 3)));
            typeText(d.contentBox(), QStringLiteral("细表.fQty"));
            QCOMPARE(asked, 0); // an unnamed template is not asked a name per keystroke
            // The first save of an unnamed template asks for a path exactly once.
            d.action(QStringLiteral("acSave"))->trigger();
            QCOMPARE(asked, 1);
            // The extension is appended, and the title then shows the full path.
            QCOMPARE(d.filePath(), path + QStringLiteral(".prt"));
            QCOMPARE(d.windowTitle(), d.filePath());
            QVERIFY(d.isSaved());
        }
        // The second designer uses the same settings file through prepare(), so it sees the recent
        // list the first one wrote.
        TfrmDesigner d2;
        prepare(d2);
        QCOMPARE(d2.recentFiles().value(0), path + QStringLiteral(".prt"));
        QVERIFY(d2.openFile(path + QStringLiteral(".prt")));
        QCOMPARE(d2.model().lineCount(), 3);
        QCOMPARE(d2.model().cell(2, 3)->Text, QStringLiteral("细表.fQty"));
        // A freshly opened file counts as saved.
        QVERIFY(d2.isSaved());
    }

    // Recent files are kept newest first without duplicates. A rebuild drops entries whose files
    // no longer exist and renumbers the menu actions.
    void recentListDropsMissingFiles()
    {
        TfrmDesigner d;
        prepare(d);
        // Uses a settings file of its own so the recent list starts empty whatever other tests
        // stored.
        d.setSettingsFile(m_dir.filePath(QStringLiteral("recent.ini")));
        TPRClass doc;
        doc.SetPageSize(794, 1123);
        doc.NewTable(2, 2);
        QStringList paths;
        // Each file is saved and then opened in turn, so before the reopen below the list reads
        // r2, r1, r0.
        for (int i = 0; i < 3; ++i) {
            paths << m_dir.filePath(QStringLiteral("r%1.prt").arg(i));
            QVERIFY(doc.SaveToFile(paths.last()));
            QVERIFY(d.openFile(paths.last()));
        }
        QVERIFY(d.openFile(paths[0])); // again: moves to the top, no second entry
        // Reopening r0 moved it from last to first.
        QCOMPARE(d.recentFiles(), (QStringList{paths[0], paths[2], paths[1]}));
        // The list is only filtered when the menu is rebuilt, so the file is removed first and the
        // rebuild is called explicitly.
        QFile::remove(paths[2]);
        d.rebuildRecentMenu();
        QCOMPARE(d.recentFiles(), (QStringList{paths[0], paths[1]}));
        // Menu actions are numbered from 1. The second entry's text is "&2 " with its path, the
        // digit serving as accelerator.
        QAction* second = d.findChild<QAction*>(QStringLiteral("acRecent2"));
        QVERIFY(second);
        QCOMPARE(second->text(), QStringLiteral("&2 ") + paths[1]);
        // Triggering a recent entry opens that file.
        second->trigger();
        QCOMPARE(d.filePath(), paths[1]);
    }

    // Dragging boundaries with the mouse; the rulers follow it.
    void boundaryDrags()
    {
        Field field;
        TfrmDesigner d;
        prepare(d);
        d.openBlob(gridBlob(3, 2), &field.target);
        TPRClass& doc = d.model();
        const TReportCell* c = doc.cell(0, 0);
        // The first cell's right edge is the boundary being dragged. nextRight is kept to show
        // that the neighbour's far edge stays put, so the neighbour shrinks by what the cell
        // gains.
        const qint32 w = c->Width, right = c->CellRect.right, nextRight = doc.cell(0, 1)->CellRect.right;
        const int y = centre(c).y();
        // A press exactly on the right edge starts a column drag rather than a selection.
        drag(d, QPoint(right, y), QPoint(right + 30, y));
        QCOMPARE(doc.cell(0, 0)->Width, w + 30);
        QCOMPARE(doc.cell(1, 0)->Width, w + 30); // no selection: every line
        QCOMPARE(doc.cell(0, 1)->CellRect.right, nextRight);
        // The horizontal ruler's hair line and the status text follow the last mouse position.
        QCOMPARE(d.horizontalRuler()->hairLine(), right + 30);
        QCOMPARE(d.statusLabel()->text(), QStringLiteral("X:%1 Y:%2").arg(right + 30).arg(y));
        // Far past the neighbour: it keeps 10 pixels.
        drag(d, QPoint(right + 30, y), QPoint(nextRight + 200, y));
        // The neighbour is clamped to the minimum width of 10 instead of being pushed past its own
        // right edge.
        QCOMPARE(doc.cell(0, 1)->Width, 10);

        // A press on a cell's bottom edge drags the line boundary. ManualHeight becomes the new
        // bottom minus the line's top: a top of 40 and a bottom of 58 dragged to 83 would give 43.
        const qint32 bottom = doc.cell(0, 2)->CellRect.bottom;
        const int x = centre(doc.cell(0, 2)).x();
        drag(d, QPoint(x, bottom), QPoint(x, bottom + 25));
        QCOMPARE(doc.line(0)->ManualHeight, bottom + 25 - doc.line(0)->Top);
        // Any boundary drag marks the template unsaved.
        QVERIFY(!d.isSaved());
    }

    // A floating cell added on free page space, moved, resized and edited.
    void floatingCell()
    {
        Field field;
        TfrmDesigner d;
        prepare(d);
        d.openBlob(gridBlob(2, 2), &field.target);
        TPRClass& doc = d.model();
        // A point 100 pixels below the last line, where no grid cell lies.
        const QPoint free(200, doc.line(1)->Rect.bottom + 100);
        // While this action is checked, the next click places a floating cell. The action then
        // unchecks itself.
        d.action(QStringLiteral("acAddMoveCell"))->setChecked(true);
        click(d, free);
        QCOMPARE(int(doc.MoveCells.size()), 1);
        QVERIFY(!d.action(QStringLiteral("acAddMoveCell"))->isChecked());
        TPRMoveCell* m = doc.MoveCells[0].get();
        // A new floating cell is 90 by 18 with its top-left corner at the click.
        QCOMPARE(m->Rect, (PRRect{free.x(), free.y(), free.x() + 90, free.y() + 18}));
        QCOMPARE(d.target(), 2);

        // Pressing inside the cell at offset (40, 9) and moving by (20, 10) moves the cell by that
        // same offset, not to the cursor.
        drag(d, QPoint(free.x() + 40, free.y() + 9), QPoint(free.x() + 60, free.y() + 19));
        QCOMPARE(m->Left, free.x() + 20);
        QCOMPARE(m->Top, free.y() + 10);
        // A press on the right edge at mid-height resizes instead of moving: 90 plus 50 gives 140.
        drag(d, QPoint(m->Rect.right, m->Top + 9), QPoint(m->Rect.right + 50, m->Top + 9));
        QCOMPARE(m->Width, 140);

        // Clicking the floating cell makes it the current one, so the spacing box edits it. The
        // edit does not post the field.
        click(d, QPoint(m->Left + 40, m->Top + 9));
        d.spacingBox()->setValue(4);
        QCOMPARE(m->CharSpacing, 4);
        QCOMPARE(field.stores, 0);

        // A double-click opens the in-place editor on the floating cell, and each typed character
        // lands in its Text at once.
        QTest::mouseDClick(d.grid(), Qt::LeftButton, {}, QPoint(m->Left + 40, m->Top + 9));
        QPlainTextEdit* editor = d.grid()->editor();
        QVERIFY(editor && editor->isVisible());
        typeText(editor, QStringLiteral("[主表.fDate]"));
        QCOMPARE(m->Text, QStringLiteral("[主表.fDate]"));
        // Deleting frees the cell and clears CurrentMoveCell, so m is not touched after this.
        d.action(QStringLiteral("acDeleteMove"))->trigger();
        QVERIFY(doc.MoveCells.empty());
        QVERIFY(!doc.CurrentMoveCell);
    }

    // The in-place editor writes at once, is limited to 3000 characters and
    // sits over the cell's text rectangle.
    void inPlaceEditor()
    {
        Field field;
        TfrmDesigner d;
        prepare(d);
        d.openBlob(gridBlob(2, 2), &field.target);
        TPRClass& doc = d.model();
        const TReportCell* c = doc.cell(1, 0);
        // A double-click on a grid cell opens the editor for that cell.
        QTest::mouseDClick(d.grid(), Qt::LeftButton, {}, centre(c));
        QPlainTextEdit* editor = d.grid()->editor();
        QVERIFY(editor && editor->isVisible());
        // The editor is placed at the cell's text rectangle, in grid coordinates.
        QCOMPARE(editor->geometry().topLeft(), QPoint(c->TextRect.left, c->TextRect.top));
        typeText(editor, QStringLiteral("单价"));
        QCOMPARE(c->Text, QStringLiteral("单价"));
        QVERIFY(!d.isSaved());
        // Text longer than the limit is cut to 3000 characters in the cell, here 3100 down to
        // 3000.
        editor->setPlainText(QString(3100, QLatin1Char('x')));
        QCOMPARE(c->Text.size(), 3000);
        // Closing the editor keeps the cut text rather than restoring the old one.
        click(d, centre(doc.cell(0, 1))); // a press elsewhere closes it
        QVERIFY(!editor->isVisible());
        QCOMPARE(c->Text.size(), 3000);
    }

    // Commands that need a cell say so; the dialogs reach the selection.
    void commandsAndDialogs()
    {
        Field field;
        TfrmDesigner d;
        prepare(d);
        d.openBlob(gridBlob(3, 2), &field.target);
        TPRClass& doc = d.model();
        // With nothing selected, both commands only show a message, and each command has its own
        // wording.
        d.action(QStringLiteral("acMerge"))->trigger();
        QCOMPARE(m_host.lastMessage(), QStringLiteral("请选择单元格!!!"));
        d.action(QStringLiteral("acFillPicture"))->trigger();
        QCOMPARE(m_host.lastMessage(), QStringLiteral("请先选择单元格"));

        // One hook answers every dialog by object name. Unknown names return false.
        d.execDialog = [](QDialog* dlg) {
            const QString name = dlg->objectName();
            if (name == QLatin1String("frmSplit"))
                dlg->findChild<QSpinBox*>(QStringLiteral("spnParts"))->setValue(3);
            else if (name == QLatin1String("frmBorder")) {
                // btnNone clears all four borders first, so only the bottom line, of width 2, is
                // left set.
                dlg->findChild<QPushButton*>(QStringLiteral("btnNone"))->click();
                dlg->findChild<QCheckBox*>(QStringLiteral("chkBottom"))->setChecked(true);
                dlg->findChild<QSpinBox*>(QStringLiteral("spnBottom"))->setValue(2);
            } else if (name == QLatin1String("frmDiagonal")) {
                dlg->findChild<QCheckBox*>(QStringLiteral("chkLeft1"))->setChecked(true);
                dlg->findChild<QCheckBox*>(QStringLiteral("chkRight3"))->setChecked(true);
            } else if (name == QLatin1String("dlgFont")) {
                // A bold 16-point face and, through the colour button, a red text.
                QFont f(QStringLiteral("Liberation Sans"));
                // The face is picked in the embedded font chooser. Clicking the colour button
                // opens a nested colour dialog, which passes through this same hook and is set to
                // red.
                f.setPointSize(16);
                f.setBold(true);
                dlg->findChild<QFontDialog*>(QStringLiteral("fontChooser"))->setCurrentFont(f);
                dlg->findChild<QPushButton*>(QStringLiteral("btnFontColor"))->click();
            } else if (name == QLatin1String("dlgColor")) {
                static_cast<QColorDialog*>(dlg)->setCurrentColor(Qt::red);
            } else if (name == QLatin1String("frmDataField")) {
                // Row 1 of the bindings is the second definition given below. Its list must show
                // the two captions, ending with the one checked, before field 1 is picked.
                // Otherwise false is returned and the command does nothing.
                dlg->findChild<QListWidget*>(QStringLiteral("lstBindings"))->setCurrentRow(1);
                auto* fields = dlg->findChild<QListWidget*>(QStringLiteral("lstFields"));
                if (fields->count() != 2 || fields->item(1)->text() != QStringLiteral("数量"))
                    return false;
                fields->setCurrentRow(1);
            } else {
                return false;
            }
            return true;
        };
        // Every command below, up to the split, works on this selected cell.
        click(d, centre(doc.cell(1, 1)));
        d.action(QStringLiteral("acBorders"))->trigger();
        const TReportCell* c = doc.cell(1, 1);
        QCOMPARE(c->LeftLine + c->TopLine + c->RightLine, 0);
        QCOMPARE(c->BottomLine, quint8(1));
        QCOMPARE(c->BottomLineWidth, 2);
        d.action(QStringLiteral("acDiagonal"))->trigger();
        QCOMPARE(c->Diagonals, 0x401);
        d.action(QStringLiteral("acFont"))->trigger();
        // 700 is the bold LOGFONT weight. The height differs from the neighbour's because the
        // 16-point size was applied too.
        QCOMPARE(c->Font.lfWeight, 700);
        QCOMPARE(c->TextColor, quint32(0x0000FF)); // COLORREF red
        QVERIFY(c->Font.lfHeight != doc.cell(1, 0)->Font.lfHeight);

        // Each definition gives a name, a dataset, field names and captions. The dialog lists
        // captions, but the cell receives "name.field".
        d.setDataFieldDefs({{QStringLiteral("主表"), QStringLiteral("QMaster"), {QStringLiteral("fNo")}, {}},
                            {QStringLiteral("细表"),
                             QStringLiteral("QDetail"),
                             {QStringLiteral("fName"), QStringLiteral("fQty")},
                             {QStringLiteral("名称"), QStringLiteral("数量")}}});
        d.action(QStringLiteral("acDataField"))->trigger();
        QCOMPARE(c->Text, QStringLiteral("细表.fQty"));
        // The content box follows a change made through a dialog.
        QCOMPARE(d.contentBox()->text(), QStringLiteral("细表.fQty"));

        // Splitting into 3 turns the line's 3 cells into 5, each part getting the integer third of
        // the old width.
        const qint32 w = c->Width;
        d.action(QStringLiteral("acSplit"))->trigger();
        QCOMPARE(doc.line(1)->cellCount(), 5);
        QCOMPARE(doc.cell(1, 1)->Width, w / 3);

        // Bold from the tool bar on the selection.
        click(d, centre(doc.cell(0, 0)));
        // Tool-bar commands act on the new selection. HorzAlign 2 is what the right-align action
        // stores.
        d.action(QStringLiteral("acBold"))->trigger();
        QCOMPARE(doc.cell(0, 0)->Font.lfWeight, 700);
        d.action(QStringLiteral("acAlignRight"))->trigger();
        QCOMPARE(doc.cell(0, 0)->HorzAlign, 2);
        QCOMPARE(field.stores, 0);
    }

    // The engine's design entry on a template field: the designer's save goes
    // to the field, and the engine runs the saved template afterwards.
    void engineDesign()
    {
        // The engine holds the template field. storeReportField is the hook it writes through.
        TPRExecute engine;
        QVERIFY(engine.setReportField(gridBlob(2, 2)));
        QByteArray posted;
        engine.storeReportField = [&](const QByteArray& bytes, QString*) {
            posted = bytes;
            return true;
        };
        bool driven = false;
        // Design() blocks until the designer closes, so the script is queued with a zero timer to
        // run once the designer's event loop is going. With d as the context object, the timer is
        // dropped if the designer goes first.
        engine.onDesignerCreated = [&](TfrmDesigner* d) {
            d->setSettingsFile(m_dir.filePath(QStringLiteral("prReport.ini")));
            QTimer::singleShot(0, d, [&, d] {
                driven = true;
                TPRClass& doc = d->model();
                click(*d, centre(doc.cell(0, 0)));
                typeText(d->contentBox(), QStringLiteral("标题"));
                d->close(); // unsaved: closing saves into the field
            });
        };
        // driven is checked after Design() returns, which proves the queued script ran inside it.
        QVERIFY(engine.Design());
        QVERIFY(driven);
        QVERIFY(!posted.isEmpty());
        // The engine's field holds exactly the posted bytes, and its template was reloaded from
        // them.
        QCOMPARE(engine.reportField(), posted);
        QCOMPARE(engine.reportTemplate().cell(0, 0)->Text, QStringLiteral("标题"));
    }

    // The preview's edit command: design the template file, then the report
    // is generated again and page 1 of the new run is shown.
    void previewEditRegenerates()
    {
        // Two one-cell lines, each 200 high, on a 1000-high page. The second line's text names a
        // field of the detail source.
        TPRClass t;
        t.SetPageSize(800, 1000);
        t.AppendLine(1, 200)->cell(0)->Text = QStringLiteral("清单");
        t.AppendLine(1, 200)->cell(0)->Text = QStringLiteral("细表.n");
        t.DataLine = 2;
        t.RecalcLayout();
        const QString path = m_dir.filePath(QStringLiteral("list.prt"));
        QVERIFY(t.SaveToFile(path));
        // A CSV source with header "n" and five rows, bound below under the name the second line
        // refers to.
        std::unique_ptr<MemoryDataSource> detail =
            parseCsvDataSource(QStringLiteral("n\n1\n2\n3\n4\n5\n"), nullptr);

        TPRExecute engine;
        QVERIFY(engine.setReportFile(path));
        // Lets the preview offer its edit command.
        engine.EnableEdit = true;
        engine.bind(QStringLiteral("细表"), detail.get());
        // The designer script replaces the first cell's text, changes DataLine and closes. Closing
        // with unsaved changes writes them back to the file.
        engine.onDesignerCreated = [&](TfrmDesigner* d) {
            d->setSettingsFile(m_dir.filePath(QStringLiteral("prReport.ini")));
            QTimer::singleShot(0, d, [&, d] {
                TPRClass& doc = d->model();
                click(*d, centre(doc.cell(0, 0)));
                d->contentBox()->clear();
                typeText(d->contentBox(), QStringLiteral("目录"));
                doc.DataLine = 5; // one page instead of three
                d->close();
            });
        };
        int pagesBefore = 0, pagesAfter = 0;
        QString shownText;
        // editTemplate() runs the designer and regenerates, so the page count is read on both
        // sides of it. accept() then closes the preview so Preview() returns.
        engine.onPreviewCreated = [&](QWidget* w) {
            QTimer::singleShot(0, w, [&, w] {
                auto* preview = static_cast<TfrmPreview*>(w);
                pagesBefore = preview->pageCount();
                preview->editTemplate();
                pagesAfter = preview->pageCount();
                shownText = preview->grid()->model().cell(0, 0)->Text;
                preview->accept();
            });
        };
        engine.Preview(1);
        QCOMPARE(pagesBefore, 3);
        QCOMPARE(pagesAfter, 1);
        QCOMPARE(shownText, QStringLiteral("目录"));
        TPRClass saved;
        // The file itself holds the edit, not only the regenerated run.
        QVERIFY(saved.LoadFromFile(path));
        QCOMPARE(saved.cell(0, 0)->Text, QStringLiteral("目录"));
    }

    // On a 1366 x 768 screen every tool-bar command is on the bars
    // themselves, none hidden behind an overflow button.
    void toolBarsFitCommonScreen()
    {
        TfrmDesigner d;
        // The window is 1366 wide. Its height is set explicitly rather than left to the default.
        d.resize(1366, 740);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        const QList<QToolBar*> bars = d.findChildren<QToolBar*>();
        QVERIFY(bars.size() >= 2);
        QStringList hidden;
        for (QToolBar* bar : bars) {
            // Each bar must end inside the window, named in the failure message.
            QVERIFY2(bar->geometry().right() < d.width(), qPrintable(bar->objectName()));
            for (QAction* a : bar->actions()) {
                // Separators and hidden actions have no button to check.
                if (a->isSeparator() || !a->isVisible())
                    continue;
                // An action without a visible widget on the bar has gone to the overflow menu and
                // is collected by its text.
                QWidget* w = bar->widgetForAction(a);
                if (!w || !w->isVisible())
                    hidden << a->text();
            }
        }
        QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(QLatin1Char(','))));
    }
};

QTEST_MAIN(TestPrDesigner)
#include "tst_prdesigner.moc"
