/*
 * Gives every derived form one show path, one close path and a mouse-driven layout editor. The
 * first showEvent of an opening calls formShow, which logs entry, restores grid widths and size
 * from the ini file named by objectName, reads the caption and applies stored positions. done and
 * closeEvent both end in runClose, which calls formClose once, writes all of it back and deletes
 * the form unless exec is running. Design mode filters events of each layout component and its
 * insides through a watched-to-component map, and DesignMode decides at close whether positions
 * are stored or removed.
 */
#include "framework/Base.h"

#include "framework/FormLayout.h"
#include "platform/DBGrid.h"
#include "platform/DataSet.h"
#include "shell/CommonFun.h"
#include "shell/DataModule.h"
#include "shell/IniFile.h"
#include "shell/OnlineSession.h"
#include "shell/Session.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace sp {
namespace {

// One prompt is shared by every form. It is empty by default, so askCaption shows the dialog until
// setCaptionPrompt installs a function.
TfrmBase::CaptionPrompt& captionPrompt()
{
    static TfrmBase::CaptionPrompt p;
    return p;
}

// The small "设置" dialog, created when first needed and kept.
class CaptionDialog : public QDialog {
public:
    CaptionDialog()
    {
        setObjectName(QStringLiteral("frmSetCaption"));
        setWindowTitle(QStringLiteral("设置"));
        auto* lbl = new QLabel(QStringLiteral("标题"), this);
        edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("edtCaption"));
        auto* ok = new QPushButton(QStringLiteral("确定"), this);
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        auto* row = new QHBoxLayout;
        row->addWidget(lbl);
        row->addWidget(edit);
        auto* box = new QVBoxLayout(this);
        box->addLayout(row);
        box->addWidget(ok, 0, Qt::AlignRight);
        setFixedSize(sizeHint());
    }
    QLineEdit* edit;
};

// A prompt that has been set answers instead of the dialog. Otherwise one parentless dialog is
// reused, prefilled with the current caption and fully selected. Cancel gives nullopt; OK gives
// the edited text, which may be empty.
std::optional<QString> askCaption(const QString& current)
{
    if (captionPrompt())
        return captionPrompt()(current);
    static QPointer<CaptionDialog> dlg;
    if (!dlg)
        dlg = new CaptionDialog;
    dlg->edit->setText(current);
    dlg->edit->selectAll();
    if (dlg->exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg->edit->text();
}

// These are widgets whose children are their own workings, plus nested forms that keep their own
// layout. collectComponents lists them but does not look inside them.
bool isLeafControl(const QWidget* w)
{
    return qobject_cast<const DBGrid*>(w) || qobject_cast<const QAbstractScrollArea*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractButton*>(w) ||
           qobject_cast<const QLabel*>(w) || qobject_cast<const TfrmBase*>(w);
}

// Walks depth first in child order, each widget before its children. A named container is listed
// and searched; an unnamed one is only searched. Separate windows are skipped together with
// everything under them. Example: a named group box holding a named label gives the box and then
// the label, while a named combo box gives only itself.
void collectComponents(const QWidget* parent, QList<QWidget*>& out)
{
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow())
            continue;
        const QString name = w->objectName();
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")))
            out << w;
        if (!isLeafControl(w))
            collectComponents(w, out);
    }
}

// Logging is on only when the stored value equals the compared text exactly. markActivity reads it
// again at each show and close, so a change takes effect at the next one.
bool readIsLog()
{
    return GetSqlValue(QStringLiteral("select fValue from admParam where fCode = 'IsLog' and fUserCode = "
                                      "'Admin'")) == QStringLiteral("是");
}

} // namespace

TfrmBase::TfrmBase(QWidget* parent) : QDialog(parent)
{
    // Docked in a tab the form is no window of its own: it clears its area
    // itself before its labels and buttons draw, so text drawn again on a
    // change (a caption, a button turning grey) never lands on its old self.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    setSizeGripEnabled(false);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // Builds m_ppmSetting, which the lambda below opens at the clicked point when the form itself
    // is right-clicked.
    buildMenu();
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { m_ppmSetting->popup(mapToGlobal(p)); });
}

