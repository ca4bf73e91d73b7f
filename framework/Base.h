#pragma once
#include <QDialog>
#include <QHash>
#include <QPoint>
#include <QPointer>
#include <functional>
#include <optional>

class QAction;
class QMenu;

namespace sp {

// The ancestor of every module window and of most dialogs. At each show it
// marks the user's activity in admOnlineUser, writes the operation log, takes
// its caption from admFunction, restores window size and grid column widths
// from the per-computer ini file and applies the layout stored in admSetting;
// at close it writes them back, closes its data sets and frees itself when it
// is docked in the main window.
//
// The administrator can move labels and controls with the mouse and rename
// captions by double click (design mode, context menu); the layout is stored
// per form when the form closes. Labels keep caption, top and left; other
// controls top and left. Positions only hold for controls placed without a
// layout manager, as designed forms are.
class TfrmBase : public QDialog {
    Q_OBJECT
public:
    explicit TfrmBase(QWidget* parent = nullptr);
    ~TfrmBase() override;

    // The class name without its leading "T" ("frmBasItem").
    QString FormKey() const;
    // "0" normal, "1" layout stored at close, "2" layout removed at close.
    QString DesignMode = QStringLiteral("0");

    // Whether the focused control is an edit box, combo box, date editor or check box.
    virtual bool IsEditControl() const;

    QMenu* ppmSetting() const { return m_ppmSetting; }
    QAction* actionStartDesign() const { return m_acStart; }
    QAction* actionEndDesign() const { return m_acEnd; }
    QAction* actionReset() const { return m_acReset; }

    void startDesignMode();
    void endDesignMode();
    void resetToDesign(); // "全部恢复初值"
    bool designing() const { return m_designing; }

    // The controls whose layout is kept, in creation order: named labels and
    // named controls; the insides of compound controls are not counted.
    QList<QWidget*> layoutComponents() const;
    static QString controlCaption(const QWidget* w);
    static void setControlCaption(QWidget* w, const QString& text);

    // The design-mode caption question ("设置"/"标题"); tests answer it.
    using CaptionPrompt = std::function<std::optional<QString>(const QString& current)>;
    static void setCaptionPrompt(CaptionPrompt prompt); // empty restores the dialog

    int exec() override;
    void done(int r) override;

protected:
    // The show handling (once per opening) and the close handling (once per
    // closing). Descendants extend them and call the base.
    virtual void formShow();
    virtual void formClose();
    // Asked before a close by the user or the main window: false keeps the
    // form open (unsaved work the user wants to keep editing).
    virtual bool formCloseQuery() { return true; }
    // Whether the form deletes itself once closed: docked forms and windows
    // shown without a modal loop do.
    virtual bool freesOnClose() const;

    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The online-status and log writing of show and close.
    void markActivity(bool entering);

private:
    void runClose();
    // Cached rows not yet written: asks whether to give them up; false keeps
    // the window open.
    bool settlePendingUpdates();
    void buildMenu();
    void editAction(int which);
    void applyStoredLayout();
    void storeLayoutNow();
    QWidget* designTarget(QObject* watched) const;

    QMenu* m_ppmSetting = nullptr;
    QAction* m_acStart = nullptr;
    QAction* m_acEnd = nullptr;
    QAction* m_acReset = nullptr;
    bool m_opened = false;
    bool m_designing = false;
    int m_execDepth = 0;
    QPoint m_dragOrigin;
    QHash<QObject*, QPointer<QWidget>> m_designMap; // watched object -> component
    QHash<QWidget*, QString> m_savedCaptions;
};

// Forms that do their own show work: the base show handling does nothing.
class TfrmBaseSingle : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmBaseSingle(QWidget* parent = nullptr);

protected:
    void formShow() override;
};

// Dialog boxes: a dialog border, centred on the owner.
class TfrmBaseDialog : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmBaseDialog(QWidget* parent = nullptr);
};

} // namespace sp