TfrmBase::~TfrmBase()
{
    // The watched widgets are children, deleted after this destructor: they
    // must not report their end to a map that is gone by then.
    if (m_designing)
        endDesignMode();
    // Grids let go of their data sets first, whatever order a form made them in.
    for (DBGrid* g : findChildren<DBGrid*>())
        g->setDataSet(nullptr);
}

// Strips any namespace and then the first character, whatever that character is: sp::TfrmAboutMe
// becomes TfrmAboutMe and then frmAboutMe.
QString TfrmBase::FormKey() const
{
    QString cls = QString::fromLatin1(metaObject()->className());
    const int ns = cls.lastIndexOf(QLatin1String("::"));
    if (ns >= 0)
        cls = cls.mid(ns + 2);
    return cls.mid(1);
}

void TfrmBase::setCaptionPrompt(CaptionPrompt prompt)
{
    captionPrompt() = std::move(prompt);
}

void TfrmBase::buildMenu()
{
    m_ppmSetting = new QMenu(this);
    m_ppmSetting->setObjectName(QStringLiteral("ppmSetting"));
    m_acStart = m_ppmSetting->addAction(QStringLiteral("开始修改模式"), this, &TfrmBase::startDesignMode);
    m_acStart->setObjectName(QStringLiteral("mnuStartDesign"));
    m_acEnd = m_ppmSetting->addAction(QStringLiteral("结束修改模式"), this, &TfrmBase::endDesignMode);
    m_acEnd->setObjectName(QStringLiteral("mnuEndDesign"));
    m_acEnd->setEnabled(false);
    m_acReset = m_ppmSetting->addAction(QStringLiteral("全部恢复初值"), this, &TfrmBase::resetToDesign);
    m_acReset->setObjectName(QStringLiteral("mnuReset"));
    m_ppmSetting->addSeparator();
    // The shortcuts are shown for reference; the edit controls handle the keys themselves.
    const struct {
        const char* text;
        QKeySequence key;
        const char* name;
    } items[] = {
        {"复制(&C)", QKeySequence(Qt::CTRL | Qt::Key_C), "mnuCopy"},
        {"粘贴(&P)", QKeySequence(Qt::CTRL | Qt::Key_V), "mnuPaste"},
        {"剪切(&t)", QKeySequence(Qt::CTRL | Qt::Key_X), "mnuCut"},
        {"删除(&D)", QKeySequence(Qt::CTRL | Qt::Key_D), "mnuDelete"},
    };
    // An item's position in items is the number editAction switches on (0 copy, 1 paste, 2 cut, 3
    // delete), so the array and the switch must keep the same order.
    int which = 0;
    for (const auto& it : items) {
        QAction* a = m_ppmSetting->addAction(QString::fromUtf8(it.text));
        a->setObjectName(QString::fromLatin1(it.name));
        a->setShortcut(it.key);
        a->setShortcutContext(Qt::WidgetShortcut);
        const int w = which++;
        connect(a, &QAction::triggered, this, [this, w] { editAction(w); });
    }
}

// Acts on whatever widget has focus when the item is chosen and leaves other widget types alone.
// In a line edit, delete removes the selection or else the character after the cursor; in the text
// edits it removes only a selection.
void TfrmBase::editAction(int which)
{
    QWidget* f = QApplication::focusWidget();
    if (auto* e = qobject_cast<QLineEdit*>(f)) {
        switch (which) {
        case 0:
            e->copy();
            break;
        case 1:
            e->paste();
            break;
        case 2:
            e->cut();
            break;
        default:
            e->del();
            break;
        }
    } else if (auto* t = qobject_cast<QTextEdit*>(f)) {
        switch (which) {
        case 0:
            t->copy();
            break;
        case 1:
            t->paste();
            break;
        case 2:
            t->cut();
            break;
        default:
            t->textCursor().removeSelectedText();
            break;
        }
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(f)) {
        switch (which) {
        case 0:
            p->copy();
            break;
        case 1:
            p->paste();
            break;
        case 2:
            p->cut();
            break;
        default:
            p->textCursor().removeSelectedText();
            break;
        }
    }
}

bool TfrmBase::IsEditControl() const
{
    const QWidget* f = QApplication::focusWidget();
    return qobject_cast<const QLineEdit*>(f) || qobject_cast<const QComboBox*>(f) ||
           qobject_cast<const QDateTimeEdit*>(f) || qobject_cast<const QCheckBox*>(f);
}

QList<QWidget*> TfrmBase::layoutComponents() const
{
    QList<QWidget*> out;
    collectComponents(this, out);
    return out;
}

// Labels, buttons and group boxes have a caption. Any other widget gives its windowTitle, which
// setControlCaption does not set back, so renaming such a control shows no change.
QString TfrmBase::controlCaption(const QWidget* w)
{
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    if (auto* g = qobject_cast<const QGroupBox*>(w))
        return g->title();
    return w->windowTitle();
}

void TfrmBase::setControlCaption(QWidget* w, const QString& text)
{
    if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(text);
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        g->setTitle(text);
}

// --- show and close -----------------------------------------------------------

void TfrmBase::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A docked form is shown again whenever its tab comes to the front; the
    // show handling belongs to the opening only.
    if (m_opened)
        return;
    m_opened = true;
    // objectName keys the ini file in formShow and in formClose, so an unnamed form is given
    // FormKey before formShow runs.
    if (objectName().isEmpty())
        setObjectName(FormKey());
    try {
        // Only DbError is caught here. m_opened is already set, so a show that fails part way
        // still gets its close handling.
        formShow();
    } catch (const DbError& err) {
        MessageDlgCn(err.message(), QStringLiteral("错误"), DlgKind::Error, 1, {DlgButton::Ok});
    }
}

void TfrmBase::markActivity(bool entering)
{
    // Characters 11 to 15 of the server time text stamp the status line; the log row gets the
    // whole text, fetched again.
    const QString time = GetServerTime().mid(11, 5);
    const QString caption = windowTitle();
    const QString status = entering
                               ? QStringLiteral("正在操作:") + caption + QStringLiteral(" 开始时间:") + time
                               : QStringLiteral("已退出:") + caption + QStringLiteral(" 退出时间:") + time;
    ExecSql(QStringLiteral("update admOnlineUser set fStatus = ? where fSessionID = ?"),
            {status, online::sessionId()});
    if (readIsLog())
        ExecSql(QStringLiteral(
                    "insert into admLog (fUserName, fComputer, fTime, fDescription) values (?, ?, ?, ?)"),
                {session().gUserName, session().gComputerName, GetServerTime(),
                 QString((entering ? QStringLiteral("进入") : QStringLiteral("退出")) + caption)});
}

void TfrmBase::formShow()
{
    const bool admin = session().gIsAdmin;
    m_acStart->setEnabled(admin);
    m_acStart->setVisible(admin);
    m_acReset->setEnabled(admin);
    m_acReset->setVisible(admin);
    // Each opening starts out of design mode with DesignMode 0, so a store or reset chosen during
    // an earlier opening is not repeated at this close.
    m_acEnd->setEnabled(false);
    DesignMode = QStringLiteral("0");

    markActivity(true);

    // Input-method names are a Windows property of edit controls; Qt picks the
    // input method per system, so the stored choice has no control to go to.
    const QString iniPath = columnIniPath(objectName());
    IniFile ini;
    // When the ini file is missing or cannot be loaded, grid widths and window size stay as the
    // form was built.
    const bool haveIni = QFile::exists(iniPath) && ini.load(iniPath);
    if (haveIni) {
        for (DBGrid* g : findChildren<DBGrid*>())
            loadGridWidths(ini, g->objectName(), *g);
        bool ok = false;
        const int w = ini.value(QStringLiteral("单据显示"), QStringLiteral("宽度")).toInt(&ok);
        const int h0 = ini.value(QStringLiteral("单据显示"), QStringLiteral("高度")).toInt(&ok);
        // toInt gives 0 for text that is not a number, so the window is resized only when both
        // values parse and are positive.
        if (w > 0 && h0 > 0)
            resize(w, h0);
    }

    setWindowTitle(GetSqlValue(QStringLiteral("select fName from admFunction where fForm = ?"), {FormKey()}));
    applyStoredLayout();
}

void TfrmBase::applyStoredLayout()
{
    const QList<LayoutRow> rows = loadLayout(dm().adoERP, FormKey());
    if (rows.isEmpty())
        return;
    QHash<QString, QString> byKey;
    // Each key joins the name, the type and the lowercased property with 0x1F. Lookups pass
    // lowercase property names, so the stored property's case is ignored, while name and type must
    // match exactly. A later duplicate row replaces an earlier one.
    for (const LayoutRow& r : rows)
        byKey.insert(r.component + QLatin1Char('\x1f') + r.cmpType + QLatin1Char('\x1f') +
                         r.property.toLower(),
                     r.value);
    auto find = [&](const QString& name, const QString& type, const char* prop) -> std::optional<QString> {
        const auto it =
            byKey.constFind(name + QLatin1Char('\x1f') + type + QLatin1Char('\x1f') + QLatin1String(prop));
        if (it == byKey.constEnd())
            return std::nullopt;
        return *it;
    };
    for (QWidget* w : layoutComponents()) {
        const bool isLabel = qobject_cast<QLabel*>(w) != nullptr;
        const QString type = isLabel ? kLabelType : kWinControlType;
        // Labels get their caption before the position checks, so a label with an unusable top
        // value still gets its stored caption.
        if (isLabel)
            if (auto cap = find(w->objectName(), type, "caption"))
                setControlCaption(w, *cap);
        // A value that is no integer skips the rest of this control only.
        QPoint pos = w->pos();
        bool ok = true;
        // Top is read before left, and padding is trimmed. Top 12 with left x leaves the control
        // where it was, and so does top x whatever left says.
        if (auto top = find(w->objectName(), type, "top")) {
            pos.setY(top->trimmed().toInt(&ok));
            if (!ok)
                continue;
        }
        if (auto left = find(w->objectName(), type, "left")) {
            pos.setX(left->trimmed().toInt(&ok));
            if (!ok)
                continue;
        }
        w->move(pos);
    }
}

void TfrmBase::storeLayoutNow()
{
    QList<LayoutRow> rows;
    QSet<QString> seen;
    // Only the first widget with a given name is stored. Every component gets rows whether or not
    // it was moved: three for labels, two for other controls.
    for (QWidget* w : layoutComponents()) {
        const QString name = w->objectName();
        if (seen.contains(name))
            continue; // admSetting keys rows by name
        seen.insert(name);
        const bool isLabel = qobject_cast<QLabel*>(w) != nullptr;
        const QString type = isLabel ? kLabelType : kWinControlType;
        if (isLabel)
            rows << LayoutRow{name, type, QStringLiteral("caption"), controlCaption(w)};
        rows << LayoutRow{name, type, QStringLiteral("top"), QString::number(w->y())};
        rows << LayoutRow{name, type, QStringLiteral("left"), QString::number(w->x())};
    }
    storeLayout(dm().adoERP, FormKey(), rows);
}

void TfrmBase::formClose()
{
    markActivity(false);

    QDir().mkpath(columnDir());
    const QString iniPath = columnIniPath(objectName());
    IniFile ini;
    ini.load(iniPath);
    for (DBGrid* g : findChildren<DBGrid*>())
        saveGridWidths(ini, g->objectName(), *g);
    for (DataSet* ds : findChildren<DataSet*>())
        ds->close();
    ini.setValue(QStringLiteral("单据显示"), QStringLiteral("宽度"), QString::number(width()));
    ini.setValue(QStringLiteral("单据显示"), QStringLiteral("高度"), QString::number(height()));
    SaveIniFile(ini, iniPath);

    // Design mode is left before the layout decision, but DesignMode keeps its value, so positions
    // dragged during this opening are stored when it is 1.
    if (m_designing)
        endDesignMode();
    if (DesignMode == QLatin1String("1"))
        storeLayoutNow();
    else if (DesignMode == QLatin1String("2"))
        resetLayout(dm().adoERP, FormKey());
}

// Inside exec the form survives its own close, so code after exec can still read it. A form docked
// or shown without exec deletes itself.
bool TfrmBase::freesOnClose() const
{
    return m_execDepth == 0;
}

void TfrmBase::runClose()
{
    // m_opened makes the close handling run once per opening, even when both done and closeEvent
    // arrive. It is cleared before formClose, so a failure does not repeat the handling.
    if (!m_opened)
        return;
    m_opened = false;
    try {
        formClose();
    } catch (const DbError& err) {
        MessageDlgCn(err.message(), QStringLiteral("错误"), DlgKind::Error, 1, {DlgButton::Ok});
    } catch (const DataSetError& err) {
        MessageDlgCn(err.message(), QStringLiteral("错误"), DlgKind::Error, 1, {DlgButton::Ok});
    }
    if (freesOnClose())
        deleteLater();
}

int TfrmBase::exec()
{
    ++m_execDepth;
    const int r = QDialog::exec();
    --m_execDepth;
    return r;
}

bool TfrmBase::settlePendingUpdates()
{
    QList<DataSet*> pending;
    // Only active data sets among the form's descendants are checked. Answering yes cancels the
    // cached changes of every one of them; answering no keeps them all.
    for (DataSet* ds : findChildren<DataSet*>())
        if (ds->isActive() && ds->hasPendingUpdates())
            pending << ds;
    if (pending.isEmpty())
        return true;
    // Rows the window keeps for one later save would vanish with it.
    if (!AskYesNo(QStringLiteral("还有未保存的修改，确定要放弃吗?")))
        return false;
    for (DataSet* ds : pending)
        ds->cancelUpdates();
    return true;
}

void TfrmBase::done(int r)
{
    // A form that is already closed or was never shown skips the question. A refusal returns
    // before QDialog::done, so a running exec loop keeps going.
    if (m_opened && !settlePendingUpdates())
        return;
    runClose();
    QDialog::done(r);
}

void TfrmBase::closeEvent(QCloseEvent* e)
{
    // formCloseQuery is asked first; the question about unsaved rows comes only if it agrees.
    if (m_opened && (!formCloseQuery() || !settlePendingUpdates())) {
        e->ignore();
        return;
    }
    runClose();
    QDialog::closeEvent(e);
}

void TfrmBase::keyPressEvent(QKeyEvent* e)
{
    // Docked in a tab, Escape must not make the form vanish from its page.
    if (!isWindow() && e->key() == Qt::Key_Escape) {
        e->ignore();
        return;
    }
    QDialog::keyPressEvent(e);
}

// --- design mode ------------------------------------------------------------------

void TfrmBase::startDesignMode()
{
    // The admin check is repeated here because the method is public and the action stays enabled
    // from construction until a base formShow sets it. A second call only sets DesignMode again;
    // the watches are installed once per mode.
    if (!session().gIsAdmin)
        return;
    DesignMode = QStringLiteral("1");
    if (!m_designing) {
        m_designing = true;
        // A watched widget may go away while the mode lasts (a compound
        // control renews its insides): it leaves the map then, so ending the
        // mode never touches a deleted widget.
        auto watch = [this](QWidget* watched, QWidget* component) {
            m_designMap.insert(watched, component);
            watched->installEventFilter(this);
            connect(watched, &QObject::destroyed, this, [this](QObject* gone) { m_designMap.remove(gone); });
        };
        // Components come parents first. A named control inside a named container is therefore
        // mapped first to the container as one of its insides, then to itself by its own watch,
        // because insert replaces. Dragging a label inside a named group box moves the label, not
        // the box.
        for (QWidget* w : layoutComponents()) {
            m_savedCaptions.insert(w, controlCaption(w));
            watch(w, w);
            // Mouse events of compound controls arrive at their insides.
            for (QWidget* inner : w->findChildren<QWidget*>())
                if (!m_designMap.contains(inner))
                    watch(inner, w);
        }
    }
    m_acEnd->setEnabled(true);
    m_acStart->setEnabled(false);
}

void TfrmBase::endDesignMode()
{
    // For each watched widget, removes the filter and every destroyed connection to this form,
    // then forgets them all. DesignMode and renamed captions stay, so the close still stores what
    // was done.
    for (auto it = m_designMap.constBegin(); it != m_designMap.constEnd(); ++it) {
        it.key()->removeEventFilter(this);
        disconnect(it.key(), &QObject::destroyed, this, nullptr);
    }
    m_designMap.clear();
    m_designing = false;
    m_acEnd->setEnabled(false);
    m_acStart->setEnabled(session().gIsAdmin);
}

void TfrmBase::resetToDesign()
{
    if (session().gIsAdmin)
        DesignMode = QStringLiteral("2");
}

// The QPointer turns null when a component was deleted while one of its insides is still watched;
// the filter then lets the event pass.
QWidget* TfrmBase::designTarget(QObject* watched) const
{
    const auto it = m_designMap.constFind(watched);
    return it == m_designMap.constEnd() ? nullptr : it->data();
}

bool TfrmBase::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_designing)
        return QDialog::eventFilter(watched, event);
    QWidget* target = designTarget(watched);
    if (!target)
        return QDialog::eventFilter(watched, event);
    // Every mouse press, release and move on a watched widget is consumed, so buttons and edits do
    // not react while the mode lasts.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        m_dragOrigin = me->globalPosition().toPoint();
        return true;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->buttons() & Qt::LeftButton) {
            const QPoint now = me->globalPosition().toPoint();
            // The move is the change in global mouse position since the last event. A press at
            // (100, 50) and a move to (110, 55) shift the component by (10, 5) and make (110, 55)
            // the new origin, whichever inside received the event.
            target->move(target->pos() + (now - m_dragOrigin));
            m_dragOrigin = now;
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
        return true;
    case QEvent::MouseButtonDblClick: {
        // The prompt is prefilled with the caption last given in this mode, or else the current
        // one; cancel leaves everything as it was.
        const std::optional<QString> text = askCaption(m_savedCaptions.value(target, controlCaption(target)));
        if (text) {
            m_savedCaptions.insert(target, *text);
            setControlCaption(target, *text);
        }
        return true;
    }
    case QEvent::ContextMenu: {
        auto* ce = static_cast<QContextMenuEvent*>(event);
        m_ppmSetting->popup(ce->globalPos());
        return true;
    }
    default:
        return QDialog::eventFilter(watched, event);
    }
}

// --- variants ---------------------------------------------------------------------

TfrmBaseSingle::TfrmBaseSingle(QWidget* parent) : TfrmBase(parent)
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
}

// The base formShow is skipped, so a show brings no activity entry, ini, caption or stored layout,
// and the menu actions keep their constructor state. formClose is not replaced, so the close
// handling still runs.
void TfrmBaseSingle::formShow() {}

TfrmBaseDialog::TfrmBaseDialog(QWidget* parent) : TfrmBase(parent)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}

} // namespace sp
